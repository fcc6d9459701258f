// What protects a file on Linux, which a replacement carries over: its
// permission bits, owner, group and access ACL.
#include <cerrno>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "app/files_posix.h"
#include "app/files_shared.h"

namespace {

// Where the system keeps a file's access ACL: the permissions of named
// users and groups beyond the permission bits.
constexpr char ACCESS_ACL[] = "system.posix_acl_access";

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

}  // namespace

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

bool may_replace(int folder, const std::string& name, const struct stat& existing, Failure& failure)
{
    struct stat folder_status {};
    if (fstat(folder, &folder_status) != 0) {
        return failed_for(FailureCause::NoNewFile, failure, errno);
    }
    const uid_t user = geteuid();
    if ((folder_status.st_mode & S_ISVTX) != 0 && user != 0 && existing.st_uid != user &&
        folder_status.st_uid != user) {
        return failed_for(FailureCause::TargetInStickyFolder, failure);
    }
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return failed_for(FailureCause::TargetReadOnly, failure);
    }
    return faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0 ||
           failed_for(FailureCause::TargetReadOnly, failure, errno);
}
