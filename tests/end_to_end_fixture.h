// A scratch folder for running the real program on real files, what it
// prints, byte for byte, and a sample weapon file in both forms.
#ifndef WEAPON_TESTS_END_TO_END_FIXTURE_H
#define WEAPON_TESTS_END_TO_END_FIXTURE_H

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/failures.h"
#include "tests/run_program.h"

namespace fs = std::filesystem;

inline const std::string BANNER = "Vardek Weapon file tool\n Author: Zorvane\n\n";
inline const std::string NO_ARGUMENTS =
    "Please, drop one or more files on the icon or give the file locations as arguments in the "
    "command line.\n\n";
inline const std::string PAUSE = "Press any key to continue . . . \n";
inline const std::string NOT_DELETED = "Error deleting original file\n\n" + PAUSE;
inline const std::string NOT_CONVERTED = "Error converting file\n\n" + PAUSE;
inline const std::string LEFTOVER_REFUSED =
    "This is a temporary file that an interrupted run of the tool left behind, not a weapon "
    "file; it may be deleted.\n" +
    NOT_DELETED;

// What the tool prints when it stops at a file: the line that says why, for
// `cause`, naming `file`, with the system's words `system_text` for the
// call that failed, then the unchanged message and the pause.  The words of
// each line are held by the table of every cause (end_to_end_test.cc).
inline std::string not_deleted(FailureCause cause, const std::string& file,
                               const std::string& system_text = "")
{
    return failure_sentence(cause, file, system_text) + NOT_DELETED;
}

inline std::string not_converted(FailureCause cause, const std::string& file,
                                 const std::string& system_text = "")
{
    return failure_sentence(cause, file, system_text) + NOT_CONVERTED;
}

// True if `output` is `before`, then one line that says why, then `stop`:
// for a run whose cause depends on how it met another.
inline bool stopped_after(const std::string& output, const std::string& before,
                          const std::string& stop)
{
    if (output.size() < before.size() + stop.size() ||
        output.compare(0, before.size(), before) != 0 ||
        output.compare(output.size() - stop.size(), stop.size(), stop) != 0) {
        return false;
    }
    const std::string reason =
        output.substr(before.size(), output.size() - before.size() - stop.size());
    return !reason.empty() && reason.find('\n') == reason.size() - 1;
}

// A weapon file in both forms, with a value that holds a line feed, and
// bytes beyond ASCII.  The literals below stop wherever a hex escape would
// swallow the letter after it, so they keep their own layout.
// clang-format off
#define QUOTED_FAST /* NOLINT(cppcoreguidelines-macro-usage): only a macro joins literals */ "\xE2\x80\x9C" "fast" "\xE2\x80\x9D"
// clang-format on
inline const std::string RAW_WEAPON =
    "WeaponData\\printname\\Rivet Carbine\\clip_size\\30\\damage\\"
    "42\\notes\\fires " QUOTED_FAST "\nand hot\\model\\models/rivet.mdl";
inline const std::string TEXT_WEAPON =
    "WeaponData\r\nprintname = Rivet Carbine\r\nclip_size = 30\r\ndamage = 42\r\n"
    "notes = fires " QUOTED_FAST "\\and hot\r\nmodel\r\nmodels/rivet.mdl";
// What the raw weapon becomes after a trip through the text form: its bare
// line feed comes back as CR LF.
inline const std::string RAW_WEAPON_AFTER_TRIP =
    "WeaponData\\printname\\Rivet Carbine\\clip_size\\30\\damage\\"
    "42\\notes\\fires " QUOTED_FAST "\r\nand hot\\model\\models/rivet.mdl";
#undef QUOTED_FAST

// A file name in two scripts beyond ASCII, in UTF-8: "ünïcödé_файл".
// clang-format off
inline const std::string NAME_IN_TWO_SCRIPTS = "\xC3\xBC" "n" "\xC3\xAF" "c" "\xC3\xB6" "d"
                                               "\xC3\xA9" "_" "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB";
// clang-format on

