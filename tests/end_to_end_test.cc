// The real program on real files in a scratch directory: what it prints,
// byte for byte, and what lies on disk afterwards.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/run_program.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::string BANNER = "Vardek Weapon file tool\n Author: Zorvane\n\n";
const std::string NO_ARGUMENTS =
    "Please, drop one or more files on the icon or give the file locations as arguments in the "
    "command line.\n\n";
const std::string PAUSE = "Press any key to continue . . . \n";
const std::string NOT_DELETED = "Error deleting original file\n\n" + PAUSE;
const std::string NOT_CONVERTED = "Error converting file\n\n" + PAUSE;

// What the tool echoes for one argument.
std::string echo(const std::string& source, const std::string& target)
{
    return source + "\n" + target + "\n\n";
}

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

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch_ = fs::temp_directory_path() /
                   (std::string("weapon-file-tool-") + test->name() + "-" + std::to_string(getpid()));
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
        fs::remove_all(scratch_);
    }

    fs::path files() const { return scratch_ / "files"; }

    void write_file(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(files() / name, std::ios::binary) << bytes;
    }

    std::string read_file(const std::string& name) const
    {
        std::ifstream in(files() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::set<std::string> names_in_files() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(files())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Runs the tool in the files folder; whatever happens, it must end
    // normally with status 0 and print nothing to standard error.
    std::string run_tool(const std::vector<std::string>& arguments,
                         const RunOptions& options = {}) const
    {
        const ProgramRun run = run_program(tool(options), arguments, files().string(), options);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.errors, "");
        return run.output;
    }

private:
    // A copy of the tool in the scratch folder, where an unprivileged user
    // can reach it even when the build folder is private.
    std::string tool(const RunOptions& options) const
    {
        if (!options.unprivileged) {
            return TOOL_PATH;
        }
        const fs::path copy = scratch_ / "weapon-file-tool";
        fs::copy_file(TOOL_PATH, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }

    fs::path scratch_;
};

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

TEST_F(EndToEndTest, TargetLinkedToItsOwnSourceLosesNothing)
{
    write_file("weapon", RAW_WEAPON);
    fs::create_symlink("weapon", files() / "weapon.txt");
    write_file("pistol.txt", TEXT_WEAPON);
    fs::create_hard_link(files() / "pistol.txt", files() / "pistol");
    for (const std::string source : {"weapon", "pistol.txt"}) {
        const std::string target = source == "weapon" ? "weapon.txt" : "pistol";
        EXPECT_EQ(run_tool({source}), BANNER + echo(source, target) + NOT_DELETED);
    }
    EXPECT_EQ(names_in_files(),
              (std::set<std::string>{"weapon", "weapon.txt", "pistol", "pistol.txt"}));
    EXPECT_TRUE(fs::is_symlink(files() / "weapon.txt"));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
    EXPECT_EQ(read_file("pistol.txt"), TEXT_WEAPON);
}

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

TEST_F(EndToEndTest, RunningOutOfMemoryOnAHugeLineKeepsTheSource)
{
    // A sparse file of zeros without a line feed: one line far larger than
    // the address space the tool is given.
    constexpr std::uintmax_t HUGE_LINE = std::uintmax_t{1} << 30;
    write_file("huge", "");
    fs::resize_file(files() / "huge", HUGE_LINE);
    RunOptions options;
    options.address_space_limit = std::size_t{256} << 20;
    EXPECT_EQ(run_tool({"huge"}, options), BANNER + echo("huge", "huge.txt") + NOT_CONVERTED);
    EXPECT_EQ(names_in_files(), std::set<std::string>{"huge"});
    EXPECT_EQ(fs::file_size(files() / "huge"), HUGE_LINE);
}

}  // namespace
