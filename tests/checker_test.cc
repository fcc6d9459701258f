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

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "convert/traps.h"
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
    ProgramRun check(const std::vector<std::string>& arguments,
                     const RunOptions& options = {}) const
    {
        ProgramRun run = run_program(built_tool(), arguments, files().u8string(), options);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.errors, "");
        run.output = output_as_on_posix(run.output, "");
        return run;
    }

    // Files whose findings and names try each format's escaping: a name
    // with the characters that part GitHub's properties, a "%" in a line, a
    // note, a character beyond ASCII before a finding, a line that is no
    // UTF-8, and, named but missing, a file that cannot be read.
    void write_files_for_formats() const
    {
#ifdef _WIN32
        GTEST_SKIP() << "Windows holds no \":\" in a file name; the formats are the same "
                        "code on every system";
#endif
        write_file("we,ap:on%.txt", "WeaponData\r\nn\xC3\xA4me  = 30");
        write_file("odd bytes.txt", "WeaponData\r\n100%\xFF");
        write_file("notes", "WeaponData\\notes\\two\nlines");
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
        const std::string finding = named_file.shown + ":2:1: warning: no \" = \" between key";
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
    std::size_t column;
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
    {"scripts/weapon.txt", "WeaponData\r\nclip_size=8", {{2, 1, "warning", "clip_size=8"}}},
    // The last read of a file can be a single byte.
    {"one_more.txt", text_file_of_size(65536 + 1), {{3, 1, "warning", ""}}},
    {"two_more.txt", text_file_of_size(2 * 65536 + 1), {{3, 1, "warning", ""}}},
    {"lone_line_feed", "\n", {{1, 1, "warning", ""}, {1, 1, "note", ""}}},
    // A finding on a line feed shows its own line, and nothing before the file.
    {"ember.txt", "WeaponData\nprintname = Ember\n\nclip_size = 30", {{3, 1, "warning", ""}}},
    {"leading_line_feed", "\nWeaponData\\k\\v", {{1, 1, "warning", ""}, {1, 1, "note", ""}}},
    // A raw file whose header begins with a backslash holds no text form.
    {"backslash_first",
     "\\x\r\nk = v",
     {{1, 1, "warning", "\\x"}, {2, 2, "warning", "k = v"}, {2, 6, "warning", "k = v"}}},
    // The window of a long line, and of " = = ", to the byte.
    {"long_key",
     "WeaponData\\" + std::string(100, 'k') + " =\\v",
     {{1, 12, "warning", "WeaponData\\" + std::string(61, 'k') + "..."}}},
    {"late_field",
     std::string(100, 'h') + "\\k = v",
     {{1, 103, "warning", "..." + std::string(66, 'h') + "\\k = v"},
      {1, 107, "warning", "..." + std::string(66, 'h') + "\\k = v"}}},
    {"middle",
     "WeaponData\\" + std::string(100, 'a') + "\\b = c\\" + std::string(100, 'd'),
     {{1, 114, "warning",
       "..." + std::string(22, 'a') + "\\b = c\\" + std::string(43, 'd') + "..."},
      {1, 219, "warning", "..." + std::string(72, 'd')}}},
    // " = = " is a value that begins with "= ", as the tool writes one.
    {"twice.txt", "WeaponData\r\nsound = = loud", {{2, 6, "note", "sound = = loud"}}},
    {"thrice.txt", "WeaponData\r\nsound = = = loud", {{2, 10, "warning", "sound = = = loud"}}},
    // Hand edits that convert and come back, but not as meant.
    {"empty_key.txt", "WeaponData\r\n = 30", {{2, 1, "warning", " = 30"}}},
    {"duplicate_key.txt",
     "WeaponData\r\nclip_size = 8\r\ndamage = 2\r\nclip_size = 30",
     {{4, 1, "warning", "clip_size = 30"}}},
    {"empty_header.txt", "\r\nclip_size = 8", {{1, 1, "warning", ""}}},
    {"no_break_space.txt",
     "WeaponData\r\nclip_size\xC2\xA0 = 8",
     {{2, 10, "warning", "clip_size\xC2\xA0 = 8"}}},
    {"doubled_cr.txt",
     "WeaponData\r\ndamage = 24\r\r\nclip_size = 8",
     {{2, 12, "warning", "damage = 24<0x0D>"}}},
    // An old Mac file's lines end in a CR alone, which ends no line.
    {"old_mac.txt",
     "WeaponData\rclip_size = 8\rdamage = 24",
     {{1, 11, "warning", "WeaponData<0x0D>clip_size = 8<0x0D>damage = 24"},
      {1, 21, "warning", "WeaponData<0x0D>clip_size = 8<0x0D>damage = 24"}}},
    // A column counts characters: one for each of UTF-8, of any size, and
    // one for each byte that is no part of one.
    {"wide.txt",
     "WeaponData\r\n\xE2\x82\xAC\xF0\x9F\x94\xAB name  = 30",
     {{2, 9, "warning", "\xE2\x82\xAC\xF0\x9F\x94\xAB name  = 30"}}},
    // The column of a finding past the buffers that the excerpt reader
    // has read and let go.
    {"long_line.txt",
     "WeaponData\r\n" + std::string(70000, 'k') + "\xC3\xA9  = 1",
     {{2, 70003, "warning", "..." + std::string(65, 'k') + "\xC3\xA9  = 1"}}},
    // A byte order mark, which editors hide, is no character of its line.
    {"bom.txt",
     "\xEF\xBB\xBFWeaponData \r\nk = v",
     {{1, 1, "warning", "<BOM>WeaponData "}, {1, 11, "warning", "<BOM>WeaponData "}}},
    {"broken.txt",
     "WeaponData\r\n\xFF\xE2\x82k  = 30",
     {{2, 6, "warning", "\xFF\xE2<0x82>k  = 30"}}},
    {"comment.txt", "WeaponData\r\n# ammo\r\nclip_size = 8", {{2, 1, "warning", "# ammo"}}},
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
            const std::string start = checked_file.path + ':' + std::to_string(finding.line) + ':' +
                                      std::to_string(finding.column) + ": " + finding.severity +
                                      ": ";
            const std::string end = ": \"" + finding.excerpt + "\"";
            EXPECT_EQ(line.compare(0, start.size(), start), 0) << line;
            ASSERT_GE(line.size(), end.size()) << line;
            EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
        }
        EXPECT_EQ(count, checked_file.findings.size()) << run.output;
        fs::remove(file(checked_file.path));
    }
}