// A weapon file of `bytes` or a little more in both forms, each the exact
// conversion of the other: many short fields, so that any part of either
// form is known.
struct WeaponForms {
    std::string raw;
    std::string text;
};

inline WeaponForms weapon_of_about(std::size_t bytes)
{
    WeaponForms forms{"WeaponData", "WeaponData"};
    for (int index = 0; forms.raw.size() < bytes; ++index) {
        const std::string key = "key" + std::to_string(index);
        const std::string value = "value " + std::to_string(index * 7);
        forms.raw.append("\\").append(key).append("\\").append(value);
        forms.text.append("\r\n").append(key).append(" = ").append(value);
    }
    return forms;
}

// The one name among `names` that is a temporary name for the file `name`,
// ".NAME." and six letters or digits; empty if there is not exactly one.
inline std::string temporary_name_among(const std::set<std::string>& names, const std::string& name)
{
    const std::string start = "." + name + ".";
    constexpr std::size_t MARK_LENGTH = 6;
    std::vector<std::string> found;
    std::copy_if(names.begin(), names.end(), std::back_inserter(found), [&](const std::string& n) {
        return n.size() == start.size() + MARK_LENGTH && n.compare(0, start.size(), start) == 0 &&
               std::all_of(n.begin() + static_cast<std::ptrdiff_t>(start.size()), n.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    });
    return found.size() == 1 ? found.front() : "";
}

// Whether the tool, built like the tests, runs under AddressSanitizer, which
// needs address space of its own and /proc.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool BUILT_WITH_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
inline constexpr bool BUILT_WITH_ADDRESS_SANITIZER = __has_feature(address_sanitizer);
#else
inline constexpr bool BUILT_WITH_ADDRESS_SANITIZER = false;
#endif

// What the tool echoes for one argument.
inline std::string echo(const std::string& source, const std::string& target)
{
    return source + "\n" + target + "\n\n";
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name holds a slash, which must not nest
        // the folder.
        std::string name = test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        scratch_ = fs::temp_directory_path() /
                   ("weapon-file-tool-" + name + "-" + std::to_string(current_process_id()));
        fs::remove_all(scratch_);
        fs::create_directories(scratch_ / "files");
        // An unprivileged run must be able to reach the files.
        fs::permissions(scratch_, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    }

    void TearDown() override
    {
        fs::permissions(files(), fs::perms::owner_all, fs::perm_options::add);
        // Windows deletes no read-only file.
        for (const fs::directory_entry& entry : fs::directory_iterator(files())) {
            if (!entry.is_symlink()) {
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
            }
        }
        fs::remove_all(scratch_);
    }

    fs::path files() const { return scratch_ / "files"; }

    // File names are UTF-8 on every platform, as the tool sees them.
    fs::path file(const std::string& name) const { return files() / fs::u8path(name); }

    void write_file(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }

    std::string read_file(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::set<std::string> names_in_files() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(files())) {
            names.insert(entry.path().filename().u8string());
        }
        return names;
    }

    // Runs the built program, as a child process, in the scratch folder's
    // files folder, and returns what it printed.  Whatever happens, it must
    // end normally with status 0 and print nothing to standard error.
    std::string run_built_tool(const std::vector<std::string>& arguments,
                               const RunOptions& options = {}) const
    {
        const ProgramRun run = run_program(tool(options), arguments, files().u8string(), options);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.errors, "");
        return output_as_on_posix(run.output, PAUSE);
    }

    // The tool built beside the tests, unless WEAPON_TOOL names a copy of
    // it: tests that run as a user who cannot reach the build folder are
    // given one.
    static std::string built_tool()
    {
        const char* const copy = std::getenv("WEAPON_TOOL");
        return copy != nullptr ? copy : TOOL_PATH;
    }

    // For an unprivileged run, a copy of the tool in the scratch folder,
    // where that user can reach it even when the build folder is private.
    std::string tool(const RunOptions& options) const
    {
        if (!options.unprivileged) {
            return built_tool();
        }
        const fs::path copy = scratch_ / "weapon-file-tool";
        fs::copy_file(built_tool(), copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }

private:
    fs::path scratch_;
};

#endif
