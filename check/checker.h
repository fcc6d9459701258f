// The checker: reports the traps and likely mistakes of weapon files, in
// the form compilers use, and changes nothing.
#ifndef WEAPON_CHECK_CHECKER_H
#define WEAPON_CHECK_CHECKER_H

#include <string>
#include <vector>

#include "app/files.h"

// Checks each file that `arguments` name, in order, writing the report of
// each to standard output: one line "PATH:LINE: warning: SENTENCE: "LINE'S
// TEXT"" per finding ("note:" for a harmless one), in the order of their
// lines.  The name picks the form, as it does for the conversion tool.
// Returns the exit status: 0 when no file holds a warning, 1 when one does,
// 2 when a file cannot be read or none is named.  In a console window of
// its own, as when files are dropped onto its icon, it waits for a key
// before it ends.
int run_checker(const std::vector<std::string>& arguments);

// The line for a file at `path` that could not be read, and why, in the
// tool's words for the same cause.
std::string unreadable_line(const std::string& path, const Failure& failure);

#endif
