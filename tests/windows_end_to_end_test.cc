// What only Windows shows end to end: wildcards expanded by the program
// itself, read-only files, paths beyond the old limit of 260 characters,
// names that Windows shortens when it opens them or cannot hold, a source
// reached through a symbolic link, and files that another program holds.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "convert/naming.h"
#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"

namespace {

const std::string SHORT_RAW_WEAPON = "WeaponData\\clip_size\\30";

// Large enough that the scanner below opens the older target while the new
// file is still being written, small enough that it is written well within
// the scanner's hold.
constexpr std::size_t SCANNED_WEAPON_BYTES = std::size_t{64} * 1024;

// The system's own words for `error`, as the tool prints them: on one
// line, without the full stop at their end.
std::string system_words(DWORD error)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0,
        reinterpret_cast<char*>(&text),  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        0, nullptr);
    std::string words(text, length);
    LocalFree(text);
    words.erase(std::min(words.size(), words.find_last_not_of(" .\r\n") + 1));
    return words;
}

// Windows spells its error numbers with a lower-case suffix.
// NOLINTNEXTLINE(readability-uppercase-literal-suffix)
const std::string ACCESS_DENIED_WORDS = system_words(ERROR_ACCESS_DENIED);
// NOLINTNEXTLINE(readability-uppercase-literal-suffix)
const std::string SHARING_VIOLATION_WORDS = system_words(ERROR_SHARING_VIOLATION);

const std::string TARGET_HELD =
    "\"weapon.txt\" is open in another program, and Windows replaces no open file: close it "
    "there and try again.\n";

void make_read_only(const fs::path& path)
{
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

TEST_F(EndToEndTest, WildcardsAreExpandedAndAPatternMatchingNothingIsKept)
{
    write_file("rifle_a", "RifleA\\ammo\\12");
    write_file("rifle_b", "RifleB\\ammo\\30");
    write_file("pistol.txt", "Pistol\r\nammo = 6");
    const std::string output = run_built_tool({"rifle_*", "pistol.tx?", "grenade*", "pistol.txt"});
    // The matches come in the order the file system lists them.
    const std::string rest = echo("pistol.txt", "pistol") + echo("grenade*", "grenade*.txt") +
                             not_deleted(FailureCause::SourceMissing, "grenade*");
    EXPECT_TRUE(
        output == BANNER + echo("rifle_a", "rifle_a.txt") + echo("rifle_b", "rifle_b.txt") + rest ||
        output == BANNER + echo("rifle_b", "rifle_b.txt") + echo("rifle_a", "rifle_a.txt") + rest)
        << output;
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"rifle_a.txt", "rifle_b.txt", "pistol"}));
    EXPECT_EQ(read_file("rifle_b.txt"), "RifleB\r\nammo = 30");
    EXPECT_EQ(read_file("pistol"), "Pistol\\ammo\\6");
}

// True if the file at `path` shows in listings as any new file does: not
// hidden, and marked for the next backup.
bool shows_as_a_new_file(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) == 0 &&
           (attributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
}

// A wildcard passes over hidden files, as `dir *` does: the tool's own
// unfinished files are hidden, and a killed run's leftover is never
// converted.  A hidden file named as it is converts, and what the tool
// puts in a target's place shows as any new file does.
TEST_F(EndToEndTest, WildcardsPassOverHiddenFiles)
{
    write_file("rifle", "Rifle\\ammo\\12");
    write_file(".rifle.txt.BgymUL", "Rifle\r\nam");
    write_file("pistol", "Pistol\\ammo\\6");
    ASSERT_NE(
        SetFileAttributesW(file(".rifle.txt.BgymUL").wstring().c_str(), FILE_ATTRIBUTE_HIDDEN), 0);
    ASSERT_NE(SetFileAttributesW(file("pistol").wstring().c_str(), FILE_ATTRIBUTE_HIDDEN), 0);
    EXPECT_EQ(run_built_tool({"*"}), BANNER + echo("rifle", "rifle.txt"));
    EXPECT_EQ(names_in_files(),
              (std::set<std::string>{"rifle.txt", ".rifle.txt.BgymUL", "pistol"}));
    EXPECT_EQ(read_file(".rifle.txt.BgymUL"), "Rifle\r\nam");
    EXPECT_TRUE(shows_as_a_new_file(file("rifle.txt")));

    EXPECT_EQ(run_built_tool({"pistol"}), BANNER + echo("pistol", "pistol.txt"));
    EXPECT_EQ(read_file("pistol.txt"), "Pistol\r\nammo = 6");
    EXPECT_TRUE(shows_as_a_new_file(file("pistol.txt")));
}

