// What differs between the platforms the tool runs on.  Everything else is
// one code path.
#ifndef WEAPON_APP_PLATFORM_H
#define WEAPON_APP_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The file names the run was given.  On Windows, where no shell expands
// wildcards, the program expands `*` and `?` in an argument given without
// quotes itself, passing over hidden files as `dir` does; elsewhere they
// are the arguments as given.
std::vector<std::string> arguments_of_run(int argc, char** argv);

// Gets the console ready for the run: where it shows output in a code page
// of its own, file names in any script are shown as they are, and the
// console is put back as it was however the program ends.
void prepare_console();

// Writes bytes to standard output and flushes them, so that they are seen
// at once.
void write_output(std::string_view bytes);

// Asks the user to press a key and waits for one key press.  Standard output
// is flushed first, so every message is visible during the wait.
void pause_console();

// True when the program's console window is its own and closes as the
// program ends, as when files are dropped onto its icon in Explorer; false
// in a terminal, a script or a pipe, and on platforms where a program is
// never started that way.
bool console_is_own();

// What changes whenever a file is written: its size and the time of its
// last write, in the finest unit the platform keeps.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
};

// The stamp of an open file, read from the file itself, not from its name.
std::optional<FileStamp> stamp_of_open_file(std::FILE* file);

// The name of the file that opening `path` reaches.  Windows drops the dots
// and spaces at the end of a name, so "w.txt." opens the file "w.txt";
// elsewhere every name is taken as it is.
std::string name_as_opened(const std::string& path);

// The file-system path that a file name given as bytes stands for.
std::filesystem::path path_from_bytes(const std::string& bytes);

// Where the name of a file begins in `path`, after the folders that lead
// to it: 0 for a name alone.
std::size_t name_start(const std::string& path);

// The folder a weapon file lies in, opened once.  Every later step on the
// file and on its target goes through it, so that a folder renamed, or
// swapped for a link, while the tool works changes nothing it does.
struct Folder {
    std::string path;           // as given, up to its last separator; empty for the current folder
    std::intptr_t handle = -1;  // the open folder: a descriptor, or on Windows a HANDLE
};

// Opens the folder that `path` names ("" for the current one).
std::optional<Folder> open_folder(const std::string& path);

bool close_folder(const Folder& folder);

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

std::optional<FileIdentity> identity_of_open_file(std::FILE* file);

// Opens the file `name` of `folder` for binary reading.  Only a regular
// file is accepted, judged from the opened file; the open never blocks (a
// FIFO with no one at its other end) and refuses anything else, such as a
// directory, a device or a FIFO, before a byte is read.  On Windows no one
// else may write, rename or delete the file while it is open, and the tool
// may delete it through the open file; there, where another program may
// hold a file for a moment without sharing it, every open, rename and
// delete waits such a hold out for about a second.
std::FILE* open_for_reading(const Folder& folder, const std::string& name);

// The other form, written as a new file beside its source, under a name of
// its own, and put in the target's place only once it is complete.
struct NewFile {
    std::FILE* stream = nullptr;  // open for binary writing
    std::string target_name;      // the name it takes in its folder once complete
    std::string name;             // its name in the folder now; empty while it has none
    FileIdentity identity;
};

// Makes the new file for the target `target_name` of `folder`, where the
// source open as `source` is converted.  Nothing exists under the target
// name, or a regular file that the tool could write to, or a symbolic link,
// which is replaced and not followed; anything else, such as a folder, a
// device, a FIFO, a read-only file, one that another program holds, or on
// POSIX another user's file in a folder where only owners may delete (as
// /tmp), is refused, and no file is made (the stream is nullptr).  The new
// file gets the source's permission bits, less the umask, as cp gives
// them, or, before a byte is written, the mode, owner, group and access
// ACL of the file it replaces; a group it cannot keep gets no permissions,
// and an ACL it cannot carry over refuses the target.
NewFile create_new_file(const Folder& folder, const std::string& target_name, std::FILE* source);

// Makes a written file's content durable on the storage device.  The stream
// must already have been flushed.
bool sync_to_storage(std::FILE* file);

// Puts the complete, durable new file under the target's name in one
// step, replacing whatever was there, and makes that durable too.  The
// file stays open.
bool move_into_place(const Folder& folder, NewFile& file);

// True if `name` in `folder` still leads to the file open as `file`, with
// the stamp it had: no other program has written it, or put another file
// in its place.  On Linux, where the file system grants the tool a read
// lease, also false while another program has the file open for writing,
// or once one opened it so while the tool read it.
bool still_holds(const Folder& folder, const std::string& name, std::FILE* file,
                 const FileStamp& stamp);

// Deletes the source, open as `file`, from `folder` if its name still leads
// to that very file, unchanged since `stamp`, and no other program writes
// to it, as far as the platform can tell; otherwise leaves everything as
// it is, under its name.
bool delete_opened_file(const Folder& folder, const std::string& name, std::FILE* file,
                        const FileStamp& stamp);

// Deletes the closed file `name` of `folder` if that name still leads to
// the file `identity`; otherwise leaves everything as it is.
bool delete_if_same(const Folder& folder, const std::string& name, const FileIdentity& identity);

#endif
