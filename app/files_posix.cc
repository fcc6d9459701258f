// The file layer on Linux and other POSIX systems.  Every step works
// relative to the open folder (openat, renameat, unlinkat), so that a path
// swapped by someone else between two steps cannot redirect the next one.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/files.h"
#include "app/files_posix.h"
#include "app/files_shared.h"
#include "app/unpredictable_number.h"
#include "convert/naming.h"

namespace {

// Opens the source `name` of the folder `folder` if it is a regular file,
// and gives its descriptor, or -1.  The type is judged from the open file,
// so no other file can take the name's place after the check.  Opening
// does not wait: a FIFO with no one at its other end would hold it for
// ever.
int open_regular_file(int folder, const std::string& name, Failure& failure)
{
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A socket is the one kind of file that does not open at all.
        if (errno == ENOENT || errno == ENXIO) {
            failed_for(errno == ENOENT ? FailureCause::SourceMissing : FailureCause::SourceNotAFile,
                       failure);
        } else {
            failed_for(FailureCause::SourceNotOpened, failure, errno);
        }
        return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) {
        failed_for(
            S_ISDIR(status.st_mode) ? FailureCause::SourceIsAFolder : FailureCause::SourceNotAFile,
            failure);
        close(fd);
        return -1;
    }
    const int status_flags = fcntl(fd, F_GETFL);
    if (!S_ISREG(status.st_mode) || status_flags < 0 ||
        fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        failed_for(FailureCause::SourceNotOpened, failure, errno);
        close(fd);
        return -1;
    }
    return fd;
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
// stamp `stamp` unless that is nullptr, and, for a source open as
// `open_source` (else -1), no other program writes to it.  The file is
// first set aside under a name that no other program knows, so that the
// file checked is the file deleted; any other file found there goes back
// to its name.
bool delete_if_it_is(int folder, const std::string& name, const FileIdentity& identity,
                     const FileStamp* stamp, int open_source, Failure& failure)
{
    // Another program's file is not even set aside: should yet another
    // file take the name meanwhile, it could not go back to its name.
    if (!leads_to(folder, name, identity, stamp)) {
        return failed_for(FailureCause::SourceNotDeleted, failure);
    }
    std::string aside;
    bool set_aside = false;
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS && !set_aside; ++attempt) {
        aside = temporary_name(name, unpredictable_number());
        set_aside = rename_without_replacing(folder, name, aside);
        if (!set_aside && errno != EEXIST) {
            return failed_for(FailureCause::SourceNotDeleted, failure, errno);
        }
    }
    if (!set_aside) {
        return failed_for(FailureCause::SourceNotDeleted, failure, EEXIST);
    }
    if (!leads_to(folder, aside, identity, stamp) ||
        (open_source >= 0 && !no_one_else_writes(open_source))) {
        failed_for(FailureCause::SourceNotDeleted, failure);
    } else if (unlinkat(folder, aside.c_str(), 0) != 0) {
        failed_for(FailureCause::SourceNotDeleted, failure, errno);
    } else {
        return true;
    }
    // Whatever kept it from going, the file goes back to its name.  If even
    // that fails, it stays under the name it was set aside to, and nothing
    // is lost.
    static_cast<void>(rename_without_replacing(folder, aside, name));
    return false;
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
        const int error = errno;
        close(fd);
        errno = error;
    }
    return unbuffered(file);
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

std::optional<FileIdentity> identity_of_open_file(std::FILE* file)
{
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        return std::nullopt;
    }
    return identity_from(status);
}

}  // namespace

