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
// A text file is read as key = value lines throughout, unless it is exactly
// the layout the tool writes after a line break inside a raw value: the
// header holds no backslash, no " = " follows the first backslash, and the
// lines hold an odd number of fields (the header and whole pairs, each
// line one field more than the " = " the conversion takes on it), a line
// break at the end of the file left out, which is a finding of its own.
// That is what the tool writes for every raw file whose header is one line,
// whose fields hold no " = ", whose keys each have a value and which does
// not end in a backslash after a line break, and the raw form's checks warn
// of each of these, so that a text file the tool wrote from a raw file
// without a warning gets none either.  There the lines after the first backslash are fields one
// per line, the line of the backslash may hold a key alone before it, and
// the backslash is that line break, which is harmless: a note.  Anywhere
// else a backslash is most likely a path written the Windows way, and
// every line after it is still checked as a key = value line.  So a path
// before lines that could be the tool's layout, as on the last line, reads
// as the line break and gets the note only.
#ifndef WEAPON_CONVERT_TRAPS_H
#define WEAPON_CONVERT_TRAPS_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "convert/naming.h"

// What each kind is, its name, severity, sentence and mend stand in its row
// of the trap table (trap_table.cc).
enum class TrapKind {
    // Exact checks.  Text form, among the key = value lines:
    NoPairSeparator,
    EmptyLine,
    DanglingEquals,
    PairSeparatorTwice,
    EqualsBeginsValue,
    CommentLine,
    // Text form, anywhere:
    HeaderHoldsPairSeparator,
    Backslash,
    LineBreakInValue,
    FinalLineBreak,
    // Raw form:
    PairSeparatorInField,
    KeyEndsWithEquals,
    BareLineFeed,
    // Both forms:
    AfterEndMarker,

    // Likely mistakes.  Both forms:
    ByteOrderMark,
    LoneCarriageReturn,
    // Text form, on the header and the key = value lines:
    SpaceAtLineStart,
    SpaceAroundSeparator,
    SpaceAtLineEnd,
    NoBreakSpace,
    EmptyHeader,
    EmptyKey,
    DuplicateKey,
    // Raw form, on its fields (and NoBreakSpace, DuplicateKey):
    SpaceAtFieldEdge,
    EmptyHeaderOrKey,
    HeaderHoldsLineBreak,
    KeyWithoutValue,
    EmptyLastField,
    // The form against the name:
    RawFormInTextName,
    TextFormInRawName,
};

// How many kinds there are: each stands for its number, from 0, in the
// trap table and in a SARIF log's list of rules.
inline constexpr std::size_t TRAP_KINDS = static_cast<std::size_t>(TrapKind::TextFormInRawName) + 1;

// A harmless difference is a note; everything else, a warning.
enum class Severity { Warning, Note };

// The one change that certainly mends a finding of a kind, where it has
// exactly one; None where what the modder meant cannot be known, or where
// nothing needs mending.  A finding whose line can be read more than one
// way is not mended even so (convert/mends.h).
enum class Mend {
    None,
    DropLine,                 // remove the line
    DropFinalLineBreak,       // remove the line break that ends the file
    DropByteOrderMark,        // remove the three bytes that begin the file
    TrimLineStart,            // remove the spaces and tabs before the key
    OneSpaceBesideSeparator,  // leave one space on each side of the "=" (of a line's one "=")
    TrimLineEnd,              // remove the spaces and tabs after the value
    TakeTxtOffName,           // rename the file without its ".txt"
    EndNameInTxt,             // rename the file to end in ".txt"
};

// What is known of a kind of trap.
struct TrapFacts {
    TrapKind kind;
    // A short name, in lower case with underscores.
    std::string_view name;
    Severity severity;
    Mend mend;
    // What is wrong and what to do, in one sentence without a full stop.
    std::string_view sentence;
};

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

// Whether `kind` is one of the exact checks, not a likely mistake.
bool is_exact(TrapKind kind);

// The row of the trap table for `kind`.
const TrapFacts& facts_of(TrapKind kind);

// "warning" or "note", as compilers say it.
std::string_view severity_name(Severity severity);

// The characters of a line counted up to a place, as its bytes come: a
// UTF-8 character counts one, and so does each byte that is no part of a
// whole one.  A finding's column counts these, from 1, as compilers print
// columns, and an editor goes to it.
struct CharacterCount {
    std::size_t to = 0;       // the place in the file counted up to
    std::size_t counted = 0;  // on the line, before the character under way
    unsigned char lead = 0;   // the first byte of the character under way
    std::size_t taken = 0;    // its bytes so far, or 0
    std::size_t size = 0;     // its bytes in all
};

// Cuts the excerpts of one file's findings, taken in the order of their
// places: each line's ends are found once, however many findings it holds.
struct ExcerptCursor {
    std::string_view source;
    // The line of the last excerpt: where it begins, and its line feed (or
    // the end of the source).
    std::size_t line_begin = 0;
    std::size_t line_feed = 0;
    bool on_line = false;
    CharacterCount characters{};
    // The column of the last excerpt's finding, from 1.
    std::size_t column = 0;
    // The last excerpt; its room serves the next.
    std::string excerpt{};
};

// The text of the trap's line, for a person to find it, and the trap's
// column in the cursor (or the reader below): the text without its line
// end, each control byte written as <tab> or <0xNN>, a byte order mark as
// <BOM>, and a long line cut down to the part around the trap, with "..."
// where it was cut.  It stands in the cursor (or the reader) until the
// next excerpt is cut.
const std::string& line_excerpt(ExcerptCursor& cursor, const Trap& trap);

// The same for a trap alone.
std::string line_excerpt(std::string_view source, const Trap& trap);

// Cuts the excerpts of one file's findings, taken in the order of their
// places, reading the file as they need it: it holds the bytes around the
// last one only, however large the file or long its lines.
struct ExcerptReader {
    std::FILE* file = nullptr;  // open for binary reading at its start
    std::string held;           // the file's bytes from held_at on
    std::size_t held_at = 0;
    // The line feeds before this place are known, and the characters
    // since the last of them.
    CharacterCount looked_at{};
    std::size_t line_begin = 0;  // after that line feed
    std::size_t column = 0;      // of the last excerpt's finding, from 1
    bool at_end = false;
    bool failed = false;    // a read failed: the excerpts are not to be trusted
    std::string excerpt{};  // the last excerpt; its room serves the next
};

const std::string& line_excerpt(ExcerptReader& reader, const Trap& trap);

// Puts in `excerpt` the excerpt around `at` of the line of the file that
// begins at `begin` and whose text ends at `end`, places in the file, as
// line_excerpt() cuts it once it knows the line; `window` holds the file's
// bytes from `window_at` on, at least those the excerpt shows and the one
// after them.
void cut_excerpt(std::string& excerpt, std::string_view window, std::size_t window_at,
                 std::size_t begin, std::size_t end, std::size_t at);

#endif
