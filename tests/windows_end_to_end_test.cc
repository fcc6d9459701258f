// What only Windows shows end to end: wildcards expanded by the program's
// own start-up, read-only files, and paths beyond the old limit of 260
// characters.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"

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

}  // namespace
