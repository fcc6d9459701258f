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
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include "app/platform.h"
#include "app/unpredictable_number.h"
#include "convert/naming.h"

namespace {

// Read, write and execute for owner, group and others.  A converted file
// never becomes set-user-ID, set-group-ID or sticky.
constexpr mode_t PERMISSION_BITS = S_IRWXU | S_IRWXG | S_IRWXO;

// Where the system keeps a file's access ACL: the permissions of named
// users and groups beyond the permission bits.
constexpr char ACCESS_ACL[] = "system.posix_acl_access";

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

// Set when the system breaks the tool's lease on the source it reads,
// which it does when another program opens the file for writing.  Only
// the signal handler and the lease's two functions below touch it; a
// signal handler can reach nothing but a global.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t lease_broken = 0;

extern "C" void note_broken_lease(int /*signal_number*/)
{
    lease_broken = 1;
}

// Asks for a read lease on the source open as `fd`.  The system grants one
// only while no other program has the file open for writing, and breaks it
// with SIGIO, which would otherwise end the tool, when one opens the file
// so later; that program then waits until the tool lets the file go.  A
// read or write that the signal interrupts starts again.
void take_read_lease(int fd)
{
    static const bool signal_noted = [] {
        struct sigaction note {};
        note.sa_handler = note_broken_lease;
        note.sa_flags = SA_RESTART;
        sigemptyset(&note.sa_mask);
        return sigaction(SIGIO, &note, nullptr) == 0;
    }();
    // Without its handler, the signal of a break would end the tool.
    if (!signal_noted) {
        return;
    }
    lease_broken = 0;
    static_cast<void>(fcntl(fd, F_SETLEASE, F_RDLCK));
}

// False if another program has the source open as `fd` open for writing,
// or opened it so while the tool held its lease.  Where the system grants
// no lease at all (a file system without them, another user's file),
// nothing tells, and it counts as unwritten.
bool no_one_else_writes(int fd)
{
    // A break's signal is handled by the time this call returns.
    const int lease = fcntl(fd, F_GETLEASE);
    if (lease_broken != 0) {
        return false;
    }
    // A source that had a writer when it was opened gets its lease now,
    // unless it still has one.
    return lease == F_RDLCK || fcntl(fd, F_SETLEASE, F_RDLCK) == 0 || errno != EAGAIN;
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
// stamp `stamp` unless that is nullptr, and, for a source open as
// `open_source` (else -1), no other program writes to it.  The file is
// first set aside under a name that no other program knows, so that the
// file checked is the file deleted; any other file found there goes back
// to its name.
bool delete_if_it_is(int folder, const std::string& name, const FileIdentity& identity,
                     const FileStamp* stamp, int open_source)
{
    // Another program's file is not even set aside: should yet another
    // file take the name meanwhile, it could not go back to its name.
    if (!leads_to(folder, name, identity, stamp)) {
        return false;
    }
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
    if (leads_to(folder, aside, identity, stamp) &&
        (open_source < 0 || no_one_else_writes(open_source)) &&
        unlinkat(folder, aside.c_str(), 0) == 0) {
        return true;
    }
    // Whatever kept it from going, the file goes back to its name.  If even
    // that fails, it stays under the name it was set aside to, and nothing
    // is lost.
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

// An older target's protection, which its replacement takes over.
struct Protection {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string access_acl;  // as the system stores it; empty if there is none
};

ssize_t read_access_acl(int fd, bool bare, char* buffer, std::size_t size)
{
    return bare ? getxattr(entry_in_proc(fd).c_str(), ACCESS_ACL, buffer, size)
                : fgetxattr(fd, ACCESS_ACL, buffer, size);
}

// The access ACL of the open file `fd`, opened as a bare path if `bare`:
// empty if it has none beyond its permission bits, or its file system
// keeps none; nullopt if it cannot be read.
std::optional<std::string> access_acl_of(int fd, bool bare)
{
    // The ACL may change between asking for its size and reading it.
    for (;;) {
        const ssize_t size = read_access_acl(fd, bare, nullptr, 0);
        if (size < 0) {
            return errno == ENODATA || errno == EOPNOTSUPP ? std::optional<std::string>("")
                                                           : std::nullopt;
        }
        std::string acl(static_cast<std::size_t>(size), '\0');
        const ssize_t read = read_access_acl(fd, bare, acl.data(), acl.size());
        if (read >= 0) {
            acl.resize(static_cast<std::size_t>(read));
            return acl;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
}

// The protection of the regular file `name` of `folder`, found there as
// `found`; nullopt if it cannot be read whole.
std::optional<Protection> protection_of(int folder, const std::string& name,
                                        const struct stat& found)
{
    // Read through the file itself, opened without waiting for anyone;
    // one the user may not read, as a bare path, through its entry in /proc.
    int fd =
        openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    const bool bare = fd < 0;
    if (bare) {
        fd = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat opened {};
    std::optional<std::string> acl;
    if (fstat(fd, &opened) == 0 && identity_from(opened) == identity_from(found)) {
        acl = access_acl_of(fd, bare);
    }
    close(fd);
    if (!acl.has_value()) {
        return std::nullopt;
    }
    return Protection{opened.st_mode & PERMISSION_BITS, opened.st_uid, opened.st_gid, *acl};
}

// Takes every permission off the owning group's entry of an access ACL as
// the system stores it: four bytes of version, then entries of eight, each
// a tag and permissions of two bytes, little-endian, and an id.
void deny_owning_group(std::string& acl)
{
    constexpr std::size_t VERSION_BYTES = 4;
    constexpr std::size_t ENTRY_BYTES = 8;
    constexpr char OWNING_GROUP_TAG = 0x04;
    for (std::size_t at = VERSION_BYTES; at + ENTRY_BYTES <= acl.size(); at += ENTRY_BYTES) {
        if (acl[at] == OWNING_GROUP_TAG && acl[at + 1] == 0) {
            acl[at + 2] = 0;
            acl[at + 3] = 0;
        }
    }
}

// Gives the new file `fd` the owner, group, permission bits and access
// ACL of the older target it is to replace, before a byte of it is
// written, so that one flush makes them durable with its content.  False
// if they cannot all be carried over.
bool take_over(int fd, Protection protection)
{
    // The owner first, as a change of owner may clear mode bits.  Only a
    // privileged user may give a file away; anyone may give it one of
    // their own groups; otherwise it stays the user's, which is no loss.
    const bool group_given = fchown(fd, protection.owner, protection.group) == 0 ||
                             fchown(fd, static_cast<uid_t>(-1), protection.group) == 0;
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return false;
    }
    // A group that cannot be kept (the user is not in it, or the folder
    // hands its own to new files) must not get what the older one had.
    if (!group_given || status.st_gid != protection.group) {
        protection.mode &= ~static_cast<mode_t>(S_IRWXG);
        deny_owning_group(protection.access_acl);
    }
    if (fchmod(fd, protection.mode) != 0) {
        return false;
    }
    // The ACL after the mode, which would rewrite its mask.  Where the older
    // target had none, the one the new file may have from its folder's
    // default goes, so that no one gains what they did not have.
    if (protection.access_acl.empty()) {
        return fremovexattr(fd, ACCESS_ACL) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
    }
    return fsetxattr(fd, ACCESS_ACL, protection.access_acl.data(), protection.access_acl.size(),
                     0) == 0;
}

// True if the user may replace the regular file `existing`, found as
// `name` in `folder`: renaming over it must not get round what protects
// it.  The user could write to it, and someone may: a file without a
// write bit is read-only, to root too, who could write it all the same.
// In a folder where only a file's owner may delete it (sticky, as /tmp
// is), the file is the user's, or the folder is.
bool may_replace(int folder, const std::string& name, const struct stat& existing)
{
    struct stat folder_status {};
    if (fstat(folder, &folder_status) != 0) {
        return false;
    }
    const uid_t user = geteuid();
    const bool kept_by_the_folder = (folder_status.st_mode & S_ISVTX) != 0 && user != 0 &&
                                    existing.st_uid != user && folder_status.st_uid != user;
    return (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && !kept_by_the_folder &&
           faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0;
}

// Makes the entries of `folder` durable, after the file `fd` took its name
// there.  A folder that could be opened only as a bare path (the user may
// enter it but not list it) cannot be flushed by itself: the file system
// that holds it, flushed whole, is the most that can be done there.
bool make_entries_durable(int folder, int fd)
{
    const int flags = fcntl(folder, F_GETFL);
    if (flags < 0) {
        return false;
    }
    return (flags & O_PATH) != 0 ? syncfs(fd) == 0 : fsync(folder) == 0;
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

bool console_is_own()
{
    return false;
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
    // made durable; one the user may enter but not list, only as a path.
    const char* const opened = path.empty() ? "." : path.c_str();
    int fd = open(opened, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        fd = open(opened, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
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
    const int fd = open_regular_file(descriptor_of(folder), name, O_RDONLY);
    if (fd >= 0) {
        take_read_lease(fd);
    }
    return stream_from(fd, "rb");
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
    std::optional<Protection> older_target;
    if (fstatat(fd_of_folder, target_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a regular file that the user may replace is replaced.  A link
        // is replaced as if there were none; what it leads to stays as it is.
        if (!S_ISLNK(existing.st_mode)) {
            if (!S_ISREG(existing.st_mode) || !may_replace(fd_of_folder, target_name, existing)) {
                return file;
            }
            older_target = protection_of(fd_of_folder, target_name, existing);
            if (!older_target.has_value()) {
                return file;
            }
        }
    } else if (errno != ENOENT) {
        return file;
    }
    // Never more open than it will end: in an older target's place, its
    // owner's bits alone until it has the older target's owner and group.
    const mode_t created_mode = older_target.has_value() ? older_target->mode & S_IRWXU
                                                         : source_status.st_mode & PERMISSION_BITS;
    const int fd = create_file(fd_of_folder, target_name, created_mode, file.name);
    if (fd < 0) {
        return file;
    }
    struct stat created {};
    if (fstat(fd, &created) == 0 && (!older_target.has_value() || take_over(fd, *older_target))) {
        file.identity = identity_from(created);
        file.stream = stream_from(fd, "wb");
    } else {
        close(fd);
    }
    // A file this run made and cannot write, or protect as the file it
    // replaces, goes again at once.
    if (file.stream == nullptr && !file.name.empty()) {
        static_cast<void>(unlinkat(fd_of_folder, file.name.c_str(), 0));
    }
    return file;
}

bool move_into_place(const Folder& folder, NewFile& file)
{
    const int fd = fileno(file.stream);
    const int fd_of_folder = descriptor_of(folder);
    // Where the target's name is free, a file without a name is linked
    // straight under it, so it never has a name of its own to be left
    // under.  Otherwise it first gets one, to be renamed over the target.
    if (file.name.empty() && linkat(AT_FDCWD, entry_in_proc(fd).c_str(), fd_of_folder,
                                    file.target_name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        file.name = file.target_name;
        return make_entries_durable(fd_of_folder, fd);
    }
    if (file.name.empty() && !give_a_name(fd, fd_of_folder, file.target_name, file.name)) {
        return false;
    }
    if (renameat(fd_of_folder, file.name.c_str(), fd_of_folder, file.target_name.c_str()) != 0) {
        return false;
    }
    file.name = file.target_name;
    return make_entries_durable(fd_of_folder, fd);
}

bool still_holds(const Folder& folder, const std::string& name, std::FILE* file,
                 const FileStamp& stamp)
{
    const std::optional<FileIdentity> identity = identity_of_open_file(file);
    return identity.has_value() && leads_to(descriptor_of(folder), name, *identity, &stamp) &&
           no_one_else_writes(fileno(file));
}

bool delete_opened_file(const Folder& folder, const std::string& name, std::FILE* file,
                        const FileStamp& stamp)
{
    const std::optional<FileIdentity> identity = identity_of_open_file(file);
    return identity.has_value() &&
           delete_if_it_is(descriptor_of(folder), name, *identity, &stamp, fileno(file));
}

bool delete_if_same(const Folder& folder, const std::string& name, const FileIdentity& identity)
{
    return delete_if_it_is(descriptor_of(folder), name, identity, nullptr, -1);
}
