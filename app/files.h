// The driver's file layer: every open, close, flush, rename and delete it
// makes.
// Each call reports failure in its result and never throws.
// Its twin that fails on purpose, for the tests, is tests/files_with_faults.cc.
#ifndef WEAPON_APP_FILES_H
#define WEAPON_APP_FILES_H

#include <cstdio>
#include <optional>
#include <string>

#include "app/platform.h"

// Every function of the layer belongs in this namespace: the twin's build
// renames it in the real layer, so that a function the twin lacks fails to
// link instead of escaping its faults.
namespace file_layer {

// Opens the folder at `path`, which the driver's every later step on a
// weapon file and its target goes through ("" for the current folder).
std::optional<Folder> open_folder(const std::string& path);

bool close_folder(const Folder& folder);

// Opens the regular file `name` of `folder` for binary reading.  Returns
// nullptr if it cannot be opened or is anything else, such as a directory
// or a FIFO.
std::FILE* open_source(const Folder& folder, const std::string& name);

// Makes a new file in `folder` to write the target `name` into, leaving the
// file now at that name as it is.  Its stream is nullptr if the target name
// holds what may not be replaced, such as a directory, a device, a FIFO or
// a read-only file, or if no file can be made.  The new file gets the
// permission bits of the open `source`, less the umask, as cp gives them,
// or those, with the owner and group, of the file it is to replace.
NewFile open_target(const Folder& folder, const std::string& name, std::FILE* source);

// The size and last write of an open file, to tell whether another program
// wrote to it meanwhile.
std::optional<FileStamp> stamp_of(std::FILE* file);

// True when both paths name one and the same existing file, through a
// symbolic or a hard link.
bool same_file(const std::string& first, const std::string& second);

// True if `path` leads to an existing file of any kind.
bool exists(const std::string& path);

// Writes out what the stream still buffers and makes the file's content
// durable, so that it survives a power cut.
bool flush_to_disk(std::FILE* file);

// True if the name `name` of `folder` still leads to the open `source`, and
// no one has written to it since it had the stamp `when_opened`.
bool source_unchanged(const Folder& folder, const std::string& name, std::FILE* source,
                      const FileStamp& when_opened);

// Puts the complete new file in the target's place, replacing what was
// there, durably.
bool put_in_place(const Folder& folder, NewFile& file);

bool close_file(std::FILE* file);

// Removes the closed new file from wherever it lies now, if it is still
// there: under its own name, or in the target's place.
bool delete_new_file(const Folder& folder, const NewFile& file);

// Deletes the converted source, open as `source`, if its name `name` still
// leads to it and no one has written to it since `when_opened`.
bool delete_source(const Folder& folder, const std::string& name, std::FILE* source,
                   const FileStamp& when_opened);

}  // namespace file_layer

#endif
