// The checker's --fix and --diff, run as a modder runs them, on files with
// one mistake each: each mended exactly and nothing else, a fixed file
// clean of it and fixed again to itself, converting to what its lines
// meant, and what only the modder can decide left as it is.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int NO_WARNING = 0;
constexpr int WARNINGS = 1;
constexpr int MENDS = 1;

struct FixableFile {
    std::string name;
    std::string before;
    std::string after;
    // What the tool converts the fixed file into.
    std::string converted;
};

// Each mistake that has one mend, alone in its file, with what is around
// it kept to the byte: other lines, line ends, the spaces inside a value.
const FixableFile FIXABLE_FILES[] = {
    {"byte_order_mark.txt", "\xEF\xBB\xBFWeaponData\r\nclip_size = 30",
     "WeaponData\r\nclip_size = 30", "WeaponData\\clip_size\\30"},
    {"space_before_key.txt", "WeaponData\r\n  clip_size = 30\r\ndamage = 42",
     "WeaponData\r\nclip_size = 30\r\ndamage = 42", "WeaponData\\clip_size\\30\\damage\\42"},
    {"tab_before_header.txt", "\tWeaponData\r\nclip_size = 30", "WeaponData\r\nclip_size = 30",
     "WeaponData\\clip_size\\30"},
    {"space_after_value.txt", "WeaponData\r\nprintname = Rivet  Carbine \t\r\ndamage = 42",
     "WeaponData\r\nprintname = Rivet  Carbine\r\ndamage = 42",
     "WeaponData\\printname\\Rivet  Carbine\\damage\\42"},
    {"space_after_header.txt", "WeaponData  \r\nclip_size = 30", "WeaponData\r\nclip_size = 30",
     "WeaponData\\clip_size\\30"},
    {"double_spaces.txt", "WeaponData\r\nclip_size  =\t30\r\ndamage = 42",
     "WeaponData\r\nclip_size = 30\r\ndamage = 42", "WeaponData\\clip_size\\30\\damage\\42"},
    {"no_spaces.txt", "WeaponData\r\nclip_size=30\r\ndamage = 42",
     "WeaponData\r\nclip_size = 30\r\ndamage = 42", "WeaponData\\clip_size\\30\\damage\\42"},
    {"one_space.txt", "WeaponData\r\nclip_size =30", "WeaponData\r\nclip_size = 30",
     "WeaponData\\clip_size\\30"},
    {"trimmed_value.txt", "WeaponData\r\nsound_empty =\r\ndamage = 42",
     "WeaponData\r\nsound_empty = \r\ndamage = 42", "WeaponData\\sound_empty\\\\damage\\42"},
    {"no_value.txt",
     "WeaponData\r\nsound_empty=", "WeaponData\r\nsound_empty = ", "WeaponData\\sound_empty\\"},
    {"empty_line.txt", "WeaponData\r\nclip_size = 30\r\n\r\ndamage = 42",
     "WeaponData\r\nclip_size = 30\r\ndamage = 42", "WeaponData\\clip_size\\30\\damage\\42"},
    {"blank_line.txt", "WeaponData\r\nclip_size = 30\r\n \t \r\ndamage = 42",
     "WeaponData\r\nclip_size = 30\r\ndamage = 42", "WeaponData\\clip_size\\30\\damage\\42"},
    {"comment.txt", "WeaponData\r\n# ammo\r\nclip_size = 30", "WeaponData\r\nclip_size = 30",
     "WeaponData\\clip_size\\30"},
    {"final_line_break.txt", "WeaponData\r\nclip_size = 30\r\n", "WeaponData\r\nclip_size = 30",
     "WeaponData\\clip_size\\30"},
    {"final_empty_lines.txt", "WeaponData\r\nclip_size = 30\r\n\r\n\r\n",
     "WeaponData\r\nclip_size = 30", "WeaponData\\clip_size\\30"},
    // Line feeds alone stay line feeds.
    {"line_feeds.txt", "WeaponData\nclip_size=30\ndamage = 42\n",
     "WeaponData\nclip_size = 30\ndamage = 42", "WeaponData\\clip_size\\30\\damage\\42"},
    // The tool's own layout after a line break in a value is kept.
    {"line_break_in_value.txt", "WeaponData\r\nnotes  = two\\lines\r\nK\r\nV",
     "WeaponData\r\nnotes = two\\lines\r\nK\r\nV", "WeaponData\\notes\\two\r\nlines\\K\\V"},
    {"byte_order_mark", "\xEF\xBB\xBFWeaponData\\clip_size\\30", "WeaponData\\clip_size\\30",
     "WeaponData\r\nclip_size = 30"},
};

