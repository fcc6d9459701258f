// What differs between the platforms the tool runs on.  Everything else is
// one code path.
#ifndef WEAPON_APP_PLATFORM_H
#define WEAPON_APP_PLATFORM_H

#include <cstdio>
#include <filesystem>
#include <string>

// Asks the user to press a key and waits for one key press.  Standard output
// is flushed first, so every message is visible during the wait.
void pause_console();

// Makes a written file's content durable on the storage device.  The stream
// must already have been flushed.
bool sync_to_storage(std::FILE* file);

// The file-system path that a file name given as bytes stands for.
std::filesystem::path path_from_bytes(const std::string& bytes);

#endif
