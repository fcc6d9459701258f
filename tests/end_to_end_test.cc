// The real program on real files in a scratch directory: what it prints,
// byte for byte, and what lies on disk afterwards.
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"

namespace {

TEST_F(EndToEndTest, NoArgumentsAsksForFilesAndPauses)
{
    write_file("weapon", RAW_WEAPON);
    EXPECT_EQ(run_built_tool({}), BANNER + NO_ARGUMENTS + PAUSE);
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
}

// A name cannot forge the tool's output: one that holds a control
// character, or a bidirectional one, is echoed quoted, with it escaped, so
// that the echo stays one line and reads in order.
TEST_F(EndToEndTest, NoNameForgesTheEcho)
{
    const struct {
        std::string name;
        std::string shown;
    } named_files[] = {
        {"gun\xE2\x80\xAEtxt.exe", "\"gun\\342\\200\\256txt.exe\""},
#ifndef _WIN32
        {"x\x1B[2J\x1B[Hy", "\"x\\033[2J\\033[Hy\""},
        {"a\nError converting file", "\"a\\nError converting file\""},
#endif
    };
    for (const auto& named_file : named_files) {
        write_file(named_file.name, "Rifle\\ammo\\12");
        const std::string shown_target =
            named_file.shown.substr(0, named_file.shown.size() - 1) + ".txt\"";
        EXPECT_EQ(run_built_tool({named_file.name}), BANNER + echo(named_file.shown, shown_target));
        EXPECT_EQ(read_file(named_file.name + ".txt"), "Rifle\r\nammo = 12");
    }
#ifndef _WIN32
    // Nor the line that says why a file failed.
    EXPECT_EQ(run_built_tool({"gone\x1B[2J"}),
              BANNER + "\"gone\\033[2J\"\n\"gone\\033[2J.txt\"\n\n" +
                  "There is no file \"gone\\033[2J\".\n" + NOT_DELETED);
#endif
}

TEST_F(EndToEndTest, RawFileBecomesTextFile)
{
    write_file("weapon", RAW_WEAPON);
    EXPECT_EQ(run_built_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

TEST_F(EndToEndTest, TextFileBecomesRawFileReplacingAnOldOne)
{
    write_file("weapon.txt", TEXT_WEAPON);
    write_file("weapon", "an older raw file that is longer than the new one will be, by far");
    EXPECT_EQ(run_built_tool({"weapon.txt"}), BANNER + echo("weapon.txt", "weapon"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON_AFTER_TRIP);
}

TEST_F(EndToEndTest, RoundTripThroughBothFormsKeepsTheBytes)
{
    write_file("weapon", RAW_WEAPON_AFTER_TRIP);
    run_built_tool({"weapon"});
    run_built_tool({"weapon.txt"});
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON_AFTER_TRIP);
}

// Line ends, a lone CR and bytes beyond ASCII cross both conversions
// unchanged, with no translation of the platform's own on top.
TEST_F(EndToEndTest, CrLfLinesComeBackByteForByte)
{
    const std::string text = "WeaponData\r\nprintname = Rivet\rCarbine \xFE\xFF\r\nammo = \r\n";
    write_file("weapon.txt", text);
    EXPECT_EQ(run_built_tool({"weapon.txt"}), BANNER + echo("weapon.txt", "weapon"));
    EXPECT_EQ(read_file("weapon"), "WeaponData\\printname\\Rivet\rCarbine \xFE\xFF\\ammo\\\\");
    EXPECT_EQ(run_built_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), text);
}

// A name in several scripts, as UTF-8, is opened, converted and deleted like
// any other.
TEST_F(EndToEndTest, NameBeyondAsciiIsConvertedBothWays)
{
    const std::string& name = NAME_IN_TWO_SCRIPTS;
    write_file(name, RAW_WEAPON);
    EXPECT_EQ(run_built_tool({name}), BANNER + echo(name, name + ".txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{name + ".txt"});
    EXPECT_EQ(read_file(name + ".txt"), TEXT_WEAPON);
    EXPECT_EQ(run_built_tool({name + ".txt"}), BANNER + echo(name + ".txt", name));
    EXPECT_EQ(names_in_files(), std::set<std::string>{name});
    EXPECT_EQ(read_file(name), RAW_WEAPON_AFTER_TRIP);
}

TEST_F(EndToEndTest, SeveralFilesInOneRunFollowTheNamingRule)
{
    write_file("rifle", "Rifle\\ammo\\12");
    write_file("pistol.txt", "Pistol\r\nammo = 6\r\n");
    write_file("grenade.txt.txt", "Grenade\r\nfuse = 3");
    write_file("shotgun.TXT", "Shotgun\\spread\\wide");
    EXPECT_EQ(run_built_tool({"rifle", "pistol.txt", "grenade.txt.txt", "shotgun.TXT"}),
              BANNER + echo("rifle", "rifle.txt") + echo("pistol.txt", "pistol") +
                  echo("grenade.txt.txt", "grenade.txt") + echo("shotgun.TXT", "shotgun.TXT.txt"));
    EXPECT_EQ(names_in_files(),
              (std::set<std::string>{"rifle.txt", "pistol", "grenade.txt", "shotgun.TXT.txt"}));
    EXPECT_EQ(read_file("rifle.txt"), "Rifle\r\nammo = 12");
    EXPECT_EQ(read_file("pistol"), "Pistol\\ammo\\6\\");
    EXPECT_EQ(read_file("grenade.txt"), "Grenade\\fuse\\3");
    EXPECT_EQ(read_file("shotgun.TXT.txt"), "Shotgun\r\nspread = wide");
}

TEST_F(EndToEndTest, MissingSourceStopsBeforeLaterArguments)
{
    write_file("rifle", "Rifle\\ammo\\12");
    EXPECT_EQ(run_built_tool({"missing", "rifle"}),
              BANNER + echo("missing", "missing.txt") +
                  not_deleted(FailureCause::SourceMissing, "missing"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"rifle"});
    EXPECT_EQ(read_file("rifle"), "Rifle\\ammo\\12");
}

TEST_F(EndToEndTest, SuffixAloneGivesAnEmptyTargetName)
{
    write_file(".txt", "H\r\nK = V");
    EXPECT_EQ(run_built_tool({".txt"}),
              BANNER + echo(".txt", "") + not_deleted(FailureCause::EmptyTargetName, ".txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{".txt"});
    EXPECT_EQ(read_file(".txt"), "H\r\nK = V");
}

TEST_F(EndToEndTest, TargetThatIsADirectoryLeavesTheSource)
{
    write_file("weapon", RAW_WEAPON);
    fs::create_directory(files() / "weapon.txt");
    EXPECT_EQ(run_built_tool({"weapon"}),
              BANNER + echo("weapon", "weapon.txt") +
                  not_deleted(FailureCause::TargetNotAFile, "weapon.txt"));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
    EXPECT_TRUE(fs::is_empty(files() / "weapon.txt"));
}

TEST_F(EndToEndTest, SourceThatIsADirectoryCreatesNoTarget)
{
    fs::create_directory(files() / "weapon");
    EXPECT_EQ(run_built_tool({"weapon", "weapon"}),
              BANNER + echo("weapon", "weapon.txt") +
                  not_deleted(FailureCause::SourceIsAFolder, "weapon"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
}

TEST_F(EndToEndTest, SameFileNamedTwiceFailsTheSecondTime)
{
    write_file("weapon", RAW_WEAPON);
    EXPECT_EQ(run_built_tool({"weapon", "weapon"}),
              BANNER + echo("weapon", "weapon.txt") + echo("weapon", "weapon.txt") +
                  not_deleted(FailureCause::SourceMissing, "weapon"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

struct BothFormsNamed {
    std::string name;
    std::vector<std::string> arguments;
    bool text_exists;
    std::string printed;  // after the banner
};

void PrintTo(const BothFormsNamed& named, std::ostream* out)
{
    *out << named.name;
}

// A wildcard, or a drop of several files, may name both forms of one weapon
// file: the first conversion would replace the other form, which the user
// may have edited, and a later one convert it back.  When both exist, the
// run stops before anything is written, however the later name is spelt;
// when only one does, both names convert in turn, there and back.
class BothFormsNamedTest : public EndToEndTest,
                           public ::testing::WithParamInterface<BothFormsNamed> {};

TEST_P(BothFormsNamedTest, StopBeforeAnythingIsWrittenWhenBothExist)
{
    const BothFormsNamed& named = GetParam();
    const std::string edited_text = "WeaponData\r\nclip_size = 31";
    write_file("weapon", RAW_WEAPON);
    if (named.text_exists) {
        write_file("weapon.txt", edited_text);
    }
    EXPECT_EQ(run_built_tool(named.arguments), BANNER + named.printed);
    if (named.text_exists) {
        EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
        EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
        EXPECT_EQ(read_file("weapon.txt"), edited_text);
    } else {
        EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
        EXPECT_EQ(read_file("weapon"), RAW_WEAPON_AFTER_TRIP);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BothFormsNamedTest,
    ::testing::Values(BothFormsNamed{"raw_then_text",
                                     {"weapon", "weapon.txt"},
                                     true,
                                     echo("weapon", "weapon.txt") +
                                         not_deleted(FailureCause::TargetNamedLater, "weapon.txt")},
                      BothFormsNamed{"text_then_raw",
                                     {"weapon.txt", "weapon"},
                                     true,
                                     echo("weapon.txt", "weapon") +
                                         not_deleted(FailureCause::TargetNamedLater, "weapon")},
                      BothFormsNamed{"spelt_another_way",
                                     {"weapon", "./weapon.txt"},
                                     true,
                                     echo("weapon", "weapon.txt") +
                                         not_deleted(FailureCause::TargetNamedLater, "weapon.txt")},
                      BothFormsNamed{"only_the_raw_one_there_and_back",
                                     {"weapon", "weapon.txt"},
                                     false,
                                     echo("weapon", "weapon.txt") + echo("weapon.txt", "weapon")}),
    [](const ::testing::TestParamInfo<BothFormsNamed>& described) { return described.param.name; });

struct NameLikeALeftover {
    std::string name;
    std::string file;
    bool is_leftover;
};

void PrintTo(const NameLikeALeftover& named, std::ostream* out)
{
    *out << named.name;
}

// A run that is killed may leave the tool's own temporary files behind:
// half a target, or a source set aside.  A wildcard such as "*" or ".*"
// matches them, and converting one would pass it off as a weapon file of
// its own: it is refused, and the run stops there, as at any file it
// refuses.  Names that only look alike are weapon files as any other.
class NameLikeALeftoverTest : public EndToEndTest,
                              public ::testing::WithParamInterface<NameLikeALeftover> {};

TEST_P(NameLikeALeftoverTest, IsRefusedOnlyInTheToolsOwnForm)
{
    const NameLikeALeftover& named = GetParam();
    const std::string raw = "WeaponData\\clip_size\\30";
    fs::create_directory(files() / "sub");
    write_file(named.file, raw);
    write_file("rifle", "Rifle\\ammo\\12");
    const std::string output = run_built_tool({named.file, "rifle"});
    if (named.is_leftover) {
        EXPECT_EQ(output, BANNER + echo(named.file, named.file + ".txt") + LEFTOVER_REFUSED);
        EXPECT_EQ(read_file(named.file), raw);
        EXPECT_FALSE(fs::exists(file(named.file + ".txt")));
        EXPECT_EQ(read_file("rifle"), "Rifle\\ammo\\12");
        EXPECT_FALSE(fs::exists(file("rifle.txt")));
    } else {
        EXPECT_EQ(output,
                  BANNER + echo(named.file, named.file + ".txt") + echo("rifle", "rifle.txt"));
        EXPECT_FALSE(fs::exists(file(named.file)));
        EXPECT_EQ(read_file(named.file + ".txt"), "WeaponData\r\nclip_size = 30");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameLikeALeftoverTest,
    ::testing::Values(NameLikeALeftover{"half_written_target", ".weapon.txt.BgymUL", true},
                      NameLikeALeftover{"source_set_aside", ".weapon.AbC123", true},
                      NameLikeALeftover{"of_an_empty_name", "..Zz0099", true},
                      NameLikeALeftover{"in_a_folder", "sub/.weapon.txt.BgymUL", true},
                      NameLikeALeftover{"mark_too_long", ".weapon.txt.BgymUL7", false},
                      NameLikeALeftover{"mark_too_short", ".weapon.txt.BgymU", false},
                      NameLikeALeftover{"no_leading_dot", "weapon.txt.BgymUL", false},
                      NameLikeALeftover{"mark_not_alphanumeric", ".weapon.txt.Bgym-L", false}),
    [](const ::testing::TestParamInfo<NameLikeALeftover>& described) {
        return described.param.name;
    });

// A hard link needs no privilege on any platform.
TEST_F(EndToEndTest, TargetHardLinkedToItsOwnSourceLosesNothing)
{
    write_file("pistol.txt", TEXT_WEAPON);
    fs::create_hard_link(files() / "pistol.txt", files() / "pistol");
    EXPECT_EQ(run_built_tool({"pistol.txt"}),
              BANNER + echo("pistol.txt", "pistol") +
                  not_deleted(FailureCause::TargetIsTheSource, "pistol"));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"pistol", "pistol.txt"}));
    EXPECT_EQ(read_file("pistol.txt"), TEXT_WEAPON);
}

}  // namespace