// Files whose every finding only the modder can decide.
const std::vector<std::vector<std::string>> UNFIXABLE_FILES = {
    {"backslash_path.txt", "WeaponData\r\nmodel = models\\v_rivet.mdl"},
    {"duplicate_key.txt", "WeaponData\r\nclip_size = 8\r\nclip_size = 30"},
    {"separator_twice.txt", "WeaponData\r\nsound = = loud"},
    {"two_equals.txt", "WeaponData\r\nsound=loud=yes"},
    // A line read more than one way keeps even its stray spaces.
    {"read_two_ways.txt", "WeaponData\r\nkey = a = b  "},
    {"separator_in_value", "WeaponData\\sound\\a = b"},
    {"raw_form_named.txt", "WeaponData\\clip_size\\30"},
    {"text_form_named", "WeaponData\r\nclip_size = 30"},
};

class FixTest : public EndToEndTest {
protected:
    ProgramRun run(const std::string& program, const std::vector<std::string>& arguments) const
    {
        ProgramRun run = run_program(program, arguments, files().u8string());
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.errors, "");
        run.output = output_as_on_posix(run.output, PAUSE);
        return run;
    }

    ProgramRun check(const std::vector<std::string>& arguments) const
    {
        return run(built_tool(), arguments);
    }
};

TEST_F(FixTest, MendsEachMistakeExactlyAndOnce)
{
    for (const FixableFile& fixable : FIXABLE_FILES) {
        SCOPED_TRACE(fixable.name);
        write_file(fixable.name, fixable.before);
        const ProgramRun fixed = check({"--fix", fixable.name});
        EXPECT_EQ(read_file(fixable.name), fixable.after);
        EXPECT_EQ(names_in_files(), std::set<std::string>{fixable.name});
        // What remains is what the check of the fixed file reports: no
        // warning, at most a note.
        const ProgramRun checked = check({fixable.name});
        EXPECT_EQ(checked.output.find("warning"), std::string::npos) << checked.output;
        EXPECT_EQ(checked.exit_status, NO_WARNING);
        EXPECT_EQ(fixed.output, fixable.name + ": fixed\n" + checked.output);
        EXPECT_EQ(fixed.exit_status, NO_WARNING);

        const fs::file_time_type written = fs::last_write_time(file(fixable.name));
        const ProgramRun again = check({"--fix", fixable.name});
        EXPECT_EQ(again.output, checked.output);
        EXPECT_EQ(read_file(fixable.name), fixable.after);
        EXPECT_EQ(fs::last_write_time(file(fixable.name)), written);

        run(CONVERTER_PATH, {fixable.name});
        const std::string target = fs::u8path(fixable.name).extension() == ".txt"
                                       ? fs::u8path(fixable.name).stem().u8string()
                                       : fixable.name + ".txt";
        EXPECT_EQ(names_in_files(), std::set<std::string>{target});
        EXPECT_EQ(read_file(target), fixable.converted);
        fs::remove(file(target));
    }
}

TEST_F(FixTest, LeavesWhatOnlyTheModderCanDecide)
{
    for (const std::vector<std::string>& unfixable : UNFIXABLE_FILES) {
        const std::string& name = unfixable[0];
        SCOPED_TRACE(name);
        write_file(name, unfixable[1]);
        const fs::file_time_type written = fs::last_write_time(file(name));
        const ProgramRun checked = check({name});
        const ProgramRun fixed = check({"--fix", name});
        // What remains is what the check reports.
        EXPECT_EQ(fixed.output, checked.output);
        EXPECT_EQ(fixed.exit_status, checked.exit_status);
        EXPECT_NE(fixed.output, "");
        EXPECT_EQ(read_file(name), unfixable[1]);
        EXPECT_EQ(fs::last_write_time(file(name)), written);
        EXPECT_EQ(names_in_files(), std::set<std::string>{name});
        const ProgramRun diff = check({"--diff", name});
        EXPECT_EQ(diff.output, "");
        EXPECT_EQ(diff.exit_status, NO_WARNING);
        fs::remove(file(name));
    }
}

