// The driver's file layer: every open, close, flush and delete it makes.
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

// Opens a regular file for binary reading.  Returns nullptr if the path
// cannot be opened or names anything else, such as a directory or a FIFO.
std::FILE* open_source(const std::string& path);

// Opens a regular file for binary writing, creating it or emptying it.
// Returns nullptr if the path names anything else, such as a device or a
// FIFO, directly or through links; such a file is left as it was.  A file it
// creates gets the permission bits of the open `source`, less the umask, as
// cp gives them; a file that exists keeps its own mode, owner and group.
std::FILE* open_target(const std::string& path, std::FILE* source);

// The size and last write of an open file, to tell whether another program
// wrote to it meanwhile.
std::optional<FileStamp> stamp_of(std::FILE* file);

// The name of the regular file that `path` leads to: through a symbolic
// link, the file the link leads to; otherwise `path` itself.
std::string file_behind(const std::string& path);

// True when both paths name one and the same existing file, through a
// symbolic or a hard link.
bool same_file(const std::string& first, const std::string& second);

// Writes out what the stream still buffers and makes the file's content
// durable, so that it survives a power cut.
bool flush_to_disk(std::FILE* file);

bool close_file(std::FILE* file);

bool delete_file(const std::string& path);

}  // namespace file_layer

#endif
