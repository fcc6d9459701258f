// The mends of a file's findings: for each finding whose kind has exactly
// one mend (its row of the trap table, trap_table.cc), the change of the
// file's bytes that makes it.  The checker's --fix and --diff, the language
// server's quick fixes and the page all take their mends from here.
//
// Only the content is mended: a byte order mark dropped, the spaces and
// tabs around a key and a value trimmed, " = " written around the one "="
// of a line that lacks it, an empty line (or one of spaces alone) and a
// comment line among the pairs dropped, and the file's final line break
// with the empty lines before it.  A file named for the other form is
// reported, never renamed.  Where a line can be read more than one way
// (" = " more than once, "=" more than once, nothing before its one "=",
// a line that would part elsewhere once mended), its findings are left
// for the modder.
#ifndef WEAPON_CONVERT_MENDS_H
#define WEAPON_CONVERT_MENDS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/naming.h"
#include "convert/traps.h"

// One change of the source: the bytes [begin, end), counted from the
// file's start, replaced by `replacement`.  It mends the findings of
// `kinds` on the line `line` (from 1, as Trap::line counts): the spaces of
// one line are mended together, so one change may mend several findings.
// A dropped line takes the line break before it with it, so that the
// change of the line before and that of the line after never overlap.
struct SourceEdit {
    std::size_t line = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string replacement;
    std::vector<TrapKind> kinds;
};

// The changes that mend the findings of `source`, read in the form that
// `direction` converts from, as findings_in() finds them: in the order of
// their places, none overlapping another.
std::vector<SourceEdit> mends_for(Direction direction, std::string_view source);

// `source` with `edits` made, which stand in the order of their places and
// do not overlap.
std::string with_edits(std::string_view source, const std::vector<SourceEdit>& edits);

// `source` with every mend made: the mends of its findings, then those of
// what they bring to light (a space before the header behind a byte order
// mark), until nothing is left to mend.  Mending the result changes nothing.
std::string mended(Direction direction, std::string_view source);

// The same, with the line of `source` (from 0) that each line of the
// result comes from: mends change lines and drop them, and never add one,
// so each line comes from one line, in the order of the source's.
struct MendedFile {
    std::string text;
    std::vector<std::size_t> line_origins;
};

MendedFile mended_file(Direction direction, std::string_view source);

#endif
