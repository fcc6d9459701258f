// The real program on real files in a scratch directory: what it prints,
// byte for byte, and what lies on disk afterwards.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool BUILT_WITH_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
constexpr bool BUILT_WITH_ADDRESS_SANITIZER = __has_feature(address_sanitizer);
#else
constexpr bool BUILT_WITH_ADDRESS_SANITIZER = false;
#endif

// A value with a line feed in it, and bytes beyond ASCII.
#define QUOTED_FAST "\xE2\x80\x9C" "fast" "\xE2\x80\x9D"
const std::string RAW_WEAPON =
    "WeaponData\\printname\\Rivet Carbine\\clip_size\\30\\damage\\"
    "42\\notes\\fires " QUOTED_FAST "\nand hot\\model\\models/rivet.mdl";
const std::string TEXT_WEAPON =
    "WeaponData\r\nprintname = Rivet Carbine\r\nclip_size = 30\r\ndamage = 42\r\n"
    "notes = fires " QUOTED_FAST "\\and hot\r\nmodel\r\nmodels/rivet.mdl";
// What the raw weapon becomes after a trip through the text form: its bare
// line feed comes back as CR LF.
const std::string RAW_WEAPON_AFTER_TRIP =
    "WeaponData\\printname\\Rivet Carbine\\clip_size\\30\\damage\\"
    "42\\notes\\fires " QUOTED_FAST "\r\nand hot\\model\\models/rivet.mdl";

TEST_F(EndToEndTest, NoArgumentsAsksForFilesAndPauses)
{
    write_file("weapon", RAW_WEAPON);
    EXPECT_EQ(run_tool({}), BANNER + NO_ARGUMENTS + PAUSE);
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
}

