// Finding a file's traps and likely mistakes as its bytes come, in pieces
// of any size, in memory that stays the same however large the file or
// long its lines.  It takes two readings of the bytes: the survey learns
// what only the whole file tells (which form it holds, and whether a text
// file is in the tool's own layout after a line break in a value), and the
// scan, knowing it, finds each finding in the order of the file's lines.
//
//     TrapSurvey survey(direction);
//     for each piece:  survey_piece(survey, piece);
//     TrapScanner scanner{survey};
//     for each piece:  scan_piece(scanner, piece);  take scanner.found
//     end_scan(scanner);                             take scanner.found
#ifndef WEAPON_CONVERT_TRAP_SCANNER_H
#define WEAPON_CONVERT_TRAP_SCANNER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "convert/naming.h"
#include "convert/traps.h"

inline constexpr std::size_t NO_PLACE = std::string_view::npos;

// The last three bytes of a line (or of a raw field), to find " = " and
// " =" across the pieces' edges.
struct RecentBytes {
    char last = 0;
    char before_last = 0;
    char third_last = 0;
    char fourth_last = 0;
    std::size_t count = 0;
};

inline void remember(RecentBytes& recent, char byte)
{
    recent.fourth_last = recent.third_last;
    recent.third_last = recent.before_last;
    recent.before_last = recent.last;
    recent.last = byte;
    ++recent.count;
}

// Whether `byte` completes a " = " after the bytes of `recent`.
inline bool completes_pair_separator(const RecentBytes& recent, char byte)
{
    return byte == ' ' && recent.count >= 2 && recent.last == '=' && recent.before_last == ' ';
}

// What the survey learns.  Places count bytes from the file's start.
struct TrapSurvey {
    explicit TrapSurvey(Direction form) : direction(form) {}

    Direction direction;
    std::size_t position = 0;
    bool read_ended = false;  // at a 0x1A: nothing after it is read
    // The first three bytes, for a byte order mark.
    char first_bytes[3] = {};
    // The first line, and " = " in what is read.
    bool first_line_ended = false;
    std::size_t first_line_backslashes = 0;
    bool holds_pair_separator = false;
    bool pair_separator_after_first_line = false;
    // Text form: the lines, the first that holds a backslash, and what
    // tells whether the tool's own layout follows it: a " = " after that
    // backslash, and how many fields the lines before the last hold.
    std::size_t line = 0;  // from 0
    RecentBytes recent;
    std::size_t line_length = 0;
    std::size_t first_backslash_line = NO_PLACE;
    bool separator_after_backslash = false;
    std::size_t fields_before_line = 0;
    // The line being surveyed: the " = " it parts at, as the conversion
    // takes them (never overlapping), and where the next may begin.
    std::size_t line_separators = 0;
    std::size_t line_next_separator_from = 0;
};

void survey_piece(TrapSurvey& survey, std::string_view piece);

// A text line being scanned: what its checks need of it.  Offsets count
// from the line's start.
struct TextLineScan {
    std::size_t begin = 0;
    std::size_t length = 0;
    RecentBytes recent;
    std::size_t first_separator = NO_PLACE;
    std::size_t second_separator = NO_PLACE;
    std::size_t separators_taken = 0;  // as the conversion takes them, never overlapping
    std::size_t second_taken = NO_PLACE;
    std::size_t next_separator_from = 0;
    std::size_t backslash = NO_PLACE;
    std::size_t taken_before_backslash = 0;
    bool starts_blank = false;
    bool key_ends_blank = false;
    bool value_starts_blank = false;
    bool starts_as_comment = false;
    bool starts_with_no_break_space = false;
    bool key_ends_with_no_break_space = false;
    bool value_starts_with_no_break_space = false;
    std::size_t lone_carriage_return = NO_PLACE;
    std::size_t last_not_blank = NO_PLACE;
};

// The keys of a text file's lines are remembered to find one given twice,
// so long at most, and no more once there are more than so many: weapon
// files hold a few hundred keys, of a few dozen bytes, and a file of many
// thousands is no weapon file, whose every line would only cost a look-up.
inline constexpr std::size_t LONGEST_REMEMBERED_KEY = 256;
inline constexpr std::size_t MOST_REMEMBERED_KEYS = 4096;

struct TrapScanner {
    explicit TrapScanner(const TrapSurvey& survey);

    // The findings so far that nothing found later comes before, in the
    // order of their lines: the caller takes them and may clear the vector.
    std::vector<Trap> found;

    // From the survey.
    Direction direction;
    bool holds_raw_form = false;
    bool holds_text_form = false;
    bool byte_order_mark = false;
    bool tool_layout = false;
    std::size_t first_backslash_line = NO_PLACE;

    std::size_t position = 0;
    bool read_ended = false;
    bool carriage_return_waits = false;
    char previous = 0;
    // Text form: the line being scanned, from 0, and its first field.
    std::size_t line = 0;
    std::size_t field = 0;
    TextLineScan text;
    std::vector<Trap> line_findings;
    // The line's first bytes, up to the longest key that is remembered, and
    // the keys so far.
    std::string line_start;
    std::unordered_set<std::string> keys;
    // Raw form: the field being scanned, and the findings in it that wait
    // for the field's end, which may put a finding before them.
    std::size_t raw_line = 1;
    std::size_t field_begin = 0;
    bool field_holds_pair_separator = false;
    bool field_holds_lone_carriage_return = false;
    RecentBytes field_recent;
    std::vector<Trap> waiting;
    // What the likely mistakes of a raw field need of it: whether a line
    // feed stands in it, and whether its start was found wanting, so that
    // its end is not too.  A key's bytes stand in line_start.
    bool field_holds_line_feed = false;
    bool field_starts_blank = false;
    bool field_starts_with_no_break_space = false;
};

void scan_piece(TrapScanner& scanner, std::string_view piece);

// After the last piece: the findings of the file's last line.
void end_scan(TrapScanner& scanner);

// For the raw form's scan (raw_traps.cc): the likely mistakes of its
// fields, as the text form's checks find them on the lines that hold them.
void add_raw_finding(TrapScanner& scanner, const Trap& finding);
void scan_raw_field_byte(TrapScanner& scanner, char byte, std::size_t at);
// At the end of a field: at a backslash (`at` its place), or at the end of
// the file.
void end_raw_field(TrapScanner& scanner, std::size_t at, bool at_backslash);
void end_raw_fields(TrapScanner& scanner);

// For the text form's scan (text_traps.cc).
void start_text_scan(TrapScanner& scanner);
void scan_text_byte(TrapScanner& scanner, char byte);
void scan_text_piece(TrapScanner& scanner, std::string_view piece);
void end_text_line(TrapScanner& scanner, bool last_line);

#endif