#ifndef _WIN32
struct StandardInputCase {
    std::vector<std::string> arguments;
    std::string input;
    std::vector<std::string> line_starts;  // of each line printed, in order
    int exit_status;
};

// "-" reads standard input, as a hook that checks what git holds does:
// `git show :PATH | weapon-file-check --stdin-filename PATH -`.  The name
// picks the form and is shown; without one, "-" is shown and the text form
// read.  Its bytes arrive as they are, line ends and all.
const StandardInputCase STANDARD_INPUT_CASES[] = {
    {{"-"}, "WeaponData\r\nclip_size=30", {"-:2:1: warning: no \" = \""}, WARNINGS},
    {{"-"},
     "WeaponData\\k\\v",
     {"-:1:1: warning: the file holds the raw form", "-:1:11: warning: a backslash"},
     WARNINGS},
    {{"--stdin-filename", "scripts/weapon.txt", "-"},
     "WeaponData\r\nclip_size=30",
     {"scripts/weapon.txt:2:1: warning: no \" = \""},
     WARNINGS},
    {{"--stdin-filename=weapon", "-"}, "WeaponData\\k\\v", {}, NO_WARNING},
    {{"--stdin-filename", "weapon", "-"},
     "WeaponData\r\nk = v",
     {"weapon:1:1: warning: the file holds the text form", "weapon:2:2: warning: a field holds"},
     WARNINGS},
    {{"--stdin-filename", "w.txt", "-"},
     "WeaponData\r\nk = v\r\n",
     {"w.txt:3:1: warning: the file ends with a line break"},
     WARNINGS},
    {{"--stdin-filename", "w.txt", "--", "-"}, "WeaponData\r\nk = v", {}, NO_WARNING},
    {{"--stdin-filename", "a\x1B[2J.txt", "-"},
     "WeaponData\r\nk=v",
     {"\"a\\033[2J.txt\":2:1: warning: no \" = \""},
     WARNINGS},
    // A file beside it is checked as before, and "-" is a file after "--".
    {{"--", "-x.txt", "-"}, "WeaponData\r\nk = v", {"-x.txt:2:1: warning: no \" = \""}, WARNINGS},
};

