// The file layer at the edges of what a system does: system calls that fail
// where no scratch folder could make them fail (strace plants the fault at
// the call), a run of more files than the tool may hold open, the owners
// and groups that only root can hand out, and names as long as a folder
// entry takes, of bytes that are not UTF-8.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convert/naming.h"
#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"
#include "tests/run_program_posix.h"
#include "tests/traced_run_linux.h"

namespace {

class FileLayerEdgeTest : public EndToEndTest {
protected:
    std::string trace() const { return (files().parent_path() / "trace").string(); }

    // How many calls of the trace were made to fail or killed.
    std::size_t planted_faults() const
    {
        std::ifstream lines(trace());
        std::size_t planted = 0;
        for (std::string line; std::getline(lines, line);) {
            planted += line.find("(INJECTED)") != std::string::npos ? 1 : 0;
        }
        return planted;
    }

    // Runs the tool traced, with `injection` planted unless it is empty,
    // and returns what it printed; it must end normally and print no error.
    // Only the call injected into is traced.
    std::string run_with(const std::string& injection, const std::vector<std::string>& arguments,
                         const RunOptions& options = {}) const
    {
        std::vector<std::string> strace_options{"-o", trace()};
        if (!injection.empty()) {
            const std::string call = injection.substr(0, injection.find(':'));
            strace_options.insert(strace_options.end(),
                                  {"-e", "trace=" + call, "-e", "inject=" + injection});
        }
        const ProgramRun run =
            run_traced(strace_options, TOOL_PATH, arguments, files().string(), options);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.errors, "");
        return run.output;
    }

    // The number, among the calls of `call` of a run of the tool, of the
    // first whose trace holds `mark`; 0 if none does.
    int first_call_with(const std::string& call, const std::string& mark,
                        const std::vector<std::string>& arguments, const RunOptions& options)
    {
        run_with("", arguments, options);
        std::ifstream lines(trace());
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, call.size() + 1, call + "(") == 0) {
                ++count;
                if (line.find(mark) != std::string::npos) {
                    return count;
                }
            }
        }
        return 0;
    }

    void SetUp() override
    {
        EndToEndTest::SetUp();
        ASSERT_TRUE(fs::exists(STRACE)) << "strace is needed: tools/install-packages.sh test";
    }
};