TEST_F(EndToEndTest, RawFileBecomesTextFile)
{
    write_file("weapon", RAW_WEAPON);
    EXPECT_EQ(run_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

TEST_F(EndToEndTest, TextFileBecomesRawFileReplacingAnOldOne)
{
    write_file("weapon.txt", TEXT_WEAPON);
    write_file("weapon", "an older raw file that is longer than the new one will be, by far");
    EXPECT_EQ(run_tool({"weapon.txt"}), BANNER + echo("weapon.txt", "weapon"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON_AFTER_TRIP);
}

TEST_F(EndToEndTest, RoundTripThroughBothFormsKeepsTheBytes)
{
    write_file("weapon", RAW_WEAPON_AFTER_TRIP);
    run_tool({"weapon"});
    run_tool({"weapon.txt"});
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON_AFTER_TRIP);
}

// Line ends, a lone CR and bytes beyond ASCII cross both conversions
// unchanged, with no translation of the platform's own on top.
TEST_F(EndToEndTest, CrLfLinesComeBackByteForByte)
{
    const std::string text = "WeaponData\r\nprintname = Rivet\rCarbine \xFE\xFF\r\nammo = \r\n";
    write_file("weapon.txt", text);
    EXPECT_EQ(run_tool({"weapon.txt"}), BANNER + echo("weapon.txt", "weapon"));
    EXPECT_EQ(read_file("weapon"), "WeaponData\\printname\\Rivet\rCarbine \xFE\xFF\\ammo\\\\");
    EXPECT_EQ(run_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), text);
}

// A name in several scripts, as UTF-8, is opened, converted and deleted like
// any other.
TEST_F(EndToEndTest, NameBeyondAsciiIsConvertedBothWays)
{
    // "ünïcödé_файл"
    const std::string name = "\xC3\xBC" "n" "\xC3\xAF" "c" "\xC3\xB6" "d" "\xC3\xA9" "_"
                             "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB";
    write_file(name, RAW_WEAPON);
    EXPECT_EQ(run_tool({name}), BANNER + echo(name, name + ".txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{name + ".txt"});
    EXPECT_EQ(read_file(name + ".txt"), TEXT_WEAPON);
    EXPECT_EQ(run_tool({name + ".txt"}), BANNER + echo(name + ".txt", name));
    EXPECT_EQ(names_in_files(), std::set<std::string>{name});
    EXPECT_EQ(read_file(name), RAW_WEAPON_AFTER_TRIP);
}

TEST_F(EndToEndTest, SeveralFilesInOneRunFollowTheNamingRule)
{
    write_file("rifle", "Rifle\\ammo\\12");
    write_file("pistol.txt", "Pistol\r\nammo = 6\r\n");
    write_file("grenade.txt.txt", "Grenade\r\nfuse = 3");
    write_file("shotgun.TXT", "Shotgun\\spread\\wide");
    EXPECT_EQ(run_tool({"rifle", "pistol.txt", "grenade.txt.txt", "shotgun.TXT"}),
              BANNER + echo("rifle", "rifle.txt") + echo("pistol.txt", "pistol") +
                  echo("grenade.txt.txt", "grenade.txt") +
                  echo("shotgun.TXT", "shotgun.TXT.txt"));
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
    EXPECT_EQ(run_tool({"missing", "rifle"}), BANNER + echo("missing", "missing.txt") + NOT_DELETED);
    EXPECT_EQ(names_in_files(), std::set<std::string>{"rifle"});
    EXPECT_EQ(read_file("rifle"), "Rifle\\ammo\\12");
}

TEST_F(EndToEndTest, SuffixAloneGivesAnEmptyTargetName)
{
    write_file(".txt", "H\r\nK = V");
    EXPECT_EQ(run_tool({".txt"}), BANNER + echo(".txt", "") + NOT_DELETED);
    EXPECT_EQ(names_in_files(), std::set<std::string>{".txt"});
    EXPECT_EQ(read_file(".txt"), "H\r\nK = V");
}

TEST_F(EndToEndTest, TargetThatIsADirectoryLeavesTheSource)
{
    write_file("weapon", RAW_WEAPON);
    fs::create_directory(files() / "weapon.txt");
    EXPECT_EQ(run_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt") + NOT_DELETED);
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
    EXPECT_TRUE(fs::is_empty(files() / "weapon.txt"));
}

TEST_F(EndToEndTest, SourceThatIsADirectoryCreatesNoTarget)
{
    fs::create_directory(files() / "weapon");
    EXPECT_EQ(run_tool({"weapon", "weapon"}), BANNER + echo("weapon", "weapon.txt") + NOT_DELETED);
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
}

TEST_F(EndToEndTest, SameFileNamedTwiceFailsTheSecondTime)
{
    write_file("weapon", RAW_WEAPON);
    EXPECT_EQ(run_tool({"weapon", "weapon"}),
              BANNER + echo("weapon", "weapon.txt") + echo("weapon", "weapon.txt") + NOT_DELETED);
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

// A hard link needs no privilege on any platform.
TEST_F(EndToEndTest, TargetHardLinkedToItsOwnSourceLosesNothing)
{
    write_file("pistol.txt", TEXT_WEAPON);
    fs::create_hard_link(files() / "pistol.txt", files() / "pistol");
    EXPECT_EQ(run_tool({"pistol.txt"}), BANNER + echo("pistol.txt", "pistol") + NOT_DELETED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"pistol", "pistol.txt"}));
    EXPECT_EQ(read_file("pistol.txt"), TEXT_WEAPON);
}

// Windows lets only a privileged user create a symbolic link.
#ifndef _WIN32
TEST_F(EndToEndTest, TargetSymlinkedToItsOwnSourceLosesNothing)
{
    write_file("weapon", RAW_WEAPON);
    fs::create_symlink("weapon", files() / "weapon.txt");
    EXPECT_EQ(run_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt") + NOT_DELETED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
    EXPECT_TRUE(fs::is_symlink(files() / "weapon.txt"));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
}

// The next three need a Linux system: a device that is always full, the
// permissions of a folder and another user, and a limit on the address
// space.

TEST_F(EndToEndTest, TargetThatCannotBeWrittenCompletelyKeepsTheSource)
{
    write_file("weapon", RAW_WEAPON);
    write_file("rifle", "Rifle\\ammo\\12");
    fs::create_symlink("/dev/full", files() / "weapon.txt");
    EXPECT_EQ(run_tool({"weapon", "rifle"}), BANNER + echo("weapon", "weapon.txt") + NOT_CONVERTED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "rifle"}));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
}

TEST_F(EndToEndTest, SourceThatCannotBeDeletedKeepsBothFiles)
{
    // Deleting needs write access to the folder, which the tool is denied
    // here; it may still replace the target, which it is allowed to write.
    write_file("weapon", RAW_WEAPON);
    write_file("weapon.txt", "old text");
    fs::permissions(files() / "weapon.txt", fs::perms::all);
    fs::permissions(files(), fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write,
                    fs::perm_options::remove);
    RunOptions options;
    options.unprivileged = true;
    EXPECT_EQ(run_tool({"weapon"}, options), BANNER + echo("weapon", "weapon.txt") + NOT_DELETED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

TEST_F(EndToEndTest, AHugeLineConvertsInLittleMemory)
{
    if (BUILT_WITH_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space for itself than the limit "
                        "this test sets, so the tool could not even start.";
    }
    // A sparse file of zeros without a line feed: one line four times the
    // address space the tool is given, which it must stream through.
    constexpr std::uintmax_t HUGE_LINE = std::uintmax_t{256} << 20;
    write_file("huge", "");
    fs::resize_file(files() / "huge", HUGE_LINE);
    RunOptions options;
    options.address_space_limit = std::size_t{64} << 20;
    EXPECT_EQ(run_tool({"huge"}, options), BANNER + echo("huge", "huge.txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"huge.txt"});
    EXPECT_EQ(fs::file_size(files() / "huge.txt"), HUGE_LINE);
}
#endif

}  // namespace