TEST_F(CheckerTest, ChecksStandardInputUnderTheNameGiven)
{
    write_file("-x.txt", "WeaponData\r\nk=v");
    for (const StandardInputCase& input_case : STANDARD_INPUT_CASES) {
        write_file("input", input_case.input);
        const int input = open(file("input").c_str(), O_RDONLY);
        ASSERT_GE(input, 0);
        RunOptions options;
        options.standard_input = input;
        const ProgramRun run = check(input_case.arguments, options);
        close(input);
        EXPECT_EQ(run.exit_status, input_case.exit_status) << run.output;
        std::istringstream in(run.output);
        std::size_t count = 0;
        for (std::string line; std::getline(in, line); ++count) {
            ASSERT_LT(count, input_case.line_starts.size()) << run.output;
            const std::string& start = input_case.line_starts[count];
            EXPECT_EQ(line.compare(0, start.size(), start), 0) << line;
        }
        EXPECT_EQ(count, input_case.line_starts.size()) << run.output;
    }
    EXPECT_EQ(read_file("-x.txt"), "WeaponData\r\nk=v");
}

#endif

const std::vector<std::string> FILES_FOR_FORMATS = {"we,ap:on%.txt", "odd bytes.txt", "notes",
                                                    "missing.txt"};

std::string sentence_of(TrapKind kind)
{
    return std::string(facts_of(kind).sentence);
}

// GitHub Actions reads "::warning file=F,line=L,col=C::MESSAGE" as an
// annotation of line L, column C of F; "%", CR and line feed are written
// %25, %0D and %0A, and in a property also ":" and "," as %3A and %2C.
TEST_F(CheckerTest, WritesGitHubAnnotations)
{
    write_files_for_formats();
    if (IsSkipped()) {
        return;
    }
    std::vector<std::string> arguments = {"--format=github"};
    arguments.insert(arguments.end(), FILES_FOR_FORMATS.begin(), FILES_FOR_FORMATS.end());
    const ProgramRun run = check(arguments);
    EXPECT_EQ(run.exit_status, UNREADABLE);
    EXPECT_EQ(run.output, "::warning file=we%2Cap%3Aon%25.txt,line=2,col=6::" +
                              sentence_of(TrapKind::SpaceAroundSeparator) +
                              ": \"n\xC3\xA4me  = 30\"\n"
                              "::warning file=odd bytes.txt,line=2,col=1::" +
                              sentence_of(TrapKind::NoPairSeparator) +
                              ": \"100%25\xFF\"\n"
                              "::notice file=notes,line=1,col=21::" +
                              sentence_of(TrapKind::BareLineFeed) +
                              ": \"WeaponData\\notes\\two\"\n"
                              "::error file=missing.txt::the file cannot be read: There is no file "
                              "\"missing.txt\".\n");
}

// One SARIF 2.1.0 log of the whole run, whatever the names and lines hold:
// a rule for each kind, a result for each finding at its file (a relative
// URI), line and column, and a notification for a file that cannot be read.
TEST_F(CheckerTest, WritesASarifLog)
{
    write_files_for_formats();
    if (IsSkipped()) {
        return;
    }
    std::vector<std::string> arguments = {"--format", "sarif"};
    arguments.insert(arguments.end(), FILES_FOR_FORMATS.begin(), FILES_FOR_FORMATS.end());
    const ProgramRun run = check(arguments);
    EXPECT_EQ(run.exit_status, UNREADABLE);
    const std::string& log = run.output;
    const std::string start =
        R"({"$schema":"https://json.schemastore.org/sarif-2.1.0.json","version":"2.1.0",)";
    EXPECT_EQ(log.compare(0, start.size(), start), 0) << log;
    for (const char* part :
         {R"({"id":"no_pair_separator","shortDescription":{"text":"no \" = \" between key)",
          R"({"id":"bare_line_feed",)", R"("defaultConfiguration":{"level":"note"})",
          R"({"ruleId":"space_around_separator","ruleIndex":17,"level":"warning",)"
          R"("message":{"text":"more than one space)",
          R"(: \"n)"
          "\xC3\xA4"
          R"(me  = 30\""},"locations":[{"physicalLocation":)"
          R"({"artifactLocation":{"uri":"we%2Cap%3Aon%25.txt"},)"
          R"("region":{"startLine":2,"startColumn":6}}}]})",
          R"(: \"100%\uFFFD\""},"locations":[{"physicalLocation":)"
          R"({"artifactLocation":{"uri":"odd%20bytes.txt"},)"
          R"("region":{"startLine":2,"startColumn":1}}}]})",
          R"({"ruleId":"bare_line_feed","ruleIndex":12,"level":"note",)",
          R"("region":{"startLine":1,"startColumn":21})",
          R"("invocations":[{"executionSuccessful":false,"toolExecutionNotifications":[)"
          R"({"level":"error","message":{"text":"the file cannot be read: There is no file )"
          R"(\"missing.txt\"."},"locations":[{"physicalLocation":{"artifactLocation":)"
          R"({"uri":"missing.txt"}}}]}]}]}]})"
          "\n"}) {
        EXPECT_NE(log.find(part), std::string::npos) << part;
    }
}

