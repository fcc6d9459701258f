// The file layer: every open, flush, rename, close and delete the driver
// makes on a weapon file, its folder and its target.
//
// A conversion replaces one file by another without ever losing either.
// The driver calls the steps in this order, stopping at the first that
// fails:
//
//   1. open_folder      the source's folder, held open for the whole file
//   2. open_source      the source, a regular file, for reading
//   3. stamp_of         its size and last write, to tell a change later
//   4. create_new_file  a new file beside the target, to write the other
//                       form into; the target itself is not touched yet
//   5. (the conversion writes the new file)
//   6. flush_to_disk    the new file's content made durable
//   7. source_unchanged the source still under its name, as it was read
//   8. put_in_place     the complete new file renamed over the target,
//                       durably: the one step that changes the target
//   9. close_file       the new file
//  10. delete_source    the source, only if it is still the file read
//  11. close_file, close_folder
//
// On a failure before step 8, delete_new_file takes the new file away
// again: the source, and an older target, stay exactly as they were.
//
// What the new file is, at each moment, is its NewFile::State.  On Linux it
// is made without a name where the system allows (O_TMPFILE), so that a
// killed run leaves nothing; elsewhere, and on Windows, it is made under a
// temporary name of the leftover form (convert/naming.h), hidden, which a
// killed run may leave behind and the tool never converts.
//
// The new file carries over what protects the file it replaces: on Linux
// its mode, owner, group and access ACL, given before a byte is written; a
// group the user cannot give takes the group's permissions off, and an ACL
// that cannot be carried over refuses the target.  With no older target it
// gets the source's permission bits, less the umask, as cp gives them.  On
// Windows it is an ordinary file, as any new file there.
//
// A target name that holds what may not be replaced is refused before
// anything is written: a folder, a device, a FIFO or socket, a read-only
// file, a file another program holds open (Windows), or on Linux another
// user's file in a folder where only owners may delete (sticky, as /tmp).
// A symbolic link at the target name is replaced, never followed.
//
// Every step goes through the open folder, so that a folder renamed, or
// swapped for a link, while the tool works changes nothing it does.  On
// Windows, where a scanner or an indexer may hold a file for a moment
// without sharing it, or open the older target just before the rename,
// opening the folder or a file, the rename and marking the source for
// deletion wait such a hold out for about a second.
//
// Each step reports failure in its result, and why in its Failure, and
// never throws.  Its twin that fails on purpose, for the tests, is
// tests/files_with_faults.cc.
#ifndef WEAPON_APP_FILES_H
#define WEAPON_APP_FILES_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>

#include "convert/failures.h"

// What changes whenever a file is written: its size and the time of its
// last write, in the finest unit the platform keeps.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
};

// Which file a file is, whatever its name: its device and its number there.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
};

// A stamp, and an identity, are each a pair of numbers, equal when both
// numbers are.  The fields are bound by position, so a field added to
// either does not compile here until it is compared too.
template <typename Pair, typename = std::enable_if_t<std::is_same_v<Pair, FileStamp> ||
                                                     std::is_same_v<Pair, FileIdentity>>>
bool operator==(const Pair& a, const Pair& b)
{
    const auto& [a1, a2] = a;
    const auto& [b1, b2] = b;
    return a1 == b1 && a2 == b2;
}

// Why a step failed: the cause, and the system's number for the error of
// the call that failed (errno on Linux, GetLastError on Windows), or 0
// where no call failed or the cause says it all.
struct Failure {
    FailureCause cause = FailureCause::None;
    std::uint32_t error = 0;
};

// The folder a weapon file lies in, opened once.
struct Folder {
#ifdef _WIN32
    using Handle = void*;  // a HANDLE
#else
    using Handle = int;  // a descriptor
#endif
    std::string path;  // as given, up to its last separator; empty for the current folder
    Handle handle{};
};

// The other form, written as a new file beside its source and put in the
// target's place only once it is complete.
struct NewFile {
    enum class State {
        None,     // no file was made: the target was refused, or making it failed
        Unnamed,  // made without a name (Linux): its close takes it away
        Named,    // under `name`, a temporary name of the leftover form
        InPlace,  // under the target's name, complete and durable
    };
    State state = State::None;
    std::FILE* stream = nullptr;  // open for binary writing, unless None
    std::string target_name;      // the name it takes in its folder once complete
    std::string name;             // its name in the folder while Named
    FileIdentity identity;
};