// Windows takes names of up to 255 UTF-16 units.  A longer target name is
// refused before anything is written, not at the end of a whole file.
TEST_F(EndToEndTest, TargetNameBeyond255UnitsIsRefusedBeforeWriting)
{
    const std::string longest_source(251, 'w');
    write_file(longest_source, SHORT_RAW_WEAPON);
    EXPECT_EQ(run_built_tool({longest_source}),
              BANNER + echo(longest_source, longest_source + ".txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{longest_source + ".txt"});

    const std::string too_long_source(252, 'w');
    write_file(too_long_source, SHORT_RAW_WEAPON);
    EXPECT_EQ(run_built_tool({too_long_source}),
              BANNER + echo(too_long_source, too_long_source + ".txt") +
                  not_deleted(FailureCause::TargetNameTooLong, too_long_source + ".txt"));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{longest_source + ".txt", too_long_source}));
    EXPECT_EQ(read_file(too_long_source), SHORT_RAW_WEAPON);
}

bool under_wine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Runs a program of the host under Wine, which starts them as its own but
// does not wait for one to end: the test waits, for up to ten seconds,
// until `done` tells that it has had its effect.
bool run_host_program(const std::string& program, const std::vector<std::string>& arguments,
                      const fs::path& folder, const std::function<bool()>& done)
{
    static_cast<void>(run_program("Z:\\bin\\" + program, arguments, folder.u8string()));
    constexpr int PATIENCE_MS = 10000;
    constexpr int STEP_MS = 20;
    for (int waited_ms = 0; !done(); waited_ms += STEP_MS) {
        if (waited_ms >= PATIENCE_MS) {
            return false;
        }
        Sleep(STEP_MS);
    }
    return true;
}

