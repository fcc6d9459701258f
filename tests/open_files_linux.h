// What a running program holds open and whether it is stopped, as Linux
// shows them under /proc, and whether a file system grants the read leases
// through which the tool tells a writer, for tests that act on the tool
// while it works.
#ifndef WEAPON_TESTS_OPEN_FILES_LINUX_H
#define WEAPON_TESTS_OPEN_FILES_LINUX_H

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's kill
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

// The names, within `folder`, of the files that process `pid` holds open.
// A file that no longer has a name shows as "NAME (deleted)", and one that
// never had one, made with O_TMPFILE, as "#INODE (deleted)".
inline std::set<std::string> files_held_open(pid_t pid, const std::filesystem::path& folder)
{
    std::set<std::string> names;
    const std::string prefix = folder.string() + "/";
    std::error_code gone;
    for (std::filesystem::directory_iterator open_file("/proc/" + std::to_string(pid) + "/fd",
                                                       gone);
         !gone && open_file != std::filesystem::directory_iterator(); open_file.increment(gone)) {
        std::error_code closed;
        const std::string path = std::filesystem::read_symlink(open_file->path(), closed).string();
        if (!closed && path.compare(0, prefix.size(), prefix) == 0) {
            names.insert(path.substr(prefix.size()));
        }
    }
    return names;
}

// Stops process `pid` once it holds open a file of `folder` for which
// `wanted(names)` is true, given the names files_held_open gives, and
// returns true if it still does once stopped: from then on nothing it holds
// changes until SIGCONT.  False, with the process running or ended, if that
// did not happen within ten seconds.
template <typename Wanted>
bool stop_when_holding(pid_t pid, const std::filesystem::path& folder, Wanted wanted)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!wanted(files_held_open(pid, folder))) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
    }
    if (kill(pid, SIGSTOP) != 0) {
        return false;
    }
    // The signal takes effect a moment later; the process's state shows when.
    const std::string status_path = "/proc/" + std::to_string(pid) + "/stat";
    for (;;) {
        std::ifstream status(status_path);
        std::string id;
        std::string name;
        char state = '?';
        // The name is in parentheses and the tool's holds no space.
        status >> id >> name >> state;
        if (!status || state == 'Z') {
            return false;
        }
        if (state == 'T') {
            break;
        }
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
    }
    if (wanted(files_held_open(pid, folder))) {
        return true;
    }
    kill(pid, SIGCONT);
    return false;
}

// True if the file system of `folder` grants read leases, which tell a
// reader that another program opens the file for writing.
inline bool grants_leases(const std::filesystem::path& folder)
{
    const std::filesystem::path probe = folder / "lease-probe";
    std::ofstream(probe) << "probe";
    const int fd = open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    const bool granted = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (fd >= 0) {
        close(fd);
    }
    std::filesystem::remove(probe);
    return granted;
}

#endif
