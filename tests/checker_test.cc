// The checker, run as a modder or a script runs it, on hand-made weapon
// files with one mistake each, all of them at once, and clean ones: the
// lines it names, its exit status, and that it changes nothing.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"

namespace {

constexpr int NO_WARNING = 0;
constexpr int WARNINGS = 1;
constexpr int UNREADABLE = 2;

std::string bytes_of_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path source_file(const std::string& relative)
{
    return fs::u8path(SOURCE_DIR) / fs::u8path(relative);
}

struct ModderFile {
    std::string name;                   // in tests/modder_files, or a path in the sources
    std::vector<std::size_t> warnings;  // the lines each warning names
    std::vector<std::size_t> notes;
};

// The page's tests hold the same table: both programs must name these lines.
const ModderFile MODDER_FILES[] = {
    {"clean.txt", {}, {}},
    {"missing_separator.txt", {3}, {}},
    {"empty_line.txt", {3}, {}},
    {"backslash_path.txt", {3}, {}},
    {"trimmed_value.txt", {3}, {}},
    {"separator_twice.txt", {3}, {}},
    {"byte_order_mark.txt", {1}, {}},
    {"space_before_key.txt", {3}, {}},
    {"double_spaces.txt", {3}, {}},
    {"space_after_value.txt", {3}, {}},
    {"final_line_break.txt", {4}, {}},
    // The name picks the form, so the form's own checks come too.
    {"raw_form_named.txt", {1, 1}, {}},
    {"text_form_named.TXT", {1, 2}, {}},
    {"separator_in_value", {1}, {}},
    {"key_ends_with_equals", {1}, {}},
    {"after_end_marker", {1}, {}},
    // After a backslash line the file is still key = value lines.
    {"all_at_once.txt", {1, 3, 4, 5, 6, 7, 8, 9, 10, 12}, {}},
    // Even where no later line holds " = ": its fields do not pair up.
    {"path_then_slip.txt", {3, 4}, {}},
    {"path_then_slip_and_line_break.txt", {3, 4, 5}, {}},
    {"../../examples/ember_repeater", {}, {}},
    // Its line feed inside a value comes back as CR LF.
    {"../../examples/plasma_lance", {}, {1}},
    {"../../web/tests/expected/plasma_lance.txt", {}, {44}},
};

class CheckerTest : public EndToEndTest {
protected:
    ProgramRun check(const std::vector<std::string>& arguments) const
    {
        ProgramRun run = run_program(built_tool(), arguments, files().u8string());
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.errors, "");
        run.output = output_as_on_posix(run.output, "");
        return run;
    }
};

// The lines that the findings of `output` name, for the file `name`, with
// the severity `severity`.
std::vector<std::size_t> lines_named(const std::string& output, const std::string& name,
                                     const std::string& severity)
{
    std::vector<std::size_t> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.compare(0, name.size() + 1, name + ":"), 0) << line;
        const std::size_t number_end = line.find(": ", name.size() + 1);
        if (line.compare(number_end, severity.size() + 4, ": " + severity + ": ") == 0) {
            lines.push_back(std::stoul(line.substr(name.size() + 1)));
        }
    }
    return lines;
}

TEST_F(CheckerTest, NamesTheLinesOfEachMistakeAndChangesNothing)
{
    for (const ModderFile& modder_file : MODDER_FILES) {
        const std::string name = fs::u8path(modder_file.name).filename().u8string();
        const std::string bytes =
            bytes_of_file(source_file("tests/modder_files") / modder_file.name);
        ASSERT_FALSE(bytes.empty()) << modder_file.name;
        write_file(name, bytes);
        const ProgramRun run = check({name});
        EXPECT_EQ(lines_named(run.output, name, "warning"), modder_file.warnings) << run.output;
        EXPECT_EQ(lines_named(run.output, name, "note"), modder_file.notes) << run.output;
        EXPECT_EQ(run.exit_status, modder_file.warnings.empty() ? NO_WARNING : WARNINGS);
        EXPECT_EQ(read_file(name), bytes);
        EXPECT_EQ(names_in_files(), std::set<std::string>{name});
        fs::remove(file(name));
    }
}