TEST_F(FixTest, ReportsWhatRemainsAfterTheMends)
{
    write_file("weapon.txt", "WeaponData\r\nclip_size=30  \r\nmodel = models\\v.mdl\r\n");
    const ProgramRun fixed = check({"--fix", "weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), "WeaponData\r\nclip_size = 30\r\nmodel = models\\v.mdl");
    EXPECT_EQ(fixed.output, "weapon.txt: fixed\n" + check({"weapon.txt"}).output);
    EXPECT_EQ(fixed.output.find("weapon.txt:3: warning: a backslash"), 18U) << fixed.output;
    EXPECT_EQ(fixed.exit_status, WARNINGS);
}

TEST_F(FixTest, DiffShowsTheMendsAndChangesNothing)
{
    write_file("weapon.txt",
               "WeaponData\r\n one = 1\r\ntwo = 2\r\nthree = 3\r\nfour = 4\r\n"
               "five = 5\r\nsix = 6\r\nseven = 7\r\neight = 8\r\n\r\nnine = 9 \r\n");
    const std::string before = read_file("weapon.txt");
    const ProgramRun diff = check({"--diff", "weapon.txt"});
    EXPECT_EQ(diff.exit_status, MENDS);
    EXPECT_EQ(diff.output,
              "--- a/weapon.txt\n"
              "+++ b/weapon.txt\n"
              "@@ -1,5 +1,5 @@\n"
              " WeaponData\r\n"
              "- one = 1\r\n"
              "+one = 1\r\n"
              " two = 2\r\n"
              " three = 3\r\n"
              " four = 4\r\n"
              "@@ -7,5 +7,4 @@\n"
              " six = 6\r\n"
              " seven = 7\r\n"
              " eight = 8\r\n"
              "-\r\n"
              "-nine = 9 \r\n"
              "+nine = 9\n"
              "\\ No newline at end of file\n");
    EXPECT_EQ(read_file("weapon.txt"), before);
}

#ifndef _WIN32
// What diff -u writes for the file and its mended form, and what patch
// makes of the checker's diff, are the checker's own output and fix.
TEST_F(FixTest, DiffIsWhatDiffWritesAndPatchApplies)
{
    fs::create_directories(file("a"));
    fs::create_directories(file("b"));
    for (const FixableFile& fixable : FIXABLE_FILES) {
        SCOPED_TRACE(fixable.name);
        write_file(fixable.name, fixable.before);
        write_file("b/" + fixable.name, fixable.after);
        const ProgramRun diff = check({"--diff", fixable.name});
        EXPECT_EQ(diff.exit_status, MENDS);
        const ProgramRun expected =
            run("/usr/bin/diff", {"-u", "--label", "a/" + fixable.name, "--label",
                                  "b/" + fixable.name, fixable.name, "b/" + fixable.name});
        EXPECT_EQ(diff.output, expected.output);

        write_file("a/" + fixable.name, fixable.before);
        write_file("weapon.patch", diff.output);
        const ProgramRun patched =
            run("/usr/bin/patch", {"-s", "-p1", "-d", "a", "-i", "../weapon.patch"});
        EXPECT_EQ(patched.exit_status, 0) << patched.output;
        EXPECT_EQ(read_file("a/" + fixable.name), fixable.after);
        EXPECT_EQ(read_file(fixable.name), fixable.before);
        fs::remove(file(fixable.name));
    }
}

// A file the user may not write, and a link, whose file would stay as it
// was, are left as they are, and said to be.
TEST_F(FixTest, LeavesWhatItMayNotReplace)
{
    const std::string bytes = "WeaponData\r\nclip_size=30";
    write_file("read_only.txt", bytes);
    ASSERT_EQ(chmod(file("read_only.txt").string().c_str(), 0444), 0);
    write_file("weapon.txt", bytes);
    fs::create_symlink("weapon.txt", file("link.txt"));
    const std::vector<std::string> names = {"read_only.txt", "link.txt"};
    for (const std::string& name : names) {
        const ProgramRun fixed = check({"--fix", name});
        const std::string not_fixed = name + ": error: the file was not fixed: ";
        EXPECT_EQ(fixed.output.compare(0, not_fixed.size(), not_fixed), 0) << fixed.output;
        EXPECT_NE(fixed.output.find("\n" + name + ":2: warning: no \" = \""), std::string::npos);
        EXPECT_EQ(fixed.exit_status, 2);
        EXPECT_EQ(read_file(name), bytes);
    }
    EXPECT_TRUE(fs::is_symlink(file("link.txt")));
}

// The fixed file is the same file to everyone else: its owner, group and
// permissions stay as they were.
TEST_F(FixTest, KeepsTheFilesOwnerAndMode)
{
    write_file("weapon.txt", "WeaponData\r\nclip_size=30");
    const std::string path = file("weapon.txt").string();
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const bool as_root = geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(chown(path.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_EQ(check({"--fix", "weapon.txt"}).output, "weapon.txt: fixed\n");
    EXPECT_EQ(read_file("weapon.txt"), "WeaponData\r\nclip_size = 30");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}
#endif

}  // namespace
