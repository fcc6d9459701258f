#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "app/platform.h"
#include "app/temporary_names.h"

namespace {

// Read, write and execute for owner, group and others.  A converted file
// never becomes set-user-ID, set-group-ID or sticky.
constexpr mode_t PERMISSION_BITS = S_IRWXU | S_IRWXG | S_IRWXO;

constexpr char PAUSE_PROMPT[] = "Press any key to continue . . . ";

// The terminal settings to put back if a signal ends the program during the
// wait.  Only the signal handler and wait_for_key_in_terminal touch it; a
// signal handler can reach nothing but a global.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
struct termios saved_terminal;

constexpr int SIGNALS_THAT_END_THE_WAIT[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restore_terminal_and_die(int signal_number)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void read_one_byte()
{
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
}

// One key, without Enter and without echo.  Ctrl-C is read as a key like any
// other, so the settings are always restored here; a signal sent from
// elsewhere restores them in its handler.
void wait_for_key_in_terminal()
{
    if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) {
        read_one_byte();
        return;
    }
    struct sigaction restore {};
    restore.sa_handler = restore_terminal_and_die;
    sigemptyset(&restore.sa_mask);
    struct sigaction previous[std::size(SIGNALS_THAT_END_THE_WAIT)];
    for (std::size_t i = 0; i < std::size(SIGNALS_THAT_END_THE_WAIT); ++i) {
        sigaction(SIGNALS_THAT_END_THE_WAIT[i], &restore, &previous[i]);
    }

    struct termios single_key = saved_terminal;
    single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    single_key.c_cc[VMIN] = 1;
    single_key.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &single_key) == 0) {
        read_one_byte();
        // A key such as an arrow sends several bytes; the rest of them must
        // not reach the shell after the program ends.
        tcflush(STDIN_FILENO, TCIFLUSH);
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    } else {
        read_one_byte();
    }

    for (std::size_t i = 0; i < std::size(SIGNALS_THAT_END_THE_WAIT); ++i) {
        sigaction(SIGNALS_THAT_END_THE_WAIT[i], &previous[i], nullptr);
    }
}

