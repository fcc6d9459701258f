// The tool in a folder that others use too, such as /tmp or a shared mod
// folder: symbolic links planted at the target name, the source replaced
// the way an editor saves it or kept open for writing by another program,
// the folder itself swapped for a link, the tool killed half-way, another
// user's file.  The tool touches nothing but
// the files it was given and the one it makes, leaves no half-written file
// under a weapon file's name, and deletes only the file it read.
//
// Tests that act while the tool works stop it (SIGSTOP) at the moment they
// wait for, which /proc shows, act, and let it go on: the moment is certain,
// not a matter of timing.
#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's kill
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/open_files_linux.h"
#include "tests/run_program.h"
#include "tests/run_program_posix.h"

namespace {

// Large enough that the tool is still at work on it when the test has
// stopped it.
const WeaponForms LARGE_WEAPON = weapon_of_about(std::size_t{16} << 20);

// Every file in `folder`, by name, with its bytes.
std::map<std::string, std::string> contents_of(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        contents[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>()};
    }
    return contents;
}

bool holds_a_weapon_file(const std::set<std::string>& names)
{
    return names.count("weapon") > 0;
}

class SharedFolderTest : public EndToEndTest {
protected:
    // A folder beside the tool's, in the scratch folder, where a link at a
    // target name may lead.
    fs::path elsewhere() const { return files().parent_path() / "elsewhere"; }

    void SetUp() override
    {
        EndToEndTest::SetUp();
        fs::create_directory(elsewhere());
    }

    // Runs the tool on `argument`, stops it once it holds the weapon file in
    // `folder`, does `act` and lets it go on.  Nothing if the tool was done
    // with the file before it could be stopped.  Disturbed or not, the tool
    // ends by itself and writes nothing to standard error.
    std::optional<ProgramRun> run_disturbed(const std::string& argument, const fs::path& folder,
                                            const std::function<void()>& act)
    {
        const StartedProgram tool = start_program(built_tool(), {argument}, files().string());
        const bool stopped = stop_when_holding(tool.pid, folder, holds_a_weapon_file);
        if (stopped) {
            act();
            kill(tool.pid, SIGCONT);
        }
        const ProgramRun run = finish_program(tool);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.errors, "");
        if (!stopped) {
            return std::nullopt;
        }
        return run;
    }
};

struct LinkAtTheTarget {
    std::string name;
    std::string source;    // "weapon" converts; "memory" cannot be read
    bool leads_to_a_file;  // or leads nowhere
};

void PrintTo(const LinkAtTheTarget& link, std::ostream* out)
{
    *out << link.name;
}

// A symbolic link at the target name, into another folder, is replaced by
// the converted file, as mv and an editor's save replace it; whatever it
// leads to is neither written, nor created, nor removed, also when the
// conversion fails.
class LinkAtTheTargetTest : public SharedFolderTest,
                            public ::testing::WithParamInterface<LinkAtTheTarget> {};

