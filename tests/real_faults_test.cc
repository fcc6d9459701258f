// The real program meeting real faults of a Linux system: a full file
// system, a source that cannot be read, being killed in the middle of a
// file, a delete that fails as a disk fails, and the machine stopping
// after a source was deleted.  Whatever
// happens, the source must survive.  And what no fault shows at once: a
// source left open, which the system's view of the tool's open files shows.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's kill
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/open_files_linux.h"
#include "tests/run_program.h"
#include "tests/run_program_posix.h"

namespace {

const std::string RIFLE = "Rifle\\ammo\\12";

// Why `what` failed, from errno.
std::string failure(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Mounts a file system of `type`, with `options`, over `folder`, in a mount
// namespace of this process's own, so that no one else sees it and it goes
// away with the process.  Returns why it could not, or an empty string.
std::string mount_file_system(const fs::path& folder, const char* type, const std::string& options)
{
    if (unshare(CLONE_NEWNS) != 0) {
        return failure("a mount namespace of our own");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failure("keeping our mounts to ourselves");
    }
    if (mount(type, folder.c_str(), type, 0, options.c_str()) != 0) {
        return failure(std::string("mounting a ") + type);
    }
    return "";
}

// A tmpfs of `bytes`, to fill.
std::string mount_small_file_system(const fs::path& folder, std::size_t bytes)
{
    return mount_file_system(folder, "tmpfs", "size=" + std::to_string(bytes));
}

// Unmounts the folder again at the end of a test, so that it can be removed.
struct Unmount {
    fs::path folder;
    Unmount(const Unmount&) = delete;
    Unmount& operator=(const Unmount&) = delete;
    Unmount(Unmount&&) = delete;
    Unmount& operator=(Unmount&&) = delete;
    ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
};

class RealFaultTest : public EndToEndTest {
protected:
    void expect_killed_run_keeps_the_source(const std::string& raw, bool unnamed_files);
    std::string run_holding_nothing_at_the_pause(const std::vector<std::string>& arguments) const;
};

// The size of the largest file in `folder` that the process `pid` has open
// for writing, as far as the system's view of its open files shows.
std::uintmax_t largest_file_written(pid_t pid, const fs::path& folder)
{
    const fs::path open_files = "/proc/" + std::to_string(pid) + "/fd";
    const std::string inside = folder.string() + "/";
    std::uintmax_t largest = 0;
    std::error_code gone;
    for (const fs::directory_entry& open_file : fs::directory_iterator(open_files, gone)) {
        const std::string leads_to = fs::read_symlink(open_file.path(), gone).string();
        const std::string flags =
            open_files.parent_path().string() + "/fdinfo/" + open_file.path().filename().string();
        std::ifstream info(flags);
        std::string label;
        std::string octal;
        info >> label >> label >> label >> octal;  // "pos: N flags: OCTAL"
        const bool writing =
            !octal.empty() && (std::stoul(octal, nullptr, 8) & O_ACCMODE) != O_RDONLY;
        if (writing && leads_to.compare(0, inside.size(), inside) == 0) {
            const std::uintmax_t size = fs::file_size(open_file.path(), gone);
            largest = gone ? largest : std::max(largest, size);
        }
    }
    return largest;
}

// A small file system, and a raw file that fits in it, whose text form
// does not fit beside it.
constexpr std::size_t FILE_SYSTEM_SIZE = std::size_t{256} * 1024;
const WeaponForms WEAPON_TOO_LARGE_FOR_BOTH_FORMS = weapon_of_about(FILE_SYSTEM_SIZE * 3 / 4);

TEST_F(RealFaultTest, TargetOnAFullFileSystemKeepsTheSource)
{
    const std::string why_not = mount_small_file_system(files(), FILE_SYSTEM_SIZE);
    if (!why_not.empty()) {
        GTEST_SKIP() << "No small file system to fill (" << why_not
                     << "); a full device, through /dev/full, is tested instead.";
    }
    const Unmount unmount{files()};
    const std::string& raw = WEAPON_TOO_LARGE_FOR_BOTH_FORMS.raw;
    write_file("weapon", raw);
    write_file("rifle", RIFLE);
    ASSERT_EQ(read_file("weapon"), raw);
    EXPECT_EQ(run_built_tool({"weapon", "rifle"}),
              BANNER + echo("weapon", "weapon.txt") +
                  not_converted(FailureCause::WriteFailed, "weapon.txt", std::strerror(ENOSPC)));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "rifle"}));
    EXPECT_EQ(read_file("weapon"), raw);
}