bool is_there(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// Makes a symbolic link `link` in `folder` that leads to `target`, a path
// from that folder; false if none can be made.  Wine makes no link itself
// (its CreateSymbolicLinkW does nothing), but follows the host's links.
bool make_symbolic_link(const fs::path& folder, const std::string& target, const std::string& link)
{
    if (under_wine()) {
        return run_host_program("ln", {"-s", target, link}, folder,
                                [&] { return is_there(folder / link); });
    }
    CreateSymbolicLinkW((folder / link).wstring().c_str(),
                        fs::path(target).make_preferred().wstring().c_str(),
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    return is_there(folder / link);
}

// A weapon file reached through a symbolic link to another folder: the
// file the link leads to is never deleted or changed.  Windows removes the
// link alone, as Linux does.  Wine opens a link only as the file it leads
// to, and so could remove it only with that file: there the link stays,
// and the tool says so.
TEST_F(EndToEndTest, SourceReachedThroughALinkKeepsTheFileItLeadsTo)
{
    fs::create_directory(file("a"));
    fs::create_directory(file("other"));
    write_file("other/weapon", SHORT_RAW_WEAPON);
    const bool linked = make_symbolic_link(file("a"), "../other/weapon", "weapon");
    if (!linked && !under_wine()) {
        GTEST_SKIP() << "No symbolic link can be made here: Windows needs developer mode or the "
                        "privilege to create one.";
    }
    ASSERT_TRUE(linked) << "the host's ln made no link";
    const std::string output = run_built_tool({"a/weapon"});
    EXPECT_EQ(read_file("other/weapon"), SHORT_RAW_WEAPON);
    EXPECT_EQ(read_file("a/weapon.txt"), "WeaponData\r\nclip_size = 30");
    if (under_wine()) {
        EXPECT_EQ(output, BANNER + echo("a/weapon", "a/weapon.txt") +
                              not_deleted(FailureCause::SourceNotDeleted, "a/weapon"));
        EXPECT_EQ(read_file("a/weapon"), SHORT_RAW_WEAPON);
        // Deleted from Windows, the link would take the file it leads to.
        EXPECT_TRUE(run_host_program("rm", {"weapon"}, file("a"),
                                     [&] { return !is_there(file("a/weapon")); }));
    } else {
        EXPECT_EQ(output, BANNER + echo("a/weapon", "a/weapon.txt"));
    }
    EXPECT_FALSE(fs::exists(file("a/weapon")));
    EXPECT_EQ(read_file("other/weapon"), SHORT_RAW_WEAPON);
}

TEST_F(EndToEndTest, ReadOnlySourceCannotBeDeletedAndKeepsBothFiles)
{
    write_file("weapon", SHORT_RAW_WEAPON);
    write_file("rifle", "Rifle\\ammo\\12");
    make_read_only(file("weapon"));
    EXPECT_EQ(run_built_tool({"weapon", "rifle"}),
              BANNER + echo("weapon", "weapon.txt") +
                  not_deleted(FailureCause::SourceNotDeleted, "weapon", ACCESS_DENIED_WORDS));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt", "rifle"}));
    EXPECT_EQ(read_file("weapon"), SHORT_RAW_WEAPON);
    EXPECT_EQ(read_file("weapon.txt"), "WeaponData\r\nclip_size = 30");
}

TEST_F(EndToEndTest, ReadOnlyTargetIsNotReplaced)
{
    write_file("probe", "");
    make_read_only(file("probe"));
    if (std::FILE* probe = std::fopen(file("probe").string().c_str(), "ab")) {
        std::fclose(probe);
        GTEST_SKIP() << "This process may write to a read-only file (Wine run by root does so), "
                        "so the tool could replace a read-only target here.";
    }
    write_file("weapon", SHORT_RAW_WEAPON);
    write_file("weapon.txt", "old text");
    make_read_only(file("weapon.txt"));
    EXPECT_EQ(run_built_tool({"weapon"}),
              BANNER + echo("weapon", "weapon.txt") +
                  not_deleted(FailureCause::TargetReadOnly, "weapon.txt"));
    EXPECT_EQ(read_file("weapon"), SHORT_RAW_WEAPON);
    EXPECT_EQ(read_file("weapon.txt"), "old text");
}

// A weapon file deep in a mod's folders: every file operation must reach
// it, in both directions.  Windows itself allows such paths only when its
// long-path setting is on; Wine always does.
TEST_F(EndToEndTest, PathLongerThan260CharactersConvertsBothWays)
{
    std::vector<std::string> folders;  // each one inside the one before it
    std::string folder;
    for (char level = 'a'; level < 'k'; ++level) {
        folder += std::string(40, level) + "/";
        folders.push_back(folder);
    }
    fs::create_directories(file(folder));
    const std::string raw = (file(folder) / "weapon").u8string();
    const std::string text = raw + ".txt";
    ASSERT_GT(raw.size(), 400U);
    write_file(folder + "weapon", SHORT_RAW_WEAPON);

    EXPECT_EQ(run_built_tool({raw}), BANNER + echo(raw, text));
    EXPECT_FALSE(fs::exists(file(folder + "weapon")));
    EXPECT_EQ(read_file(folder + "weapon.txt"), "WeaponData\r\nclip_size = 30");

    EXPECT_EQ(run_built_tool({text}), BANNER + echo(text, raw));
    EXPECT_FALSE(fs::exists(file(folder + "weapon.txt")));
    EXPECT_EQ(read_file(folder + "weapon"), SHORT_RAW_WEAPON);

    // The run-time library lists no folder this deep, so removing the
    // scratch folder as a whole would fail: it is emptied from the inside.
    fs::remove(file(folder + "weapon"));
    for (auto inner = folders.rbegin(); inner != folders.rend(); ++inner) {
        fs::remove(file(*inner));
    }
}

struct NameWindowsShortens {
    std::string name;
    std::string argument;
    std::string file;  // the file that Windows opens for the argument
    std::string target;
};

void PrintTo(const NameWindowsShortens& shortened, std::ostream* out)
{
    *out << shortened.name;
}

// Windows drops the dots and spaces at the end of a name when it opens it:
// the naming rule goes by the file that is opened, so a text file is never
// taken for a raw one, and the file deleted is the one converted.
class NameWindowsShortensTest : public EndToEndTest,
                                public ::testing::WithParamInterface<NameWindowsShortens> {};

TEST_P(NameWindowsShortensTest, ConvertsTheFileThatOpens)
{
    const NameWindowsShortens& shortened = GetParam();
    const bool is_text = shortened.file == "weapon.txt";
    write_file(shortened.file, is_text ? TEXT_WEAPON : RAW_WEAPON);
    EXPECT_EQ(run_built_tool({shortened.argument}),
              BANNER + echo(shortened.argument, shortened.target));
    EXPECT_EQ(names_in_files(), std::set<std::string>{shortened.target});
    EXPECT_EQ(read_file(shortened.target), is_text ? RAW_WEAPON_AFTER_TRIP : TEXT_WEAPON);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameWindowsShortensTest,
    ::testing::Values(
        NameWindowsShortens{"text_with_a_dot", "weapon.txt.", "weapon.txt", "weapon"},
        NameWindowsShortens{"text_with_a_space", "weapon.txt ", "weapon.txt", "weapon"},
        NameWindowsShortens{"raw_with_dots_and_spaces", "weapon. .", "weapon", "weapon.txt"}),
    [](const ::testing::TestParamInfo<NameWindowsShortens>& described) {
        return described.param.name;
    });

// A name of dots alone leads to a folder, never to a file to convert.
TEST_F(EndToEndTest, NameOfDotsAloneTouchesNothing)
{
    write_file("weapon.txt", TEXT_WEAPON);
    EXPECT_EQ(run_built_tool({"..."}),
              BANNER + echo("...", "....txt") + not_deleted(FailureCause::SourceIsAFolder, "..."));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

struct WindowsFailure {
    std::string name;
    void (*prepare)(const fs::path& files);  // beside the raw file "weapon"
    std::vector<std::string> arguments;
    std::string reason;              // the line that says why
    bool read_only_refused = false;  // needs a read-only file that this process cannot write
};

void PrintTo(const WindowsFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string NAMED_LATER =
    " is named later in this run, or is a later file's target too: one conversion would replace "
    "the other, so nothing was written.\n";

// Every cause that stops a run on Windows and can be made in a scratch
// folder: the line that says why, word for word, before the unchanged
// message; every file that was there stays as it was.  (A file another
// program holds is BriefHoldTest's.)
const WindowsFailure WINDOWS_FAILURES[] = {
    {"missing", [](const fs::path&) {}, {"missing"}, "There is no file \"missing\".\n"},
    {"a_folder",
     [](const fs::path& files) { fs::create_directory(files / "folder"); },
     {"folder"},
     "\"folder\" is a folder, not a weapon file.\n"},
    {"a_device",
     [](const fs::path&) {},
     {"NUL"},
     "\"NUL\" is a device, a FIFO or a socket, not a weapon file.\n"},
    {"leftover_name",
     [](const fs::path& files) { write(files / ".weapon.txt.BgymUL", "H\\k\\v"); },
     {".weapon.txt.BgymUL"},
     "This is a temporary file that an interrupted run of the tool left behind, not a weapon "
     "file; it may be deleted.\n"},
    {"empty_target_name",
     [](const fs::path& files) { write(files / ".txt", "H\r\nk = v"); },
     {".txt"},
     "\".txt\" names no weapon file: without \".txt\" no name is left.\n"},
    {"target_a_folder",
     [](const fs::path& files) { fs::create_directory(files / "weapon.txt"); },
     {"weapon"},
     "\"weapon.txt\" is a folder, a device, a FIFO or a socket, which the tool does not "
     "replace.\n"},
    {"read_only_target",
     [](const fs::path& files) {
         write(files / "weapon.txt", "older");
         make_read_only(files / "weapon.txt");
     },
     {"weapon"},
     "\"weapon.txt\" is read-only, or you may not write to it, so the tool does not replace "
     "it.\n",
     true},
    {"target_the_source_itself",
     [](const fs::path& files) { fs::create_hard_link(files / "weapon", files / "weapon.txt"); },
     {"weapon"},
     "\"weapon.txt\" is the file itself under another name, which converting it would lose.\n"},
    {"later_argument_names_the_target",
     [](const fs::path& files) { write(files / "weapon.txt", "H\r\nedited = 1"); },
     {"weapon", "weapon.txt"},
     "\"weapon.txt\"" + NAMED_LATER},
    {"later_argument_has_the_same_target",
     [](const fs::path& files) { write(files / "weapon.txt.txt", "H\r\nother = 2"); },
     {"weapon", "weapon.txt.txt"},
     "\"weapon.txt\"" + NAMED_LATER},
    {"read_only_source_not_deleted",
     [](const fs::path& files) { make_read_only(files / "weapon"); },
     {"weapon"},
     "\"weapon\" is converted but could not be deleted (" + ACCESS_DENIED_WORDS + ").\n"},
};

// The bytes of every file in `folder`, by name.
std::map<std::string, std::string> files_in(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().u8string()] = {std::istreambuf_iterator<char>(in),
                                                         std::istreambuf_iterator<char>()};
        }
    }
    return files;
}

// True if this process may write a read-only file, as Wine run by root does.
bool writes_read_only_files(const fs::path& folder)
{
    const fs::path probe = folder / "probe";
    write(probe, "");
    make_read_only(probe);
    std::FILE* opened = std::fopen(probe.string().c_str(), "ab");
    if (opened != nullptr) {
        std::fclose(opened);
    }
    fs::permissions(probe, fs::perms::owner_write, fs::perm_options::add);
    fs::remove(probe);
    return opened != nullptr;
}

class WindowsFailureTest : public EndToEndTest,
                           public ::testing::WithParamInterface<WindowsFailure> {};

TEST_P(WindowsFailureTest, SaysWhyBeforeTheMessageAndKeepsEveryFile)
{
    const WindowsFailure& failure = GetParam();
    if (failure.read_only_refused && writes_read_only_files(files())) {
        GTEST_SKIP() << "This process may write to a read-only file (Wine run by root does so).";
    }
    write_file("weapon", SHORT_RAW_WEAPON);
    failure.prepare(files());
    const std::map<std::string, std::string> before = files_in(files());
    const std::string& first = failure.arguments.front();
    EXPECT_EQ(run_built_tool(failure.arguments),
              BANNER + echo(first, target_path_for(first).path) + failure.reason + NOT_DELETED);
    std::map<std::string, std::string> after = files_in(files());
    for (const auto& [name, bytes] : before) {
        EXPECT_EQ(after[name], bytes) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, WindowsFailureTest, ::testing::ValuesIn(WINDOWS_FAILURES),
                         [](const ::testing::TestParamInfo<WindowsFailure>& described) {
                             return described.param.name;
                         });

struct BriefHold {
    std::string name;
    std::string held;  // the file another program holds
    int milliseconds;  // how long it holds it once the tool is about to open it
    bool converts;
    std::string reason;   // the line that says why, when it does not
    bool shared = false;  // held shared in full, where it is otherwise shared with no one
};

void PrintTo(const BriefHold& hold, std::ostream* out)
{
    *out << hold.name;
}

// An antivirus scan, an indexer or a backup may hold a file for a moment
// without sharing it.  The tool waits such a hold out for about a second;
// a longer one it reports before the hold ends, and the source stays.  An
// older target held even with full sharing cannot be replaced, as Windows
// replaces no open file: that too is found before anything is written.
class BriefHoldTest : public EndToEndTest, public ::testing::WithParamInterface<BriefHold> {};

TEST_P(BriefHoldTest, IsWaitedOutForAboutASecond)
{
    const BriefHold& hold = GetParam();
    write_file("weapon", SHORT_RAW_WEAPON);
    write_file("weapon.txt", "old text");
    std::vector<std::string> arguments = {hold.held, std::to_string(hold.milliseconds),
                                          built_tool(), "weapon"};
    if (hold.shared) {
        arguments.insert(arguments.begin(), "--shared");
    }
    const ProgramRun run = run_program(HOLD_FILE_PATH, arguments, files().u8string());
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.errors, "");
    const std::string output = output_as_on_posix(run.output, PAUSE);
    if (hold.converts) {
        EXPECT_EQ(run.exit_status, 0) << "the tool ended while the file was held";
        EXPECT_EQ(output, BANNER + echo("weapon", "weapon.txt"));
        EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
        EXPECT_EQ(read_file("weapon.txt"), "WeaponData\r\nclip_size = 30");
    } else {
        EXPECT_EQ(run.exit_status, 1) << "the tool did not end while the file was held";
        EXPECT_EQ(output, BANNER + echo("weapon", "weapon.txt") + hold.reason + NOT_DELETED);
        EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
        EXPECT_EQ(read_file("weapon"), SHORT_RAW_WEAPON);
        EXPECT_EQ(read_file("weapon.txt"), "old text");
    }
}

// A scanner may open the older target, shared in full, the moment the new
// file appears beside it, and hold it for a while: Windows then refuses the
// rename over it with "access denied", which the tool waits out as it
// waits out any other hold.
TEST_F(EndToEndTest, ScannerOpeningTheOlderTargetBeforeTheRenameIsWaitedOut)
{
    const WeaponForms weapon = weapon_of_about(SCANNED_WEAPON_BYTES);
    write_file("weapon", weapon.raw);
    write_file("weapon.txt", "old text");
    const ProgramRun run =
        run_program(HOLD_FILE_PATH,
                    {"--shared", "--once-new-file", "weapon.txt", "600", built_tool(), "weapon"},
                    files().u8string());
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exit_status, 0) << "the tool ended while the older target was held";
    EXPECT_EQ(output_as_on_posix(run.output, PAUSE), BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_TRUE(read_file("weapon.txt") == weapon.text) << "the target is not the whole weapon";
}

INSTANTIATE_TEST_SUITE_P(
    Holds, BriefHoldTest,
    ::testing::Values(
        BriefHold{"source_for_150_ms", "weapon", 150, true, ""},
        BriefHold{"existing_target_for_150_ms", "weapon.txt", 150, true, ""},
        BriefHold{"source_for_8_s", "weapon", 8000, false,
                  "\"weapon\" could not be opened (" + SHARING_VIOLATION_WORDS + ").\n"},
        BriefHold{"existing_target_for_8_s", "weapon.txt", 8000, false, TARGET_HELD},
        BriefHold{"existing_target_shared_for_150_ms", "weapon.txt", 150, true, "", true},
        BriefHold{"existing_target_shared_for_8_s", "weapon.txt", 8000, false, TARGET_HELD, true}),
    [](const ::testing::TestParamInfo<BriefHold>& described) { return described.param.name; });

}  // namespace
