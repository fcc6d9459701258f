/*
 * Runs work in forked children and measures what it costs. Both timing functions fork through
 * fork_timed, which notes the start, and end in wait_for, which reaps the child and builds the
 * Sample. A child reports failure through its exit status alone, and the parent turns that into
 * the end of the benchmark.
 */
#include "bench/timing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "bench/files.h"

namespace bench {
namespace {

// The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s is 1 - 0.8 = 0.2.
double seconds_between(const timespec& start, const timespec& end)
{
    return static_cast<double>(end.tv_sec - start.tv_sec) +
           static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

double seconds_of(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

Sample wait_for(pid_t child, const timespec& start, const std::string& name)
{
    int status = 0;
    // wait4 fills this in for the one child waited for, not for all children so far. Linux gives
    // ru_maxrss in KiB, hence the division by 1024.
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        // A signal can interrupt the wait while the child still runs, so that case waits again.
        if (errno != EINTR) {
            fail_with_errno("cannot wait for " + name);
        }
    }
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    // A child killed by a signal has no exit status and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(name + " failed");
    }
    // The C library declares ru_maxrss inside a union.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access)
    const double peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return {seconds_between(start, end), seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime),
            peak_mib};
}

// Notes the time and forks a child, whose time and resources wait_for
// then measures from that moment.
pid_t fork_timed(timespec& start)
{
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) {
        fail_with_errno("cannot fork");
    }
    return child;
}

// Replaces the contents of `bytes` with the rest of the file. A count below the chunk size is
// taken for the end, so a file of exactly 16384 bytes needs a second pass that adds nothing.
bool read_whole(int fd, std::string& bytes)
{
    char chunk[16384];
    bytes.clear();
    for (;;) {
        const ssize_t count = read_fully(fd, chunk, sizeof chunk);
        if (count < 0) {
            return false;
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
        if (static_cast<std::size_t>(count) < sizeof chunk) {
            return true;
        }
    }
}

// The source is deleted last, once the target is written, flushed and closed, so a failure before
// that leaves the source in place.
bool copy_flush_and_delete(const std::string& source, const std::string& target, std::string& bytes)
{
    const int source_fd = open(source.c_str(), O_RDONLY);
    if (source_fd < 0) {
        return false;
    }
    const bool read_ok = read_whole(source_fd, bytes);
    if (close(source_fd) != 0 || !read_ok) {
        return false;
    }
    const int target_fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (target_fd < 0) {
        return false;
    }
    const bool written = write_whole(target_fd, bytes) && fsync(target_fd) == 0;
    // close comes first in the chain so that the descriptor is released even when the write
    // failed.
    return close(target_fd) == 0 && written && unlink(source.c_str()) == 0;
}

}  // namespace

Sample time_program(const std::vector<std::string>& arguments, bool quiet)
{
    // Built before the fork, so its cost stays out of the timing. The pointers refer to the
    // strings in `arguments`, which must outlive their use.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): execvp does not change them
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    timespec start{};
    const pid_t child = fork_timed(start);
    if (child == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(null_fd, STDOUT_FILENO) < 0 ||
            (quiet && dup2(null_fd, STDERR_FILENO) < 0)) {
            // _exit, unlike exit, does not flush the output buffers copied from the parent, whose
            // text could otherwise appear twice.
            _exit(127);
        }
        // Returns only if the program could not be started; 127 then makes wait_for report a
        // failure.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return wait_for(child, start, arguments[0]);
}

Sample time_copy_loop(const std::vector<std::string>& names)
{
    timespec start{};
    const pid_t child = fork_timed(start);
    if (child == 0) {
        // One buffer serves all the files, and is created in the child, so the parent's memory
        // does not grow.
        std::string bytes;
        for (const std::string& name : names) {
            if (!copy_flush_and_delete(name, name + ".txt", bytes)) {
                _exit(1);
            }
        }
        _exit(0);
    }
    return wait_for(child, start, "the copy loop");
}

// Gives 0 if the status file cannot be opened or has no RssAnon line.
double own_resident_mib()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        long value = 0;
        // Other lines do not match and are skipped. The kernel states the value in KiB: 2048 gives
        // 2 MiB.
        if (std::sscanf(line, "RssAnon: %ld", &value) == 1) {
            kib = static_cast<double>(value);
        }
    }
    std::fclose(status);
    return kib / 1024;
}

}  // namespace bench