// An older target stays as it was until the new one is complete: a full
// file system loses neither form.
TEST_F(RealFaultTest, FullFileSystemKeepsTheOlderTarget)
{
    const std::string why_not = mount_small_file_system(files(), FILE_SYSTEM_SIZE);
    if (!why_not.empty()) {
        GTEST_SKIP() << "No small file system to fill (" << why_not
                     << "); a planted fault of a write stands in for it.";
    }
    const Unmount unmount{files()};
    const std::string older_text = "WeaponData\r\nclip_size = 31";
    write_file("weapon", WEAPON_TOO_LARGE_FOR_BOTH_FORMS.raw);
    write_file("weapon.txt", older_text);
    EXPECT_EQ(run_built_tool({"weapon"}),
              BANNER + echo("weapon", "weapon.txt") +
                  not_converted(FailureCause::WriteFailed, "weapon.txt", std::strerror(ENOSPC)));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
    EXPECT_TRUE(read_file("weapon") == WEAPON_TOO_LARGE_FOR_BOTH_FORMS.raw);
    EXPECT_EQ(read_file("weapon.txt"), older_text);
}

// A file system that keeps no extended attributes, and so no ACLs (ramfs
// answers EOPNOTSUPP), has nothing to carry over beyond the permission
// bits: an older target there is replaced like any other.
TEST_F(RealFaultTest, OlderTargetIsReplacedWhereTheFileSystemKeepsNoAcls)
{
    const std::string why_not = mount_file_system(files(), "ramfs", "");
    if (!why_not.empty()) {
        GTEST_SKIP() << "No ramfs (" << why_not << ").";
    }
    const Unmount unmount{files()};
    write_file("weapon", RIFLE);
    write_file("weapon.txt", "WeaponData\r\nclip_size = 31");
    fs::permissions(file("weapon.txt"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(run_built_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), "Rifle\r\nammo = 12");
    EXPECT_EQ(fs::status(file("weapon.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// Mounts /proc again at the end of a test that took it away, for the tests
// after it in this process.
struct MountProc {
    MountProc() = default;
    MountProc(const MountProc&) = delete;
    MountProc& operator=(const MountProc&) = delete;
    MountProc(MountProc&&) = delete;
    MountProc& operator=(MountProc&&) = delete;
    ~MountProc() { mount("proc", "/proc", "proc", 0, nullptr); }
};

// Where /proc is not mounted (a chroot, some sandboxes), a file made
// without a name could not be given one at the end: the new file has a
// temporary name from the start, and the conversion succeeds all the same.
TEST_F(RealFaultTest, ConvertsWhereProcIsNotMounted)
{
    if (BUILT_WITH_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "AddressSanitizer cannot work without /proc.";
    }
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << failure("a mount namespace of our own");
    }
    if (umount2("/proc", MNT_DETACH) != 0) {
        GTEST_SKIP() << failure("unmounting /proc");
    }
    const MountProc mount_proc_again;
    write_file("weapon", RAW_WEAPON);
    write_file("weapon.txt", "old text");
    const ProgramRun run = run_program(TOOL_PATH, {"weapon"}, files().string());
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

TEST_F(RealFaultTest, SourceWhoseReadsFailKeepsTheSource)
{
    // The tool reads its own memory from address 0, where nothing is mapped:
    // the first read fails with an input/output error.
    fs::create_symlink("/proc/self/mem", files() / "memory");
    write_file("rifle", RIFLE);
    EXPECT_EQ(run_built_tool({"memory", "rifle"}),
              BANNER + echo("memory", "memory.txt") +
                  not_converted(FailureCause::ReadFailed, "memory", std::strerror(EIO)));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"memory", "rifle"}));
    EXPECT_EQ(fs::read_symlink(files() / "memory"), "/proc/self/mem");
    EXPECT_EQ(read_file("rifle"), RIFLE);
}

// Runs the tool on `raw` in "weapon" and kills it as soon as its new file
// has grown, long before the end.  The source stays whole; the new file goes
// with the run where it has no name yet, and otherwise stays, incomplete,
// under its temporary name and no other.
void RealFaultTest::expect_killed_run_keeps_the_source(const std::string& raw, bool unnamed_files)
{
    RunOptions options;
    options.without_unnamed_files = !unnamed_files;
    const StartedProgram started = start_program(TOOL_PATH, {"weapon"}, files().string(), options);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (largest_file_written(started.pid, files()) == 0 &&
           std::chrono::steady_clock::now() < give_up) {
    }
    kill(started.pid, SIGKILL);
    const std::uintmax_t written = largest_file_written(started.pid, files());
    const ProgramRun run = finish_program(started);
    if (run.exited) {
        GTEST_SKIP() << "The tool finished converting " << raw.size()
                     << " bytes before it could be killed.";
    }

    EXPECT_EQ(run.output, BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(read_file("weapon"), raw);
    std::set<std::string> names = names_in_files();
    if (!unnamed_files) {
        const std::string temporary = temporary_name_among(names, "weapon.txt");
        ASSERT_FALSE(temporary.empty()) << "no temporary file for weapon.txt";
        const std::string left = read_file(temporary);
        std::string text = raw.substr(0, left.size());
        std::replace(text.begin(), text.end(), '\n', '\\');
        EXPECT_LT(left.size(), raw.size());
        EXPECT_TRUE(left == text) << "the temporary file holds other bytes";
        fs::remove(file(temporary));
        names.erase(temporary);
    }
    EXPECT_EQ(names, std::set<std::string>{"weapon"});
    std::cout << "Killed after at least " << written << " of " << raw.size() << " bytes.\n";
}

TEST_F(RealFaultTest, KilledInTheMiddleOfAFileKeepsTheSource)
{
    // Lines without separators: the text form is the raw file with each line
    // feed written as a backslash, so any part of it is known.
    constexpr std::size_t SOURCE_SIZE = std::size_t{64} << 20;
    const std::string line = "fires in bursts of three, and reloads slowly\n";
    std::string raw;
    raw.reserve(SOURCE_SIZE + line.size());
    while (raw.size() < SOURCE_SIZE) {
        raw += line;
    }
    write_file("weapon", raw);

    for (const bool unnamed_files : {true, false}) {
        if (!unnamed_files && RUNS_UNDER_EMULATOR) {
            GTEST_SKIP() << "Ran with files that have no name only. " << NO_SECCOMP_UNDER_EMULATOR;
        }
        SCOPED_TRACE(unnamed_files ? "" : "without files that have no name");
        expect_killed_run_keeps_the_source(raw, unnamed_files);
    }
}

// Reads what the program prints until `wanted` has appeared or nothing
// comes for ten seconds; returns all that was read.
std::string read_output_until(const StartedProgram& started, const std::string& wanted)
{
    std::string seen;
    pollfd readable{started.output_fd, POLLIN, 0};
    while (seen.find(wanted) == std::string::npos && poll(&readable, 1, 10000) > 0) {
        char chunk[256];
        const ssize_t count = read(started.output_fd, chunk, sizeof chunk);
        if (count <= 0) {
            break;
        }
        seen.append(chunk, static_cast<std::size_t>(count));
    }
    return seen;
}

// What process `pid` holds open of `folder`: the folder itself as ".", and
// the names of the files in it as files_held_open gives them.
std::set<std::string> held_open_in(pid_t pid, const fs::path& folder)
{
    std::set<std::string> held = files_held_open(pid, folder);
    const std::set<std::string> of_its_parent = files_held_open(pid, folder.parent_path());
    if (of_its_parent.count(folder.filename().string()) != 0) {
        held.insert(".");
    }
    return held;
}

// Runs the tool on `arguments` until it waits at the pause, checks that it
// holds neither the folder nor any file of it there, presses a key, and
// returns all it printed.
std::string RealFaultTest::run_holding_nothing_at_the_pause(
    const std::vector<std::string>& arguments) const
{
    int key[2];
    if (pipe2(key, O_CLOEXEC) != 0) {
        ADD_FAILURE() << failure("a pipe for the key");
        return "";
    }
    RunOptions options;
    options.standard_input = key[0];
    options.seconds_allowed = 30;
    const StartedProgram tool = start_program(built_tool(), arguments, files().string(), options);
    close(key[0]);
    const std::string until_pause = read_output_until(tool, PAUSE.substr(0, PAUSE.size() - 1));

    EXPECT_EQ(held_open_in(tool.pid, files()), std::set<std::string>{});

    EXPECT_EQ(write(key[1], "x", 1), 1);
    close(key[1]);
    const ProgramRun run = finish_program(tool);
    EXPECT_TRUE(run.exited);
    return until_pause + run.output;
}

// A source is closed as soon as it is done with, whether it was converted
// or its target could not be opened: while the tool waits at the pause
// after both, it holds no file of the folder open.  (A source left open
// would also stop a run of many files at the limit on open files.)
TEST_F(RealFaultTest, EverySourceIsClosedOnceDoneWith)
{
    write_file("rifle", "Rifle\\ammo\\12");
    write_file("weapon", RAW_WEAPON);
    fs::create_directory(files() / "weapon.txt");
    EXPECT_EQ(run_holding_nothing_at_the_pause({"rifle", "weapon"}),
              BANNER + echo("rifle", "rifle.txt") + echo("weapon", "weapon.txt") +
                  not_deleted(FailureCause::TargetNotAFile, "weapon.txt"));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"rifle.txt", "weapon", "weapon.txt"}));
}