// Opens `name` of the folder `folder` if it is a regular file, and gives
// its descriptor, or -1.  The type is judged from the open file, so no
// other file can take the name's place after the check.  Opening does not
// wait: a FIFO with no one at its other end would hold it for ever.
int open_regular_file(int folder, const std::string& name, int flags)
{
    const int fd = openat(folder, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    const int status_flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status_flags < 0 ||
        fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int descriptor_of(const Folder& folder)
{
    return static_cast<int>(folder.handle);
}

FileIdentity identity_from(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

FileStamp stamp_from(const struct stat& status)
{
    constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;
    return {static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * NANOSECONDS_PER_SECOND +
                status.st_mtim.tv_nsec};
}

// True if `name` of `folder` leads to the file `identity`, and, unless
// `stamp` is nullptr, that file still has that stamp.
bool leads_to(int folder, const std::string& name, const FileIdentity& identity,
              const FileStamp* stamp)
{
    struct stat status {};
    return fstatat(folder, name.c_str(), &status, 0) == 0 && identity_from(status) == identity &&
           (stamp == nullptr || stamp_from(status) == *stamp);
}

// Renames `from` to `to` in `folder`, unless `to` exists.  A file system
// that cannot rename so (some network ones) renames plainly: `to` is then
// a fresh temporary name, which no one else knows.
bool rename_without_replacing(int folder, const std::string& from, const std::string& to)
{
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    return errno == EINVAL && renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

// Deletes `name` of `folder` if it leads to the file `identity`, with the
// stamp `stamp` unless that is nullptr.  The file is first set aside under
// a name that no other program knows, so that the file checked is the file
// deleted; any other file found there goes back to its name.
bool delete_if_it_is(int folder, const std::string& name, const FileIdentity& identity,
                     const FileStamp* stamp)
{
    std::string aside;
    bool set_aside = false;
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS && !set_aside; ++attempt) {
        aside = temporary_name(name, unpredictable_number());
        set_aside = rename_without_replacing(folder, name, aside);
        if (!set_aside && errno != EEXIST) {
            return false;
        }
    }
    if (!set_aside) {
        return false;
    }
    if (leads_to(folder, aside, identity, stamp)) {
        return unlinkat(folder, aside.c_str(), 0) == 0;
    }
    // If even that fails, the file stays under the name it was set aside
    // to, and nothing is lost.
    static_cast<void>(rename_without_replacing(folder, aside, name));
    return false;
}

// The entry of the open file `fd` in /proc, through which it can be given
// a name without a privilege.
std::string entry_in_proc(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// True if the unnamed open file `fd` can be given a name later: its entry
// in /proc leads to it, which it does not where /proc is not mounted (a
// chroot, some sandboxes).
bool can_be_named_later(int fd)
{
    struct stat through_proc {};
    struct stat open_file {};
    return stat(entry_in_proc(fd).c_str(), &through_proc) == 0 && fstat(fd, &open_file) == 0 &&
           identity_from(through_proc) == identity_from(open_file);
}

// Creates a new regular file in `folder` with `mode` (less the umask), open
// for writing, and gives its descriptor, or -1.  Where the system allows,
// the file has no name until it is complete, so a killed run leaves nothing
// behind; elsewhere it gets a fresh temporary name for `name`, stored in
// `temporary`.
int create_file(int folder, const std::string& name, mode_t mode, std::string& temporary)
{
    const int unnamed = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (unnamed >= 0 && can_be_named_later(unnamed)) {
        return unnamed;
    }
    if (unnamed >= 0) {
        close(unnamed);
    }
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        const std::string candidate = temporary_name(name, unpredictable_number());
        const int fd = openat(folder, candidate.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporary = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Gives the unnamed open file `fd` a fresh temporary name for `name` in
// `folder`, stored in `temporary`.
bool give_a_name(int fd, int folder, const std::string& name, std::string& temporary)
{
    // Linking an open file by its descriptor alone needs a privilege; its
    // entry in /proc needs none.
    const std::string open_file = entry_in_proc(fd);
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        const std::string candidate = temporary_name(name, unpredictable_number());
        if (linkat(AT_FDCWD, open_file.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            temporary = candidate;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// A stream over `fd`, which it then owns; nullptr, with `fd` closed, if
// there is none.
std::FILE* stream_from(int fd, const char* mode)
{
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

}  // namespace

// A terminal takes the program's bytes as they are.
std::vector<std::string> arguments_of_run(int argc, char** argv)
{
    // The shell has expanded any wildcards already.
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.emplace_back(argv[index]);
    }
    return arguments;
}

void prepare_console() {}

void write_output(std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void pause_console()
{
    std::fputs(PAUSE_PROMPT, stdout);
    std::fflush(stdout);
    // Without a terminal (a script, a pipe, /dev/null) take at most one byte
    // and never wait past the end of the input.
    if (isatty(STDIN_FILENO) != 0) {
        wait_for_key_in_terminal();
    } else {
        read_one_byte();
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

bool sync_to_storage(std::FILE* file)
{
    return fsync(fileno(file)) == 0;
}

std::optional<FileStamp> stamp_of_open_file(std::FILE* file)
{
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        return std::nullopt;
    }
    return stamp_from(status);
}

std::optional<FileIdentity> identity_of_open_file(std::FILE* file)
{
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        return std::nullopt;
    }
    return identity_from(status);
}

std::string name_as_opened(const std::string& path)
{
    return path;
}

std::filesystem::path path_from_bytes(const std::string& bytes)
{
    return {bytes};
}

std::size_t name_start(const std::string& path)
{
    return path.find_last_of('/') + 1;
}

std::optional<Folder> open_folder(const std::string& path)
{
    // Opened for reading, not as a bare path, so that its entries can be
    // made durable.
    const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    return Folder{path, fd};
}

bool close_folder(const Folder& folder)
{
    return close(descriptor_of(folder)) == 0;
}

std::FILE* open_for_reading(const Folder& folder, const std::string& name)
{
    return stream_from(open_regular_file(descriptor_of(folder), name, O_RDONLY), "rb");
}

NewFile create_new_file(const Folder& folder, const std::string& target_name, std::FILE* source)
{
    NewFile file;
    file.target_name = target_name;
    // The bits come from the open file, not from its name, so no other file
    // can take its place in between.  A private weapon file stays private.
    struct stat source_status {};
    if (fstat(fileno(source), &source_status) != 0) {
        return file;
    }
    const int fd_of_folder = descriptor_of(folder);
    struct stat existing {};
    if (fstatat(fd_of_folder, target_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // Renaming over a file must not get round what protects it: only a
        // regular file that the user could write to is replaced.  A link is
        // replaced as if there were none; what it leads to stays as it is.
        if (!S_ISLNK(existing.st_mode)) {
            if (!S_ISREG(existing.st_mode) ||
                faccessat(fd_of_folder, target_name.c_str(), W_OK, AT_EACCESS) != 0) {
                return file;
            }
            file.mode = existing.st_mode & PERMISSION_BITS;
            file.owner = existing.st_uid;
            file.group = existing.st_gid;
        }
    } else if (errno != ENOENT) {
        return file;
    }
    const int fd =
        create_file(fd_of_folder, target_name, source_status.st_mode & PERMISSION_BITS, file.name);
    if (fd < 0) {
        return file;
    }
    struct stat created {};
    if (fstat(fd, &created) == 0) {
        file.identity = identity_from(created);
        file.stream = stream_from(fd, "wb");
    } else {
        close(fd);
    }
    // A file this run made and cannot write goes again at once.
    if (file.stream == nullptr && !file.name.empty()) {
        static_cast<void>(unlinkat(fd_of_folder, file.name.c_str(), 0));
    }
    return file;
}

bool move_into_place(const Folder& folder, NewFile& file)
{
    const int fd = fileno(file.stream);
    const int fd_of_folder = descriptor_of(folder);
    // The owner first, as a change of owner may clear mode bits.  Only a
    // privileged user may give a file away; anyone may give it one of
    // their own groups; otherwise it stays the user's, which is no loss.
    if (file.owner >= 0 &&
        fchown(fd, static_cast<uid_t>(file.owner), static_cast<gid_t>(file.group)) != 0) {
        static_cast<void>(fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(file.group)));
    }
    if (file.mode >= 0 && fchmod(fd, static_cast<mode_t>(file.mode)) != 0) {
        return false;
    }
    if (file.name.empty() && !give_a_name(fd, fd_of_folder, file.target_name, file.name)) {
        return false;
    }
    if (renameat(fd_of_folder, file.name.c_str(), fd_of_folder, file.target_name.c_str()) != 0) {
        return false;
    }
    file.name = file.target_name;
    return fsync(fd_of_folder) == 0;
}

bool still_holds(const Folder& folder, const std::string& name, std::FILE* file,
                 const FileStamp& stamp)
{
    const std::optional<FileIdentity> identity = identity_of_open_file(file);
    return identity.has_value() && leads_to(descriptor_of(folder), name, *identity, &stamp);
}

bool delete_opened_file(const Folder& folder, const std::string& name, std::FILE* file,
                        const FileStamp& stamp)
{
    const std::optional<FileIdentity> identity = identity_of_open_file(file);
    return identity.has_value() && delete_if_it_is(descriptor_of(folder), name, *identity, &stamp);
}

bool delete_if_same(const Folder& folder, const std::string& name, const FileIdentity& identity)
{
    return delete_if_it_is(descriptor_of(folder), name, identity, nullptr);
}
