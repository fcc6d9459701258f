// What differs between the platforms the tool runs on.  Everything else is
// one code path.
#ifndef WEAPON_APP_PLATFORM_H
#define WEAPON_APP_PLATFORM_H

#include <cstdio>
#include <filesystem>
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

// The file-system path that a file name given as bytes stands for.
std::filesystem::path path_from_bytes(const std::string& bytes);

// The file functions of the C run-time library, for file names given as
// bytes; each returns nullptr or false on failure.  Windows needs its wide
// functions to reach a name in any script or a path beyond 260 characters.
std::FILE* open_for_reading(const std::string& path);

// Opens `path` for binary writing, emptying the file if it exists.  A file
// it creates gets the permission bits of the open file `model`, less the
// process's file-creation mask, where the platform has such bits; an
// existing file keeps its own.
std::FILE* open_for_writing(const std::string& path, std::FILE* model);

bool remove_file(const std::string& path);

#endif