// A file system that cannot rename only onto a free name (some network
// ones refuse the flag with EINVAL) still gets its source set aside and
// deleted, by a plain rename onto a fresh temporary name.
TEST_F(FileLayerEdgeTest, RenameThatCannotRefuseToReplaceStillDeletesTheSource)
{
    write_file("weapon", RAW_WEAPON);
    EXPECT_EQ(run_with("renameat2:error=EINVAL", {"weapon"}),
              BANNER + echo("weapon", "weapon.txt"));
    EXPECT_GE(planted_faults(), 1U);
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

// A temporary name that another file already has is passed over for a
// fresh one (an older target is there, so the new file needs one), as many
// times as the naming rule allows, and not once more: with every name tried
// taken, the run gives up cleanly, leaving the source and the older target
// as they were, and no file of its own.
TEST_F(FileLayerEdgeTest, TakenTemporaryNamesArePassedOverAndNeverLoopForEver)
{
    const std::string older_target = "older target";
    const struct {
        const char* what;
        bool unnamed_files;
        std::string call;  // the call that takes the temporary name
        std::string mark;  // what its trace shows, to count it among its kind
        std::string when_all_are_taken;
        std::string target_when_all_are_taken;
    } cases[] = {
        {"the new file's name, given once it is complete", true, "linkat", "\".weapon.txt.",
         not_converted(FailureCause::TargetNotReplaced, "weapon.txt", std::strerror(EEXIST)),
         older_target},
        {"the new file's name, from the start", false, "openat", "O_EXCL",
         not_deleted(FailureCause::NoNewFile, "weapon.txt", std::strerror(EEXIST)), older_target},
        {"the name the source is set aside under", true, "renameat2", "RENAME_NOREPLACE",
         not_deleted(FailureCause::SourceNotDeleted, "weapon", std::strerror(EEXIST)), TEXT_WEAPON},
    };
    // The calls from the first that takes a temporary name on, `count` of them.
    const auto calls_from = [](int first, int count) {
        return std::to_string(first) + ".." + std::to_string(first + count - 1);
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        if (!each.unnamed_files && RUNS_UNDER_EMULATOR) {
            continue;  // no seccomp filter can refuse unnamed files there
        }
        RunOptions options;
        options.without_unnamed_files = !each.unnamed_files;
        write_file("weapon", RAW_WEAPON);
        write_file("weapon.txt", older_target);
        const int first = first_call_with(each.call, each.mark, {"weapon"}, options);
        ASSERT_GT(first, 0);

        for (const int taken : {3, TEMPORARY_NAME_ATTEMPTS - 1}) {
            SCOPED_TRACE(std::to_string(taken) + " names taken");
            write_file("weapon", RAW_WEAPON);
            write_file("weapon.txt", older_target);
            EXPECT_EQ(run_with(each.call + ":error=EEXIST:when=" + calls_from(first, taken),
                               {"weapon"}, options),
                      BANNER + echo("weapon", "weapon.txt"));
            EXPECT_EQ(planted_faults(), static_cast<std::size_t>(taken));
            EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
            EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
        }

        // Standard input is a file the tool could write to: with no name to
        // be had, the tool must make no file at all, and never take one it
        // has open already for its new file.
        write_file("weapon", RAW_WEAPON);
        write_file("weapon.txt", older_target);
        const std::string key_press = "\n";
        const fs::path input = files().parent_path() / "input";
        std::ofstream(input, std::ios::binary) << key_press;
        const int input_fd = open(input.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(input_fd, 0);
        options.standard_input = input_fd;
        EXPECT_EQ(
            run_with(each.call + ":error=EEXIST:when=" + calls_from(first, TEMPORARY_NAME_ATTEMPTS),
                     {"weapon"}, options),
            BANNER + echo("weapon", "weapon.txt") + each.when_all_are_taken);
        close(input_fd);
        std::ifstream input_after(input, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(input_after), {}), key_press);
        EXPECT_EQ(planted_faults(), static_cast<std::size_t>(TEMPORARY_NAME_ATTEMPTS));
        EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
        EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
        EXPECT_EQ(read_file("weapon.txt"), each.target_when_all_are_taken);
        fs::remove(file("weapon.txt"));
    }
}

// Each file's folder and source are closed once it is done with: a run of
// many files, with room for only a few open files at a time, converts them
// all.
TEST_F(FileLayerEdgeTest, ManyFilesConvertWithRoomForAFewOpenFiles)
{
    constexpr int FILE_COUNT = 40;
    constexpr int OPEN_FILES_ALLOWED = 16;
    std::vector<std::string> arguments{
        "-c", "ulimit -n " + std::to_string(OPEN_FILES_ALLOWED) + " && exec \"$0\" \"$@\""};
    const std::vector<std::string> tool = under_emulator({built_tool()});
    arguments.insert(arguments.end(), tool.begin(), tool.end());
    std::string expected = BANNER;
    std::set<std::string> targets;
    for (int index = 0; index < FILE_COUNT; ++index) {
        const std::string name = "weapon" + std::to_string(index);
        write_file(name, RAW_WEAPON);
        arguments.push_back(name);
        expected += echo(name, name + ".txt");
        targets.insert(name + ".txt");
    }
    const ProgramRun run = run_program("/bin/sh", arguments, files().string());
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(names_in_files(), targets);
}

// A name of 251 bytes that only ever continue a UTF-8 character, and its
// ".txt": the temporary names for it, cut to fit a folder entry, still
// start with as much of the name as fits, so a leftover tells whose it is.
TEST_F(FileLayerEdgeTest, LongestNameThatIsNotUtf8HasRecognisableTemporaryNames)
{
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << NO_SECCOMP_UNDER_EMULATOR;
    }
    const std::string target(251, '\x80');
    const std::string source = target + ".txt";
    RunOptions options;
    options.without_unnamed_files = true;

    // Bytes that are no UTF-8 are C1 controls, each shown in octal.
    std::string shown_target = "\"";
    for (std::size_t byte = 0; byte < target.size(); ++byte) {
        shown_target += "\\200";
    }
    write_file(source, TEXT_WEAPON);
    EXPECT_EQ(run_with("", {source}, options),
              BANNER + echo(shown_target + ".txt\"", shown_target + "\""));
    EXPECT_EQ(names_in_files(), std::set<std::string>{target});
    EXPECT_EQ(read_file(target), RAW_WEAPON_AFTER_TRIP);

    // Killed as the complete new file is to take the target's place.
    fs::remove(file(target));
    write_file(source, TEXT_WEAPON);
    const ProgramRun killed = run_traced({"-o", trace(), "-e", "inject=renameat:signal=SIGKILL"},
                                         TOOL_PATH, {source}, files().string(), options);
    EXPECT_FALSE(killed.exited);
    std::set<std::string> names = names_in_files();
    EXPECT_EQ(names.erase(source), 1U);
    ASSERT_EQ(names.size(), 1U);
    const std::string leftover = *names.begin();
    EXPECT_TRUE(is_leftover_name(leftover));
    EXPECT_EQ(leftover.size(), 255U);
    EXPECT_EQ(leftover.substr(0, 248), "." + target.substr(0, 247));
    EXPECT_EQ(read_file(leftover), RAW_WEAPON_AFTER_TRIP);
}

