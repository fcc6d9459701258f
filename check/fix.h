// The checker's --fix and --diff: the mends of convert/mends.h made on
// weapon files in place, or shown as a unified diff.
#ifndef WEAPON_CHECK_FIX_H
#define WEAPON_CHECK_FIX_H

#include <string>
#include <vector>

// Mends each file that `paths` name in place, through the file layer: the
// mended file is written beside it, made durable and renamed over it,
// keeping its owner, group, mode and ACL, and only if the file has not
// changed meanwhile.  A file with nothing to mend is not written.  Writes
// "PATH: fixed" for each file mended, and why for each that could not be.
// Returns 2 when one could not be, else 0; a file that cannot be read is
// left to the check that follows, which reports what remains.
int fix_files(const std::vector<std::string>& paths);

// Writes the mends of each file that `paths` name as a unified diff, as
// "diff -u" writes one ("--- a/PATH", "+++ b/PATH", three lines of
// context), which "patch -p1" applies, and changes nothing.  Returns 0
// when nothing is to be mended, 1 when something is, 2 when a file cannot
// be read.
int diff_files(const std::vector<std::string>& paths);

#endif