// What README.md shows is what the checker prints, byte for byte.
TEST_F(CheckerTest, PrintsWhatTheReadmeShows)
{
    write_file("weapon.txt", bytes_of_file(source_file("tests/modder_files/all_at_once.txt")));
    const ProgramRun run = check({"weapon.txt"});
    EXPECT_EQ(run.exit_status, WARNINGS);
    const std::string readme = bytes_of_file(source_file("README.md"));
    EXPECT_NE(readme.find("$ weapon-file-check weapon.txt\n" + run.output + "```"),
              std::string::npos)
        << run.output;
}

// The manual page's example, each finding wrapped over lines there and
// its backslashes written as roff's \e, is what the checker prints too.
TEST_F(CheckerTest, PrintsWhatTheManualPageShows)
{
    write_file("weapon.txt", bytes_of_file(source_file("tests/modder_files/all_at_once.txt")));
    const ProgramRun run = check({"weapon.txt"});
    const std::string page = bytes_of_file(source_file("doc/weapon-file-check.1.in"));
    const std::string command = "$ \\fBweapon-file-check weapon.txt\\fP\n";
    const std::size_t example = page.find(command);
    ASSERT_NE(example, std::string::npos);
    std::istringstream in(page.substr(example + command.size()));
    std::vector<std::string> findings;
    for (std::string line; std::getline(in, line) && line != ".EE";) {
        for (std::size_t at = line.find("\\e"); at != std::string::npos;
             at = line.find("\\e", at + 1)) {
            line.replace(at, 2, "\\");
        }
        if (line.compare(0, 11, "weapon.txt:") == 0 || findings.empty()) {
            findings.push_back(line);
        } else {
            findings.back() += " " + line;
        }
    }
    ASSERT_EQ(findings.size(), 2U);
    for (const std::string& finding : findings) {
        EXPECT_NE(run.output.find(finding + "\n"), std::string::npos) << finding;
    }
}

#ifdef _WIN32
// Windows drops the dots at the end of a name: "weapon.txt." opens the text
// file weapon.txt, which the tool converts as text, and the checker checks
// as text too.
TEST_F(CheckerTest, ChecksTheFormOfTheFileTheNameOpens)
{
    write_file("weapon.txt", "WeaponData\r\nclip_size = 30");
    const ProgramRun run = check({"weapon.txt."});
    EXPECT_EQ(run.exit_status, NO_WARNING) << run.output;
    EXPECT_EQ(run.output, "");
}
#endif

// Neither a file's name nor its lines can forge the output: each finding
// is one line that begins with its file's name, shown quoted when it holds
// a control character, and the controls of a line are shown escaped.
TEST_F(CheckerTest, NoNameOrLineForgesTheOutput)
{
    struct NamedFile {
        std::string name;
        std::string shown;
    };
    const std::vector<NamedFile> named_files = {
        {"gun\xE2\x80\xAE"
         "txt.exe.txt",
         "\"gun\\342\\200\\256txt.exe.txt\""},
#ifndef _WIN32
        {"x\x1B[2J\x1B[Hy.txt", "\"x\\033[2J\\033[Hy.txt\""},
        {"a\nREADME.md:1: warning: forged.txt", "\"a\\nREADME.md:1: warning: forged.txt\""},
#endif
    };
    for (const NamedFile& named_file : named_files) {
        write_file(named_file.name, "WeaponData\r\nclip_size=30\x9B\xC2\x9B\xE2\x80\xAE\"");
        const ProgramRun run = check({named_file.name});
        EXPECT_EQ(run.exit_status, WARNINGS);
        const std::string finding = named_file.shown + ":2: warning: no \" = \" between key";
        EXPECT_EQ(run.output.compare(0, finding.size(), finding), 0) << run.output;
        const std::string excerpt = ": \"clip_size=30<0x9B><U+009B><U+202E>\\\"\"\n";
        ASSERT_GE(run.output.size(), excerpt.size()) << run.output;
        EXPECT_EQ(run.output.substr(run.output.size() - excerpt.size()), excerpt) << run.output;
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
        fs::remove(file(named_file.name));
    }
}

struct ShownFinding {
    std::size_t line;
    std::string severity;
    std::string excerpt;
};