// Only root may give a file away: the file that replaces a target takes
// over its owner and group, whoever they are.
TEST_F(FileLayerEdgeTest, TargetReplacedByRootKeepsItsOwnerAndGroup)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "Only root can give a file to another user.";
    }
    constexpr uid_t ANOTHER_USER = 1234;
    constexpr gid_t ANOTHER_GROUP = 4321;
    const struct {
        const char* what;
        uid_t owner;
        gid_t group;
    } owners[] = {
        {"another user's, in a group of its own", ANOTHER_USER, ANOTHER_GROUP},
        {"root's, in another group", 0, ANOTHER_GROUP},
    };
    for (const auto& each : owners) {
        SCOPED_TRACE(each.what);
        write_file("weapon", RAW_WEAPON);
        write_file("weapon.txt", "older target");
        ASSERT_EQ(chown(file("weapon.txt").c_str(), each.owner, each.group), 0);
        EXPECT_EQ(run_built_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt"));
        struct stat status {};
        ASSERT_EQ(stat(file("weapon.txt").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, each.owner);
        EXPECT_EQ(status.st_gid, each.group);
        EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
    }
}

// A user who may not give a file away keeps at least the older target's
// group, where the user belongs to it.
TEST_F(FileLayerEdgeTest, TargetReplacedByAMemberOfItsGroupKeepsTheGroup)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "Only root can run the tool as another user.";
    }
    constexpr gid_t SHARED_GROUP = 4321;
    const fs::path tool = files().parent_path() / "weapon-file-tool";
    fs::copy_file(built_tool(), tool);
    fs::permissions(files(), fs::perms::all);
    write_file("weapon", RAW_WEAPON);
    write_file("weapon.txt", "older target");
    ASSERT_EQ(chown(file("weapon.txt").c_str(), 0, SHARED_GROUP), 0);
    fs::permissions(file("weapon.txt"), fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write);
    const std::string user = std::to_string(UNPRIVILEGED_ID);
    std::vector<std::string> arguments{"--reuid=" + user, "--regid=" + user,
                                       "--groups=" + std::to_string(SHARED_GROUP)};
    const std::vector<std::string> command = under_emulator({tool.string(), "weapon"});
    arguments.insert(arguments.end(), command.begin(), command.end());
    const ProgramRun run = run_program("/usr/bin/setpriv", arguments, files().string());
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, BANNER + echo("weapon", "weapon.txt"));
    struct stat status {};
    ASSERT_EQ(stat(file("weapon.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, UNPRIVILEGED_ID);
    EXPECT_EQ(status.st_gid, SHARED_GROUP);
    EXPECT_EQ(status.st_mode & 0777U, 0660U);
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

// Another program saves its own file under the source's name just after
// the new target took its place, and yet another puts one there again in
// the instant the tool would have set that file aside and put it back (the
// put-back finds its name taken).  The tool sets aside only the file it
// read, so the other program's file stays under its name, and no file is
// stranded under a temporary one.
TEST_F(FileLayerEdgeTest, SourceSavedOverAtTheLastMomentStaysUnderItsName)
{
    write_file("weapon", RAW_WEAPON);
    write_file("saved", "Saved\\by\\another program");
    const StartedProgram started =
        start_program("/usr/bin/timeout",
                      traced_command({"-o" + trace(), "-e", "trace=fsync,renameat2", "-e",
                                      "inject=fsync:delay_exit=2000000:when=2", "-e",
                                      "inject=renameat2:error=EEXIST:when=2"},
                                     TOOL_PATH, {"weapon"}),
                      files().string());
    // The second sync is the folder's, once the new target is in its place.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(file("weapon.txt")) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fs::rename(file("saved"), file("weapon"));
    const ProgramRun run = finish_program(started);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, BANNER + echo("weapon", "weapon.txt") +
                              not_deleted(FailureCause::SourceNotDeleted, "weapon"));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
    EXPECT_EQ(read_file("weapon"), "Saved\\by\\another program");
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

}  // namespace
