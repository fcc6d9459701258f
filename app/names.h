// How a file name given as bytes reaches the file system, which differs
// between the platforms.
#ifndef WEAPON_APP_NAMES_H
#define WEAPON_APP_NAMES_H

#include <cstddef>
#include <filesystem>
#include <string>

// The name of the file that opening `path` reaches.  Windows drops the dots
// and spaces at the end of a name, so "w.txt." opens the file "w.txt";
// elsewhere every name is taken as it is.
std::string name_as_opened(const std::string& path);

// The file-system path that a file name given as bytes stands for.
std::filesystem::path path_from_bytes(const std::string& bytes);

// Where the name of a file begins in `path`, after the folders that lead
// to it: 0 for a name alone.
std::size_t name_start(const std::string& path);

#ifdef _WIN32
// The bytes, in the program's code page, of the wide string `wide`: the
// inverse of path_from_bytes, so that each names the file the other does.
std::string bytes_from_wide(const std::wstring& wide);
#endif

#endif