// Whatever stops a run, the tool lets go of the folder and of the source
// before it waits at the pause, so that the user may move, delete or
// convert them meanwhile.
TEST_F(RealFaultTest, NothingOfTheFolderIsHeldAtThePauseAfterAFailure)
{
    const struct {
        const char* what;
        std::string argument;
        std::string message;
    } failures[] = {
        {"no such source", "missing", not_deleted(FailureCause::SourceMissing, "missing")},
        {"a source that is a folder", "folder",
         not_deleted(FailureCause::SourceIsAFolder, "folder")},
        {"a source that is a FIFO", "fifo", not_deleted(FailureCause::SourceNotAFile, "fifo")},
        {"a target that is a folder", "weapon",
         not_deleted(FailureCause::TargetNotAFile, "weapon.txt")},
        {"a source whose reads fail", "memory",
         not_converted(FailureCause::ReadFailed, "memory", std::strerror(EIO))},
    };
    write_file("weapon", RAW_WEAPON);
    fs::create_directory(files() / "weapon.txt");
    fs::create_directory(files() / "folder");
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
    fs::create_symlink("/proc/self/mem", files() / "memory");
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        EXPECT_EQ(run_holding_nothing_at_the_pause({failure.argument}),
                  BANNER + echo(failure.argument, failure.argument + ".txt") + failure.message);
    }
    EXPECT_EQ(names_in_files(),
              (std::set<std::string>{"fifo", "folder", "memory", "weapon", "weapon.txt"}));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
}

