// The real program meeting real faults of a Linux system: a full file
// system, a source that cannot be read, and being killed in the middle of a
// file.  Whatever happens, the source must survive.
#include <sched.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's kill
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program_posix.h"

namespace {

const std::string RIFLE = "Rifle\\ammo\\12";

// Why `what` failed, from errno.
std::string failure(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Mounts a tmpfs of `bytes` over `folder`, in a mount namespace of this
// process's own, so that no one else sees it and it goes away with the
// process.  Returns why it could not, or an empty string.
std::string mount_small_file_system(const fs::path& folder, std::size_t bytes)
{
    if (unshare(CLONE_NEWNS) != 0) {
        return failure("a mount namespace of our own");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failure("keeping our mounts to ourselves");
    }
    const std::string size = "size=" + std::to_string(bytes);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) {
        return failure("mounting a tmpfs");
    }
    return "";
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

class RealFaultTest : public EndToEndTest {};

TEST_F(RealFaultTest, TargetOnAFullFileSystemKeepsTheSource)
{
    // A raw file that fits, and a text form of it that does not fit beside it.
    constexpr std::size_t FILE_SYSTEM_SIZE = std::size_t{256} * 1024;
    const std::string why_not = mount_small_file_system(files(), FILE_SYSTEM_SIZE);
    if (!why_not.empty()) {
        GTEST_SKIP() << "No small file system to fill (" << why_not
                     << "); a full device, through /dev/full, is tested instead.";
    }
    const Unmount unmount{files()};
    std::string raw = "WeaponData";
    while (raw.size() < FILE_SYSTEM_SIZE * 3 / 4) {
        raw += "\\key\\value";
    }
    write_file("weapon", raw);
    write_file("rifle", RIFLE);
    ASSERT_EQ(read_file("weapon"), raw);
    EXPECT_EQ(run_built_tool({"weapon", "rifle"}),
              BANNER + echo("weapon", "weapon.txt") + NOT_CONVERTED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "rifle"}));
    EXPECT_EQ(read_file("weapon"), raw);
}

TEST_F(RealFaultTest, SourceWhoseReadsFailKeepsTheSource)
{
    // The tool reads its own memory from address 0, where nothing is mapped:
    // the first read fails with an input/output error.
    fs::create_symlink("/proc/self/mem", files() / "memory");
    write_file("rifle", RIFLE);
    EXPECT_EQ(run_built_tool({"memory", "rifle"}),
              BANNER + echo("memory", "memory.txt") + NOT_CONVERTED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"memory", "rifle"}));
    EXPECT_EQ(fs::read_symlink(files() / "memory"), "/proc/self/mem");
    EXPECT_EQ(read_file("rifle"), RIFLE);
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

    // Kill it as soon as the target has grown, long before the end.
    const StartedProgram started = start_program(TOOL_PATH, {"weapon"}, files().string());
    const fs::path target = files() / "weapon.txt";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code error;
    while (fs::file_size(target, error) == 0 || error) {
        if (std::chrono::steady_clock::now() > give_up) {
            break;
        }
    }
    kill(started.pid, SIGKILL);
    const ProgramRun run = finish_program(started);
    if (run.exited) {
        GTEST_SKIP() << "The tool finished converting " << SOURCE_SIZE
                     << " bytes before it could be killed.";
    }

    EXPECT_EQ(run.output, BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(read_file("weapon"), raw);
    // What the tool had written so far stays under the target name.
    const std::string written = read_file("weapon.txt");
    EXPECT_LT(written.size(), raw.size());
    std::string text = raw.substr(0, written.size());
    std::replace(text.begin(), text.end(), '\n', '\\');
    EXPECT_EQ(written, text);
    std::cout << "Killed after " << written.size() << " of " << raw.size()
              << " bytes; the incomplete target stays.\n";
}

}  // namespace