struct CheckedFile {
    std::string path;  // relative to the scratch folder
    std::string bytes;
    std::vector<ShownFinding> findings;
};

// A text file of exactly `size` bytes that ends with a line break, whose
// last byte alone makes the finding on its last line.
std::string text_file_of_size(std::size_t size)
{
    const std::string head = "WeaponData\r\nk = ";
    return head + std::string(size - head.size() - 2, 'v') + "\r\n";
}

// Files on which a plausible slip in reading or cutting excerpts shows:
// each finding's line, severity and text, exactly.
const CheckedFile CHECKED_FILES[] = {
    // A path's folder part is where the file is opened.
    {"scripts/weapon.txt", "WeaponData\r\nclip_size=8", {{2, "warning", "clip_size=8"}}},
    // The last read of a file can be a single byte.
    {"one_more.txt", text_file_of_size(65536 + 1), {{3, "warning", ""}}},
    {"two_more.txt", text_file_of_size(2 * 65536 + 1), {{3, "warning", ""}}},
    {"lone_line_feed", "\n", {{1, "warning", ""}, {1, "note", ""}}},
    // A finding on a line feed shows its own line, and nothing before the file.
    {"ember.txt", "WeaponData\nprintname = Ember\n\nclip_size = 30", {{3, "warning", ""}}},
    {"leading_line_feed", "\nWeaponData\\k\\v", {{1, "warning", ""}, {1, "note", ""}}},
    // A raw file whose header begins with a backslash holds no text form.
    {"backslash_first",
     "\\x\r\nk = v",
     {{1, "warning", "\\x"}, {2, "warning", "k = v"}, {2, "warning", "k = v"}}},
    // The window of a long line, and of " = = ", to the byte.
    {"long_key",
     "WeaponData\\" + std::string(100, 'k') + " =\\v",
     {{1, "warning", "WeaponData\\" + std::string(61, 'k') + "..."}}},
    {"late_field",
     std::string(100, 'h') + "\\k = v",
     {{1, "warning", "..." + std::string(66, 'h') + "\\k = v"},
      {1, "warning", "..." + std::string(66, 'h') + "\\k = v"}}},
    {"middle",
     "WeaponData\\" + std::string(100, 'a') + "\\b = c\\" + std::string(100, 'd'),
     {{1, "warning", "..." + std::string(22, 'a') + "\\b = c\\" + std::string(43, 'd') + "..."},
      {1, "warning", "..." + std::string(72, 'd')}}},
    // " = = " is a value that begins with "= ", as the tool writes one.
    {"twice.txt", "WeaponData\r\nsound = = loud", {{2, "note", "sound = = loud"}}},
    {"thrice.txt", "WeaponData\r\nsound = = = loud", {{2, "warning", "sound = = = loud"}}},
    // Hand edits that convert and come back, but not as meant.
    {"empty_key.txt", "WeaponData\r\n = 30", {{2, "warning", " = 30"}}},
    {"duplicate_key.txt",
     "WeaponData\r\nclip_size = 8\r\ndamage = 2\r\nclip_size = 30",
     {{4, "warning", "clip_size = 30"}}},
    {"empty_header.txt", "\r\nclip_size = 8", {{1, "warning", ""}}},
    {"no_break_space.txt",
     "WeaponData\r\nclip_size\xC2\xA0 = 8",
     {{2, "warning", "clip_size\xC2\xA0 = 8"}}},
    {"doubled_cr.txt",
     "WeaponData\r\ndamage = 24\r\r\nclip_size = 8",
     {{2, "warning", "damage = 24<0x0D>"}}},
    // An old Mac file's lines end in a CR alone, which ends no line.
    {"old_mac.txt",
     "WeaponData\rclip_size = 8\rdamage = 24",
     {{1, "warning", "WeaponData<0x0D>clip_size = 8<0x0D>damage = 24"},
      {1, "warning", "WeaponData<0x0D>clip_size = 8<0x0D>damage = 24"}}},
    {"comment.txt", "WeaponData\r\n# ammo\r\nclip_size = 8", {{2, "warning", "# ammo"}}},
};