TEST_P(LinkAtTheTargetTest, IsReplacedAndWhatItLeadsToIsUntouched)
{
    const LinkAtTheTarget& link = GetParam();
    const std::string target = link.source + ".txt";
    std::map<std::string, std::string> elsewhere_before;
    if (link.leads_to_a_file) {
        elsewhere_before["kept"] = "another user's file";
        std::ofstream(elsewhere() / "kept", std::ios::binary) << elsewhere_before["kept"];
    }
    const fs::path leads_to = elsewhere() / (link.leads_to_a_file ? "kept" : "made");
    fs::create_symlink(leads_to, file(target));
    const bool readable = link.source == "weapon";
    if (readable) {
        write_file("weapon", RAW_WEAPON);
    } else {
        // The first read of the tool's own memory, at address 0, fails.
        fs::create_symlink("/proc/self/mem", file("memory"));
    }

    const std::string output = run_built_tool({link.source});

    EXPECT_EQ(contents_of(elsewhere()), elsewhere_before);
    if (readable) {
        EXPECT_EQ(output, BANNER + echo("weapon", "weapon.txt"));
        EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
        EXPECT_FALSE(fs::is_symlink(file("weapon.txt")));
        EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
    } else {
        EXPECT_EQ(output,
                  BANNER + echo("memory", "memory.txt") +
                      not_converted(FailureCause::ReadFailed, "memory", std::strerror(EIO)));
        EXPECT_EQ(names_in_files(), (std::set<std::string>{"memory", "memory.txt"}));
        std::error_code not_a_link;
        EXPECT_EQ(fs::read_symlink(file("memory.txt"), not_a_link), leads_to);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkAtTheTargetTest,
    ::testing::Values(LinkAtTheTarget{"leading_nowhere", "weapon", false},
                      LinkAtTheTarget{"leading_to_a_file", "weapon", true},
                      LinkAtTheTarget{"leading_nowhere_when_the_read_fails", "memory", false},
                      LinkAtTheTarget{"leading_to_a_file_when_the_read_fails", "memory", true}),
    [](const ::testing::TestParamInfo<LinkAtTheTarget>& described) {
        return described.param.name;
    });

// An editor saves by writing a new file and renaming it over the old name.
// Done while the tool reads the old file, the new one must survive: the
// tool deletes only the file it read, and says that it did not.
TEST_F(SharedFolderTest, SourceReplacedWhileItIsReadIsKept)
{
    const std::string edited = "WeaponData\\clip_size\\31";
    write_file("weapon", LARGE_WEAPON.raw);
    write_file("weapon.saved", edited);
    const std::optional<ProgramRun> disturbed = run_disturbed("weapon", files(), [&] {
        std::error_code failed;
        fs::rename(file("weapon.saved"), file("weapon"), failed);
        EXPECT_FALSE(failed) << failed.message();
    });
    if (!disturbed) {
        GTEST_SKIP() << "The tool was done with the source before it could be stopped.";
    }
    const ProgramRun& run = *disturbed;

    EXPECT_EQ(read_file("weapon"), edited);
    if (run.output == BANNER + echo("weapon", "weapon.txt") +
                          not_converted(FailureCause::SourceChanged, "weapon")) {
        EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
    } else {
        // Replaced only after the other form was in place: that stays.
        EXPECT_EQ(run.output, BANNER + echo("weapon", "weapon.txt") +
                                  not_deleted(FailureCause::SourceNotDeleted, "weapon"));
        EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
        EXPECT_TRUE(read_file("weapon.txt") == LARGE_WEAPON.text) << "the target is incomplete";
    }
}

// The folder of the source moved away and a link to another folder put in
// its place, while the tool works: everything the tool does after it began
// happens in the folder it began in, and the other folder's file of the
// same name stays.
TEST_F(SharedFolderTest, FolderSwappedForALinkTouchesNothingOutsideIt)
{
    const std::map<std::string, std::string> decoy{{"weapon", "another user's weapon"}};
    std::ofstream(elsewhere() / "weapon", std::ios::binary) << decoy.at("weapon");
    fs::create_directory(file("armoury"));
    write_file("armoury/weapon", LARGE_WEAPON.raw);
    const std::optional<ProgramRun> disturbed =
        run_disturbed("armoury/weapon", file("armoury"), [&] {
            std::error_code failed;
            fs::rename(file("armoury"), file("armoury.moved"), failed);
            EXPECT_FALSE(failed) << failed.message();
            fs::create_directory_symlink(elsewhere(), file("armoury"), failed);
            EXPECT_FALSE(failed) << failed.message();
        });
    if (!disturbed) {
        GTEST_SKIP() << "The tool was done with the source before it could be stopped.";
    }
    const ProgramRun& run = *disturbed;

    EXPECT_EQ(contents_of(elsewhere()), decoy);
    const std::string echoed = BANNER + echo("armoury/weapon", "armoury/weapon.txt");
    EXPECT_TRUE(run.output == echoed || stopped_after(run.output, echoed, NOT_CONVERTED) ||
                stopped_after(run.output, echoed, NOT_DELETED))
        << run.output;
    // In the folder the tool began in, one form of the weapon file or both,
    // each complete.
    const std::map<std::string, std::string> left = contents_of(file("armoury.moved"));
    EXPECT_FALSE(left.empty());
    for (const auto& [name, bytes] : left) {
        EXPECT_TRUE((name == "weapon" && bytes == LARGE_WEAPON.raw) ||
                    (name == "weapon.txt" && bytes == LARGE_WEAPON.text))
            << name << " is left, of " << bytes.size() << " bytes";
    }
}

// A program that keeps the source open for writing, as one that appends to
// it now and then does, may write to it again at any time: the tool leaves
// it alone, and what the program writes next is kept.
TEST_F(SharedFolderTest, SourceThatAnotherProgramHasOpenForWritingIsKept)
{
    if (!grants_leases(files())) {
        GTEST_SKIP() << "The file system of " << files() << " grants no leases.";
    }
    write_file("weapon", RAW_WEAPON);
    const int writer = open(file("weapon").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(run_built_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt") +
                                              not_converted(FailureCause::SourceChanged, "weapon"));
    const std::string written_later = "\\ammo\\12";
    EXPECT_EQ(write(writer, written_later.data(), written_later.size()),
              static_cast<ssize_t>(written_later.size()));
    close(writer);
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON + written_later);
}

// A program that opens the source for writing while the tool reads it
// waits until the tool lets the file go, or, if it may not wait, is told
// to try again; either way the tool learns of it, is not ended by the
// signal that tells it, and leaves the source alone.
TEST_F(SharedFolderTest, SourceOpenedForWritingWhileItIsReadIsKept)
{
    if (!grants_leases(files())) {
        GTEST_SKIP() << "The file system of " << files() << " grants no leases.";
    }
    write_file("weapon", LARGE_WEAPON.raw);
    int writer = -1;
    int why_not = 0;
    // Stopped once it writes the new file: by then it holds its lease.
    const StartedProgram tool = start_program(built_tool(), {"weapon"}, files().string());
    const bool stopped =
        stop_when_holding(tool.pid, files(), [](const std::set<std::string>& names) {
            return names.count("weapon") > 0 && names.size() > 1;
        });
    if (stopped) {
        writer = open(file("weapon").c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
        why_not = errno;
        kill(tool.pid, SIGCONT);
    }
    const ProgramRun run = finish_program(tool);
    if (writer >= 0) {
        close(writer);
    }
    if (!stopped) {
        GTEST_SKIP() << "The tool was done with the source before it could be stopped.";
    }

    EXPECT_EQ(writer, -1) << "the tool held no lease on the source";
    EXPECT_EQ(why_not, EWOULDBLOCK);
    EXPECT_TRUE(run.exited) << "the tool was ended by a signal";
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, BANNER + echo("weapon", "weapon.txt") +
                              not_converted(FailureCause::SourceChanged, "weapon"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
    EXPECT_TRUE(read_file("weapon") == LARGE_WEAPON.raw) << "the source changed";
}

bool has_unnamed_files(const fs::path& folder)
{
    const int unnamed = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed < 0) {
        return false;
    }
    close(unnamed);
    return true;
}

class KilledWhileWritingTest : public SharedFolderTest,
                               public ::testing::WithParamInterface<bool> {};

// Killed while it writes the other form, the tool leaves the source as it
// was and nothing under the target's name.  Where it can make an unnamed
// file (O_TMPFILE) it leaves nothing at all; where it cannot, its
// unfinished file under a name of the form .weapon.txt.XXXXXX, which no one
// takes for a weapon file.
TEST_P(KilledWhileWritingTest, LeavesNoUnfinishedTarget)
{
    const bool unnamed_files_refused = GetParam();
    if (unnamed_files_refused && RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << NO_SECCOMP_UNDER_EMULATOR;
    }
    write_file("weapon", LARGE_WEAPON.raw);
    RunOptions options;
    if (unnamed_files_refused) {
        options.without_unnamed_files = true;
    }
    const StartedProgram tool = start_program(built_tool(), {"weapon"}, files().string(), options);
    const bool stopped = stop_when_holding(
        tool.pid, files(),
        [](const std::set<std::string>& names) { return names.size() > names.count("weapon"); });
    const std::set<std::string> held = files_held_open(tool.pid, files());
    kill(tool.pid, SIGKILL);
    const ProgramRun run = finish_program(tool);
    if (!stopped || run.exited) {
        GTEST_SKIP() << "The tool was done before it could be stopped.";
    }

    EXPECT_EQ(run.output, BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(read_file("weapon") == LARGE_WEAPON.raw) << "the source changed";
    static const std::regex UNFINISHED_TARGET(R"(\.weapon\.txt\.[A-Za-z0-9]{6})");
    const bool unnamed_files = !unnamed_files_refused && has_unnamed_files(files());
    const std::set<std::string> left = names_in_files();
    for (const std::string& name : left) {
        if (name == "weapon.txt") {
            // Killed only after the target was complete and in place.
            EXPECT_TRUE(read_file(name) == LARGE_WEAPON.text) << "the target is incomplete";
        } else if (name != "weapon") {
            EXPECT_TRUE(!unnamed_files && std::regex_match(name, UNFINISHED_TARGET))
                << "left behind: " << name;
        }
    }
    std::cout << "Killed holding";
    for (const std::string& name : held) {
        std::cout << " '" << name << "'";
    }
    std::cout << "; left:";
    for (const std::string& name : left) {
        std::cout << " '" << name << "'";
    }
    std::cout << "\n";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, KilledWhileWritingTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& described) {
                             return described.param ? "without_unnamed_files"
                                                    : "with_unnamed_files_where_it_has_them";
                         });

}  // namespace
