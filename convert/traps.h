// The traps of the two forms: the places in a source file where its
// conversion will not come back as the modder means it, and the likely
// mistakes of a file edited by hand.  The console tool converts regardless;
// the checker and the page report them, in the same words.
//
// There are two sorts of check, kept apart:
//
// - The exact checks, traps_in(), find what will not come back byte for
//   byte.  A raw file is clean when a trip through the text form gives back
//   its bytes exactly.  A text file is clean when the raw file it makes
//   holds exactly the fields its lines say: the header line, then on each
//   line a key, " = " and a value, nothing else read as a separator and
//   nothing lost, so that the text also comes back from the raw file
//   unchanged.  traps_in() finds nothing exactly for clean files.
//
// - The likely mistakes, likely_mistakes_in(), find what converts and comes
//   back as it is but is most likely not what the modder meant: a byte
//   order mark, stray spaces around a key or a value, a file holding the
//   other form than its name says.  No model can prove them.
//
// A text file is read as key = value lines throughout, unless after a line
// that holds a backslash it is plainly in the layout the tool writes after
// a line break inside a raw value: one field per line.  A backslash there
// is that line break, which is harmless, and the finding is a note;
// anywhere else it is most likely a path written the Windows way.
#ifndef WEAPON_CONVERT_TRAPS_H
#define WEAPON_CONVERT_TRAPS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/naming.h"

enum class TrapKind {
    // Exact checks.  Text form, among the key = value lines:
    NoPairSeparator,     // a line without " = ", such as "clip_size=30": its
                         // one field shifts every later key into a value
    EmptyLine,           // an empty line, which is one empty field
    DanglingEquals,      // a line ending in " =" without " = ", a value lost to
                         // trimmed spaces ("sound_empty ="), or a key ending in
                         // " =", which reads two ways ("key = = value")
    PairSeparatorTwice,  // a line (or, after the key = value lines, a
                         // field) holding " = " once too often: it splits
    // Text form, anywhere:
    HeaderHoldsPairSeparator,  // the header holding " = ", which splits it
    Backslash,                 // a backslash among key = value lines: a
                               // line feed inside the raw field
    LineBreakInValue,          // a backslash in the tool's own layout, the
                               // line break of a raw value (a note)
    FinalLineBreak,            // a line break at the end, which makes an empty last field
    // Raw form:
    PairSeparatorInField,  // a field holding " = ", which comes back split
    KeyEndsWithEquals,     // a key ending in " =" before its value: the text
                           // line "key = = value" comes back split elsewhere
    BareLineFeed,          // a line feed without a CR before it: it comes back
                           // as CR LF (a note)
    // Both forms:
    AfterEndMarker,  // a 0x1A byte: it and everything after it is never read

    // Likely mistakes.  Both forms:
    ByteOrderMark,  // the bytes EF BB BF that begin a file saved by some
                    // editors as "UTF-8 with BOM": part of the header
    // Text form, on the header and the key = value lines:
    SpaceAtLineStart,      // a space or tab before the key or the header
    SpaceAroundSeparator,  // more than one space, or a tab, beside " = "
    SpaceAtLineEnd,        // a space or tab after the value or the header;
                           // "key = " (an empty value) is right
    // The form against the name:
    RawFormInTextName,  // a file named ".txt" that holds the raw form
    TextFormInRawName,  // a file not named ".txt" that holds the text form
};

enum class Severity { Warning, Note };

struct Trap {
    TrapKind kind{};
    // The line of the source file, from 1, as an editor numbers it: each
    // line feed ends a line, and the lines after a 0x1A count too.
    std::size_t line = 0;
    // The field of the raw file it concerns, from 0 (the header), then key,
    // value, key, value ...: for a text file, the raw file it converts to.
    std::size_t field = 0;
    // Where in the source the trap lies, as a byte offset on its line.
    std::size_t at = 0;
};

// The exact traps of `source`, the bytes of a file in the form that
// `direction` converts from, in the order of their places in the file.
std::vector<Trap> traps_in(Direction direction, std::string_view source);

// The likely mistakes of `source`, in the order of their places.
std::vector<Trap> likely_mistakes_in(Direction direction, std::string_view source);

// Both, in the order of their lines: what the checker and the page report.
std::vector<Trap> findings_in(Direction direction, std::string_view source);

// A harmless difference is a note; everything else, a warning.
Severity severity_of(TrapKind kind);

// "warning" or "note", as compilers say it.
std::string_view severity_name(Severity severity);

// A short name of the kind, in lower case with underscores.
std::string_view name_of(TrapKind kind);

// What is wrong and what to do, in one sentence without a full stop.
std::string_view sentence_of(TrapKind kind);

// The text of the trap's line, for a person to find it: without its line
// end, each control byte written as <tab> or <0xNN>, a byte order mark as
// <BOM>, and a long line cut down to the part around the trap, with "..."
// where it was cut.
std::string line_excerpt(std::string_view source, const Trap& trap);

#endif
