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

// Makes a written file's content durable on the storage device.  The stream
// must already have been flushed.
bool sync_to_storage(std::FILE* file);

// What changes whenever a file is written: its size and the time of its
// last write, in the finest unit the platform keeps.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
};

inline bool operator==(const FileStamp& first, const FileStamp& second)
{
    return first.size == second.size && first.modified == second.modified;
}

// The stamp of an open file, read from the file itself, not from its name.
std::optional<FileStamp> stamp_of_open_file(std::FILE* file);

// The name of the file that opening `path` reaches.  Windows drops the dots
// and spaces at the end of a name, so "w.txt." opens the file "w.txt";
// elsewhere every name is taken as it is.
std::string name_as_opened(const std::string& path);

// The file-system path that a file name given as bytes stands for.
std::filesystem::path path_from_bytes(const std::string& bytes);

// Opening and deleting files by names given as bytes; each returns nullptr
// or false on failure.  Windows needs its wide functions to reach a name in
// any script or a path beyond 260 characters.
//
// Both opens accept only a regular file, judged from the opened file, never
// block (a FIFO with no one at its other end), and refuse anything else,
// such as a directory, a device or a FIFO, before a byte is read or written.
// On Windows, where another program may hold a file for a moment without
// sharing it, the opens and the delete wait such a hold out for about a
// second.
std::FILE* open_for_reading(const std::string& path);

// Opens `path` for binary writing, emptying the file if it exists.  A file
// it creates gets the permission bits of the open file `model`, less the
// process's file-creation mask, where the platform has such bits; an
// existing file keeps its own.
std::FILE* open_for_writing(const std::string& path, std::FILE* model);

bool remove_file(const std::string& path);

#endif