// A temporary name, ".NAME.XXXXXX", with its random part as "*".
std::string without_random_part(const std::string& name)
{
    static const std::regex TEMPORARY(R"re(^(\..*\.)[A-Za-z0-9]{6}$)re");
    return std::regex_replace(name, TEMPORARY, "$1*");
}

// What a traced run did to the files of `folder`, in order, from the trace
// strace wrote: "synced NAME" for each fsync or fdatasync that succeeded
// ("a new file" for one with no name yet, "the folder" for the folder
// itself), and "linked NAME", "renamed NAME to NAME" and "deleted NAME" for
// each link, rename and deletion that succeeded.
std::vector<std::string> steps_on_files(const fs::path& trace, const fs::path& folder)
{
    static const std::regex SYNC(R"re(^f(?:data)?sync\(\d+<(.*)>(\(deleted\))?\)\s+= 0$)re");
    static const std::regex LINK(R"re(^linkat\(.*, \d+<[^>]*>, "(.*)", \w+\)\s+= 0$)re");
    static const std::regex RENAME(
        R"re(^renameat2?\(\d+<[^>]*>, "(.*)", \d+<[^>]*>, "(.*)"(?:, \w+)?\)\s+= 0$)re");
    static const std::regex DELETION(
        R"re(^unlink(?:at)?\((?:(?:AT_FDCWD|\d+)(?:<[^>]*>)?, )?"(.*)"(?:, 0)?\)\s+= 0$)re");
    std::vector<std::string> events;
    std::ifstream lines(trace);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, SYNC)) {
            const std::string synced = match[1].str();
            events.push_back(synced == folder.string() ? "synced the folder"
                             : match[2].matched        ? "synced a new file"
                                                : "synced " + fs::path(synced).filename().string());
        } else if (std::regex_match(line, match, LINK)) {
            events.push_back("linked " + without_random_part(match[1].str()));
        } else if (std::regex_match(line, match, RENAME)) {
            events.push_back("renamed " + without_random_part(match[1].str()) + " to " +
                             without_random_part(match[2].str()));
        } else if (std::regex_match(line, match, DELETION)) {
            events.push_back("deleted " + without_random_part(match[1].str()));
        }
    }
    return events;
}