TEST_F(CheckerTest, ShowsEachFindingsLineExactly)
{
    fs::create_directory(file("scripts"));
    for (const CheckedFile& checked_file : CHECKED_FILES) {
        write_file(checked_file.path, checked_file.bytes);
        const ProgramRun run = check({checked_file.path});
        std::istringstream in(run.output);
        std::size_t count = 0;
        for (std::string line; std::getline(in, line); ++count) {
            ASSERT_LT(count, checked_file.findings.size()) << run.output;
            const ShownFinding& finding = checked_file.findings[count];
            const std::string start = checked_file.path + ':' + std::to_string(finding.line) +
                                      ": " + finding.severity + ": ";
            const std::string end = ": \"" + finding.excerpt + "\"";
            EXPECT_EQ(line.compare(0, start.size(), start), 0) << line;
            ASSERT_GE(line.size(), end.size()) << line;
            EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
        }
        EXPECT_EQ(count, checked_file.findings.size()) << run.output;
        fs::remove(file(checked_file.path));
    }
}

TEST_F(CheckerTest, GoesOnPastAFileItCannotReadAndSaysSo)
{
    write_file("gun.txt", "WeaponData\r\nclip_size=8");
    write_file("clean.txt", "WeaponData\r\nclip_size = 8");
    fs::create_directory(file("folder.txt"));
    const ProgramRun run = check({"missing.txt", "gun.txt", "folder.txt", "clean.txt"});
    EXPECT_EQ(run.exit_status, UNREADABLE);
    const std::string missing =
        "missing.txt: error: the file cannot be read: There is no file \"missing.txt\".\n";
    const std::string folder =
        "folder.txt: error: the file cannot be read: \"folder.txt\" is a "
        "folder, not a weapon file.\n";
    ASSERT_EQ(run.output.compare(0, missing.size(), missing), 0) << run.output;
    EXPECT_NE(run.output.find("\ngun.txt:2: warning: no \" = \""), std::string::npos);
    EXPECT_EQ(run.output.substr(run.output.size() - folder.size()), folder);
}

// In a script, with nothing to read from, it never waits for a key.
TEST_F(CheckerTest, WithoutFilesSaysHowToUseItAndDoesNotWait)
{
    const ProgramRun run = check({});
    EXPECT_EQ(run.exit_status, UNREADABLE);
    EXPECT_EQ(run.output.compare(0, 33, "usage: weapon-file-check FILE...\n"), 0) << run.output;
    EXPECT_EQ(run.output.find("Press"), std::string::npos);
}

// What the tool writes from a raw file that holds no warning holds none
// either: after a line break in a value, the fields stand one per line, and
// may hold "=", or stand on the last line, as a path would.
TEST_F(CheckerTest, PassesWhatTheToolWritesFromACleanRawFile)
{
    const std::string raw_files[] = {
        "WeaponData\\printname\\Gun\\desc\\Line one\r\nLine two\\url\\http://x/?a=b",
        "WeaponData\\k\\= v",
        "H\\k\\a\r\nb",
    };
    for (const std::string& raw : raw_files) {
        write_file("weapon", raw);
        EXPECT_EQ(check({"weapon"}).exit_status, NO_WARNING) << raw;
        const ProgramRun converted = run_program(CONVERTER_PATH, {"weapon"}, files().u8string());
        ASSERT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"}) << converted.output;
        const ProgramRun run = check({"weapon.txt"});
        EXPECT_EQ(run.exit_status, NO_WARNING) << run.output;
        EXPECT_EQ(lines_named(run.output, "weapon.txt", "warning"), std::vector<std::size_t>{})
            << run.output;
        fs::remove(file("weapon.txt"));
    }
}

TEST_F(CheckerTest, ANoteAloneIsNoWarning)
{
    write_file("a", "WeaponData\\notes\\two\nlines");
    write_file("b.txt", "WeaponData\r\nnotes = two\\lines\r\nK\r\nV");
    const ProgramRun run = check({"a", "b.txt"});
    EXPECT_EQ(run.exit_status, NO_WARNING);
    EXPECT_EQ(lines_named(run.output.substr(0, run.output.find("\nb.txt") + 1), "a", "note"),
              std::vector<std::size_t>{1});
}

}  // namespace