// Every function of the layer belongs in this namespace: the twin's build
// renames it in the real layer, so that a function the twin lacks fails to
// link instead of escaping its faults.
namespace file_layer {

// Opens the folder at `path` ("" for the current folder).
std::optional<Folder> open_folder(const std::string& path, Failure& failure);

bool close_folder(const Folder& folder);

// Opens the regular file `name` of `folder` for binary reading.  Only a
// regular file is accepted, judged from the opened file; the open never
// blocks (a FIFO with no one at its other end) and refuses anything else
// before a byte is read.  On Linux the tool takes a read lease on it, which
// tells whether another program opens it for writing meanwhile; on Windows
// no one else may write, rename or delete it while it is open, and the
// tool deletes it through this very handle.  nullptr if it cannot be
// opened or is no regular file.
std::FILE* open_source(const Folder& folder, const std::string& name, Failure& failure);

// Opens the regular file `name` of `folder` for binary reading and nothing
// more, as open_source judges it, but without a lease and sharing it in
// full: what a program that only reads a file (the checker) opens, so that
// no other program notices it.
std::FILE* open_to_read(const Folder& folder, const std::string& name, Failure& failure);

// The stamp of an open file, read from the file itself, not from its name.
std::optional<FileStamp> stamp_of(std::FILE* file);

// A new, empty file in the system's folder for temporary files, open for
// binary reading and writing, which the system deletes as it closes: where
// the checker keeps what it can read only once (standard input).  nullptr
// if none can be made.
std::FILE* open_scratch_file();

// Makes the new file for the target `target_name` of `folder`, where the
// source open as `source` is converted, as the contract above says; the
// file now at the target name stays as it is.  State None if the target is
// refused or no file can be made.  The target may be the source itself,
// read through open_to_read, to be replaced by a mended copy (the checker's
// --fix): on Windows that reading is let be, and must end before
// put_in_place.
NewFile create_new_file(const Folder& folder, const std::string& target_name, std::FILE* source,
                        Failure& failure);

// Writes out what the stream still buffers and makes the file's content
// durable, so that it survives a power cut.
bool flush_to_disk(std::FILE* file, Failure& failure);

// True if `name` of `folder` still leads to the open `source`, with the
// stamp `when_opened`: no other program has written it, or put another
// file in its place.  On Linux, where the system grants the read lease,
// also false while another program has it open for writing, or once one
// opened it so while the tool read it.
bool source_unchanged(const Folder& folder, const std::string& name, std::FILE* source,
                      const FileStamp& when_opened, Failure& failure);

// Puts the complete, durable new file under the target's name in one step,
// replacing whatever was there, and makes that durable too: State InPlace.
// The file stays open.
bool put_in_place(const Folder& folder, NewFile& file, Failure& failure);

bool close_file(std::FILE* file);

// Takes the closed new file away after a failure, if it is still there
// under a name of its own.  True when nothing of it is left there: one
// without a name went with its close, and one in the target's place stays,
// being complete and durable, with the older target gone.
bool delete_new_file(const Folder& folder, const NewFile& file);

// Deletes the converted source, open as `source`, if its name `name` still
// leads to it, no one has written to it since `when_opened`, and no other
// program writes to it, as far as the platform can tell; otherwise leaves
// everything as it is, under its name.  A source reached through a
// symbolic link was read through it: only the link goes.
bool delete_source(const Folder& folder, const std::string& name, std::FILE* source,
                   const FileStamp& when_opened, Failure& failure);

// True when both paths name one and the same existing file, through a
// symbolic or a hard link.
bool same_file(const std::string& first, const std::string& second);

// True if `path` leads to an existing file of any kind.
bool exists(const std::string& path);

// The system's number for the error of the call that failed last, in this
// thread: for a read or a write that failed in the middle of a conversion.
std::uint32_t last_error();

// The system's own words for the error `error`, on one line, without a
// full stop at its end.
std::string system_text(std::uint32_t error);

}  // namespace file_layer

#endif
