// What only Windows shows end to end: wildcards expanded by the program
// itself, read-only files, paths beyond the old limit of 260 characters,
// names that Windows shortens when it opens them or cannot hold, a source
// reached through a symbolic link, and files that another program holds.
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"

namespace {

const std::string SHORT_RAW_WEAPON = "WeaponData\\clip_size\\30";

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
    const std::string rest =
        echo("pistol.txt", "pistol") + echo("grenade*", "grenade*.txt") + NOT_DELETED;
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
              BANNER + echo(too_long_source, too_long_source + ".txt") + NOT_DELETED);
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
        EXPECT_EQ(output, BANNER + echo("a/weapon", "a/weapon.txt") + NOT_DELETED);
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
              BANNER + echo("weapon", "weapon.txt") + NOT_DELETED);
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
    EXPECT_EQ(run_built_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt") + NOT_DELETED);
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
    EXPECT_EQ(run_built_tool({"..."}), BANNER + echo("...", "....txt") + NOT_DELETED);
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

struct BriefHold {
    std::string name;
    std::string held;  // the file another program holds
    int milliseconds;  // how long it holds it once the tool is about to open it
    bool converts;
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
        EXPECT_EQ(output, BANNER + echo("weapon", "weapon.txt") + NOT_DELETED);
        EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
        EXPECT_EQ(read_file("weapon"), SHORT_RAW_WEAPON);
        EXPECT_EQ(read_file("weapon.txt"), "old text");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Holds, BriefHoldTest,
    ::testing::Values(BriefHold{"source_for_150_ms", "weapon", 150, true},
                      BriefHold{"existing_target_for_150_ms", "weapon.txt", 150, true},
                      BriefHold{"source_for_8_s", "weapon", 8000, false},
                      BriefHold{"existing_target_for_8_s", "weapon.txt", 8000, false},
                      BriefHold{"existing_target_shared_for_150_ms", "weapon.txt", 150, true, true},
                      BriefHold{"existing_target_shared_for_8_s", "weapon.txt", 8000, false, true}),
    [](const ::testing::TestParamInfo<BriefHold>& described) { return described.param.name; });

}  // namespace
