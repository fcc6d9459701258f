// The traps of the two forms: the places in a source file where its
// conversion will not come back as the modder means it.  The console tool
// converts regardless; a page can warn before a field is lost.
//
// A raw file is clean when a trip through the text form gives back its
// bytes exactly.  A text file is clean when the raw file it makes holds
// exactly the fields its lines say: the header line, then on each line a
// key, " = " and a value, nothing else read as a separator and nothing
// lost, so that the text also comes back from the raw file unchanged.
// traps_in() finds nothing exactly for clean files.
#ifndef WEAPON_CONVERT_TRAPS_H
#define WEAPON_CONVERT_TRAPS_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "convert/naming.h"

enum class TrapKind {
    // Text form, among the key = value lines, that is, up to the first line
    // that holds a backslash (after it the fields of the raw file stand one
    // per line, as the tool writes them after a raw line feed):
    NoPairSeparator,  // a line without " = ", such as "clip_size=30": its
                      // one field shifts every later key into a value
    EmptyLine,        // an empty line, which is one empty field
    DanglingEquals,   // a line ending in " =" without " = ", a value lost to
                      // trimmed spaces ("sound_empty ="), or a key ending in
                      // " =", which reads two ways ("key = = value")
    // Text form, anywhere:
    Backslash,       // a backslash, which is a line feed inside the raw field
    FinalLineBreak,  // a line break at the end, which makes an empty last field
    // Raw form; and text form, where it is a line (the header, or a key =
    // value line) holding " = " more than once, which splits a field:
    PairSeparatorInField,  // a field holding " = ", which comes back split
    // Raw form:
    KeyEndsWithEquals,  // a key ending in " =" before its value: the text
                        // line "key = = value" comes back split elsewhere
    BareLineFeed,       // a line feed without a CR before it: it comes back
                        // as CR LF
    // Both forms:
    AfterEndMarker,  // a 0x1A byte: it and everything after it is never read
};

struct Trap {
    TrapKind kind;
    // The line of the source file, from 1, as an editor numbers it: each
    // line feed ends a line, and the lines after a 0x1A count too.
    std::size_t line;
    // The field of the raw file it concerns, from 0 (the header), then key,
    // value, key, value ...: for a text file, the raw file it converts to.
    std::size_t field;
};

// The traps of `source`, the bytes of a file in the form that `direction`
// converts from, in the order of their places in the file.
std::vector<Trap> traps_in(Direction direction, std::string_view source);

#endif
