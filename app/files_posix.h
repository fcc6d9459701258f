// The pieces of the Linux file layer that files_posix.cc shares with the
// files beside it: what protects a file, and the read lease on a source.
#ifndef WEAPON_APP_FILES_POSIX_H
#define WEAPON_APP_FILES_POSIX_H

#include <optional>
#include <string>

#include <sys/stat.h>

#include "app/files.h"

// Read, write and execute for owner, group and others.  A converted file
// never becomes set-user-ID, set-group-ID or sticky.
constexpr mode_t PERMISSION_BITS = S_IRWXU | S_IRWXG | S_IRWXO;

FileIdentity identity_from(const struct stat& status);

// The entry of the open file `fd` in /proc, through which it can be given
// a name, or its attributes read, without a privilege.
std::string entry_in_proc(int fd);

// An older target's protection, which its replacement takes over.
struct Protection {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string access_acl;  // as the system stores it; empty if there is none
};

// The protection of the regular file `name` of `folder`, found there as
// `found`; nullopt if it cannot be read whole.
std::optional<Protection> protection_of(int folder, const std::string& name,
                                        const struct stat& found);

// Gives the new file `fd` the owner, group, permission bits and access
// ACL of the older target it is to replace, before a byte of it is
// written, so that one flush makes them durable with its content.  False
// if they cannot all be carried over.
bool take_over(int fd, Protection protection);

// True if the user may replace the regular file `existing`, found as
// `name` in `folder`: renaming over it must not get round what protects
// it.  The user could write to it, and someone may: a file without a
// write bit is read-only, to root too, who could write it all the same.
// In a folder where only a file's owner may delete it (sticky, as /tmp
// is), the file is the user's, or the folder is.  Otherwise false, with
// why in `failure`.
bool may_replace(int folder, const std::string& name, const struct stat& existing,
                 Failure& failure);

// Asks for a read lease on the source open as `fd`.  The system grants one
// only while no other program has the file open for writing, and breaks it
// with SIGIO, which would otherwise end the tool, when one opens the file
// so later; that program then waits until the tool lets the file go.  A
// read or write that the signal interrupts starts again.
void take_read_lease(int fd);

// False if another program has the source open as `fd` open for writing,
// or opened it so while the tool held its lease.  Where the system grants
// no lease at all (a file system without them, another user's file),
// nothing tells, and it counts as unwritten.
bool no_one_else_writes(int fd);

#endif