FileIdentity identity_from(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::string entry_in_proc(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

namespace file_layer {

std::optional<Folder> open_folder(const std::string& path, Failure& failure)
{
    // Opened for reading, not as a bare path, so that its entries can be
    // made durable; one the user may enter but not list, only as a path.
    const char* const opened = path.empty() ? "." : path.c_str();
    int fd = open(opened, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        fd = open(opened, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        failed_for(errno == ENOENT ? FailureCause::SourceMissing : FailureCause::SourceNotOpened,
                   failure, errno == ENOENT ? 0 : errno);
        return std::nullopt;
    }
    return Folder{path, fd};
}

bool close_folder(const Folder& folder)
{
    return close(folder.handle) == 0;
}

std::FILE* open_source(const Folder& folder, const std::string& name, Failure& failure)
{
    std::FILE* file = open_to_read(folder, name, failure);
    if (file != nullptr) {
        take_read_lease(fileno(file));
    }
    return file;
}

std::FILE* open_to_read(const Folder& folder, const std::string& name, Failure& failure)
{
    const int fd = open_regular_file(folder.handle, name, failure);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = stream_from(fd, "rb");
    if (file == nullptr) {
        failed_for(FailureCause::SourceNotOpened, failure, errno);
    }
    return file;
}

std::FILE* open_scratch_file()
{
    return std::tmpfile();
}

std::optional<FileStamp> stamp_of(std::FILE* file)
{
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        return std::nullopt;
    }
    return stamp_from(status);
}

NewFile create_new_file(const Folder& folder, const std::string& target_name, std::FILE* source,
                        Failure& failure)
{
    NewFile file;
    file.target_name = target_name;
    // The bits come from the open file, not from its name, so no other file
    // can take its place in between.  A private weapon file stays private.
    struct stat source_status {};
    if (fstat(fileno(source), &source_status) != 0) {
        failed_for(FailureCause::SourceNotOpened, failure, errno);
        return file;
    }
    struct stat existing {};
    std::optional<Protection> older_target;
    if (fstatat(folder.handle, target_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a regular file that the user may replace is replaced.  A link
        // is replaced as if there were none; what it leads to stays as it is.
        if (!S_ISLNK(existing.st_mode)) {
            if (!S_ISREG(existing.st_mode)) {
                failed_for(FailureCause::TargetNotAFile, failure);
                return file;
            }
            if (!may_replace(folder.handle, target_name, existing, failure)) {
                return file;
            }
            older_target = protection_of(folder.handle, target_name, existing);
            if (!older_target.has_value()) {
                failed_for(FailureCause::TargetProtectionNotKept, failure, errno);
                return file;
            }
        }
    } else if (errno != ENOENT) {
        failed_for(FailureCause::NoNewFile, failure, errno);
        return file;
    }
    // Never more open than it will end: in an older target's place, its
    // owner's bits alone until it has the older target's owner and group.
    const mode_t created_mode = older_target.has_value() ? older_target->mode & S_IRWXU
                                                         : source_status.st_mode & PERMISSION_BITS;
    std::string temporary;
    const int fd = create_file(folder.handle, target_name, created_mode, temporary);
    if (fd < 0) {
        failed_for(FailureCause::NoNewFile, failure, errno);
        return file;
    }
    struct stat created {};
    if (fstat(fd, &created) != 0) {
        failed_for(FailureCause::NoNewFile, failure, errno);
        close(fd);
    } else if (older_target.has_value() && !take_over(fd, *older_target)) {
        failed_for(FailureCause::TargetProtectionNotKept, failure, errno);
        close(fd);
    } else if ((file.stream = stream_from(fd, "wb")) == nullptr) {
        failed_for(FailureCause::NoNewFile, failure, errno);
    }
    if (file.stream != nullptr) {
        file.state = temporary.empty() ? NewFile::State::Unnamed : NewFile::State::Named;
        file.name = temporary;
        file.identity = identity_from(created);
    } else if (!temporary.empty()) {
        // A file this run made and cannot write, or protect as the file it
        // replaces, goes again at once.
        static_cast<void>(unlinkat(folder.handle, temporary.c_str(), 0));
    }
    return file;
}

bool flush_to_disk(std::FILE* file, Failure& failure)
{
    return (std::fflush(file) == 0 && fsync(fileno(file)) == 0) ||
           failed_for(FailureCause::WriteFailed, failure, errno);
}

bool source_unchanged(const Folder& folder, const std::string& name, std::FILE* source,
                      const FileStamp& when_opened, Failure& failure)
{
    const std::optional<FileIdentity> identity = identity_of_open_file(source);
    return (identity.has_value() && leads_to(folder.handle, name, *identity, &when_opened) &&
            no_one_else_writes(fileno(source))) ||
           failed_for(FailureCause::SourceChanged, failure);
}

bool put_in_place(const Folder& folder, NewFile& file, Failure& failure)
{
    const int fd = fileno(file.stream);
    // Where the target's name is free, a file without a name is linked
    // straight under it, so it never has a name of its own to be left
    // under.  Otherwise it first gets one, to be renamed over the target.
    if (file.state == NewFile::State::Unnamed &&
        linkat(AT_FDCWD, entry_in_proc(fd).c_str(), folder.handle, file.target_name.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
        file.state = NewFile::State::InPlace;
        return make_entries_durable(folder.handle, fd) ||
               failed_for(FailureCause::TargetNotDurable, failure, errno);
    }
    if (file.state == NewFile::State::Unnamed) {
        if (!give_a_name(fd, folder.handle, file.target_name, file.name)) {
            return failed_for(FailureCause::TargetNotReplaced, failure, errno);
        }
        file.state = NewFile::State::Named;
    }
    if (renameat(folder.handle, file.name.c_str(), folder.handle, file.target_name.c_str()) != 0) {
        return failed_for(FailureCause::TargetNotReplaced, failure, errno);
    }
    file.state = NewFile::State::InPlace;
    file.name = file.target_name;
    return make_entries_durable(folder.handle, fd) ||
           failed_for(FailureCause::TargetNotDurable, failure, errno);
}

bool delete_new_file(const Folder& folder, const NewFile& file)
{
    // Nothing is told of this failure but the one before it.
    Failure unreported;
    return file.state != NewFile::State::Named ||
           delete_if_it_is(folder.handle, file.name, file.identity, nullptr, -1, unreported);
}

bool delete_source(const Folder& folder, const std::string& name, std::FILE* source,
                   const FileStamp& when_opened, Failure& failure)
{
    const std::optional<FileIdentity> identity = identity_of_open_file(source);
    if (!identity.has_value()) {
        return failed_for(FailureCause::SourceNotDeleted, failure, errno);
    }
    return delete_if_it_is(folder.handle, name, *identity, &when_opened, fileno(source), failure);
}

std::uint32_t last_error()
{
    return static_cast<std::uint32_t>(errno);
}

std::string system_text(std::uint32_t error)
{
    return std::strerror(static_cast<int>(error));
}

}  // namespace file_layer