#ifdef SARIF_MULTITOOL
// Microsoft's SARIF Multitool, which GitHub's code scanning follows, finds
// no error in the log of a run with findings of every sort, nor in that
// of a clean run.
TEST_F(CheckerTest, WritesASarifLogThatTheMultitoolValidates)
{
    write_files_for_formats();
    write_file("clean.txt", "WeaponData\r\nclip_size = 30");
    std::vector<std::string> arguments = {"--format=sarif"};
    arguments.insert(arguments.end(), FILES_FOR_FORMATS.begin(), FILES_FOR_FORMATS.end());
    write_file("findings.sarif", check(arguments).output);
    write_file("clean.sarif", check({"--format=sarif", "clean.txt"}).output);
    // Without ICU, which the validation needs none of.
    setenv("DOTNET_SYSTEM_GLOBALIZATION_INVARIANT", "1", 1);
    const ProgramRun validation =
        run_program(SARIF_MULTITOOL,
                    {"validate", "findings.sarif", "clean.sarif", "--output", "validation.sarif"},
                    files().u8string());
    EXPECT_EQ(validation.exit_status, 0) << validation.output << validation.errors;
    EXPECT_NE(validation.output.find("Done. 2 files scanned."), std::string::npos)
        << validation.output;
    EXPECT_EQ(validation.output.find(": error "), std::string::npos) << validation.output;
}
#endif

#ifdef __linux__
// An output that cannot be written, as to a full disk, loses the report:
// the run says so on standard error, the one channel left, and exits 2.
TEST_F(CheckerTest, SaysWhenTheReportCannotBeWritten)
{
    write_file("gun.txt", "WeaponData\r\nclip_size=8");
    write_file("clean.txt", "WeaponData\r\nclip_size = 8");
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    RunOptions options;
    options.standard_output = full;
    for (const char* format : {"gcc", "github", "sarif"}) {
        const ProgramRun run =
            run_program(built_tool(), {std::string("--format=") + format, "gun.txt", "clean.txt"},
                        files().u8string(), options);
        EXPECT_EQ(run.exit_status, UNREADABLE) << format;
        EXPECT_EQ(run.errors,
                  "weapon-file-check: the report cannot be written: No space left on device\n")
            << format;
    }
    // A clean file's report is empty, and nothing is lost.
    const ProgramRun clean = run_program(built_tool(), {"clean.txt"}, files().u8string(), options);
    EXPECT_EQ(clean.exit_status, NO_WARNING);
    EXPECT_EQ(clean.errors, "");
    close(full);
}
#endif

TEST_F(CheckerTest, RefusesAnOptionItDoesNotKnow)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--frobnicate", "a.txt"},
          std::vector<std::string>{"a.txt", "--stdin-filename"}}) {
        const ProgramRun run = check(arguments);
        EXPECT_EQ(run.exit_status, UNREADABLE);
        EXPECT_EQ(run.output.compare(0, 18, "weapon-file-check:"), 0) << run.output;
        EXPECT_NE(run.output.find("\nusage: weapon-file-check "), std::string::npos);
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
    EXPECT_NE(run.output.find("\ngun.txt:2:1: warning: no \" = \""), std::string::npos);
    EXPECT_EQ(run.output.substr(run.output.size() - folder.size()), folder);
}

// In a script, with nothing to read from, it never waits for a key.
TEST_F(CheckerTest, WithoutFilesSaysHowToUseItAndDoesNotWait)
{
    const ProgramRun run = check({});
    EXPECT_EQ(run.exit_status, UNREADABLE);
    EXPECT_EQ(run.output.compare(0, 25, "usage: weapon-file-check "), 0) << run.output;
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