// The steps that put the new file for `target` in its place and delete
// `source`, as steps_on_files gives them: linked straight under a free
// target name, or under a temporary one and renamed over an older target.
std::vector<std::string> steps_of_a_conversion(const std::string& source, const std::string& target,
                                               bool older_target)
{
    const std::string temporary = "." + target + ".*";
    const std::string aside = "." + source + ".*";
    std::vector<std::string> steps{"synced a new file"};
    if (older_target) {
        steps.insert(steps.end(),
                     {"linked " + temporary, "renamed " + temporary + " to " + target});
    } else {
        steps.push_back("linked " + target);
    }
    steps.insert(steps.end(),
                 {"synced the folder", "renamed " + source + " to " + aside, "deleted " + aside});
    return steps;
}

// Nothing on disk tells a file that reached the storage device from one
// still in the page cache, so the system calls tell instead: each target is
// synced, renamed into its place and that made durable before its source
// is deleted, for every file of the run.
TEST_F(RealFaultTest, EveryTargetIsOnTheDiskBeforeItsSourceIsDeleted)
{
    const std::string strace = "/usr/bin/strace";
    ASSERT_TRUE(fs::exists(strace)) << "strace is needed: tools/install-packages.sh test";
    write_file("rifle", RIFLE);
    write_file("pistol.txt", "Pistol\r\nammo = 6");
    write_file("grenade", "Grenade\\fuse\\3");
    write_file("grenade.txt", "older target");
    const fs::path trace = files().parent_path() / "trace";
    const ProgramRun run =
        run_traced({"-o", trace.string(), "-y", "-e",
                    "trace=fsync,fdatasync,link,linkat,rename,renameat,renameat2,unlink,unlinkat"},
                   TOOL_PATH, {"rifle", "pistol.txt", "grenade"}, files().string());
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, BANNER + echo("rifle", "rifle.txt") + echo("pistol.txt", "pistol") +
                              echo("grenade", "grenade.txt"));
    std::vector<std::string> expected;
    for (const auto& [source, target] : {std::pair<std::string, std::string>{"rifle", "rifle.txt"},
                                         {"pistol.txt", "pistol"},
                                         {"grenade", "grenade.txt"}}) {
        const std::vector<std::string> steps =
            steps_of_a_conversion(source, target, source == "grenade");
        expected.insert(expected.end(), steps.begin(), steps.end());
    }
    EXPECT_EQ(steps_on_files(trace, files()), expected);
}

// The very last step failing, as a disk fails (EIO): deleting the source
// once it is set aside under a temporary name.  The source goes back under
// its own name, beside its complete target, as a failed delete leaves it.
TEST_F(RealFaultTest, SourceThatCannotBeDeletedGoesBackUnderItsName)
{
    ASSERT_TRUE(fs::exists("/usr/bin/strace"))
        << "strace is needed: tools/install-packages.sh test";
    const std::string refused =
        BANNER + echo("weapon", "weapon.txt") +
        not_deleted(FailureCause::SourceNotDeleted, "weapon", std::strerror(EIO));
    for (const bool unnamed_files : {true, false}) {
        if (!unnamed_files && RUNS_UNDER_EMULATOR) {
            GTEST_SKIP() << "Ran with files that have no name only. " << NO_SECCOMP_UNDER_EMULATOR;
        }
        SCOPED_TRACE(unnamed_files ? "with files that have no name" : "without them");
        for (const std::string& name : names_in_files()) {
            fs::remove(file(name));
        }
        write_file("weapon", RAW_WEAPON);
        RunOptions options;
        options.without_unnamed_files = !unnamed_files;
        const ProgramRun run =
            run_traced({"-qq", "-o", (files().parent_path() / "trace").string(), "-e",
                        "trace=unlink,unlinkat", "-e", "inject=unlink,unlinkat:error=EIO"},
                       TOOL_PATH, {"weapon"}, files().string(), options);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.output, refused);
        EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
        EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
        EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
    }
}

}  // namespace
