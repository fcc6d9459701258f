// The checks of the text form, a line at a time, as its bytes come: how
// each line is meant, and its traps and stray spaces.
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "convert/convert.h"
#include "convert/trap_scanner.h"

namespace {

constexpr char LINE_FEED = '\n';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char END_OF_INPUT = 0x1A;

bool is_blank(char byte)
{
    return byte == ' ' || byte == '\t';
}

// Stray spaces on a key = value line, or on the header (`header`): around
// the key and the value.  The space of " = " at either end of a line is
// the separator's: " = value" is an empty key, "key = " an empty value.
void add_space_mistakes(const TextLineScan& text, std::size_t line_number, std::size_t field,
                        bool header, std::vector<Trap>& mistakes)
{
    if (text.length == 0) {
        return;
    }
    const std::size_t separator = header ? NO_PLACE : text.first_separator;
    if (text.starts_blank && separator != 0) {
        mistakes.push_back({TrapKind::SpaceAtLineStart, line_number, field, text.begin});
    }
    // The last field is the whole line, or what follows the separator.
    std::size_t last_field = 0;
    if (separator != NO_PLACE) {
        last_field = separator + PAIR_SEPARATOR.size();
        if ((separator > 0 && text.key_ends_blank) ||
            (text.length > last_field && text.value_starts_blank)) {
            mistakes.push_back(
                {TrapKind::SpaceAroundSeparator, line_number, field, text.begin + separator});
        }
    }
    // Spaces after the separator's own are that mistake, not this one: the
    // value must hold something else before them.
    const bool something_before = separator == NO_PLACE || (text.last_not_blank != NO_PLACE &&
                                                            text.last_not_blank >= last_field);
    if (is_blank(text.recent.last) && something_before) {
        mistakes.push_back(
            {TrapKind::SpaceAtLineEnd, line_number, field, text.begin + text.length - 1});
    }
}

bool ends_with_no_break_space(const RecentBytes& recent)
{
    return recent.count >= 2 && recent.before_last == '\xC2' && recent.last == '\xA0';
}

// Where on a key = value line, or on the header (`header`), a no-break
// space stands first at an end of the key, the value or the header.
std::size_t first_no_break_space(const TextLineScan& text, bool header)
{
    const std::size_t separator = text.first_separator;
    const std::size_t value = separator + PAIR_SEPARATOR.size();
    const bool at_end = ends_with_no_break_space(text.recent);
    if (header) {
        return text.starts_with_no_break_space ? 0 : at_end ? text.length - 2 : NO_PLACE;
    }
    if (separator == NO_PLACE) {
        return NO_PLACE;
    }
    if (separator >= 2 && text.starts_with_no_break_space) {
        return 0;
    }
    if (text.key_ends_with_no_break_space) {
        return separator - 2;
    }
    if (text.value_starts_with_no_break_space) {
        return value;
    }
    return text.length >= value + 2 && at_end ? text.length - 2 : NO_PLACE;
}

// The likely mistakes of a text line other than stray spaces: an empty
// header or key, a key given before (`keys`, the keys so far), and a
// no-break space at an end of one.
void add_missing_parts(const TextLineScan& text, std::size_t line_number, std::size_t field,
                       bool header, bool last_line, std::string& line_start,
                       std::unordered_set<std::string>& keys, std::vector<Trap>& mistakes)
{
    if (header && text.length == 0 && !last_line) {
        mistakes.push_back({TrapKind::EmptyHeader, line_number, field, text.begin});
    }
    if (!header && text.first_separator == 0) {
        mistakes.push_back({TrapKind::EmptyKey, line_number, field, text.begin});
    }
    if (!header && text.first_separator != NO_PLACE && text.first_separator > 0 &&
        text.first_separator <= LONGEST_REMEMBERED_KEY && keys.size() <= MOST_REMEMBERED_KEYS) {
        // The line's start becomes the key, to be looked up without a copy.
        line_start.resize(text.first_separator);
        if (!keys.insert(line_start).second) {
            mistakes.push_back({TrapKind::DuplicateKey, line_number, field, text.begin});
        }
    }
    const std::size_t no_break_space = first_no_break_space(text, header);
    if (no_break_space != NO_PLACE) {
        mistakes.push_back(
            {TrapKind::NoBreakSpace, line_number, field, text.begin + no_break_space});
    }
}

// The trap of a text line after the header, if it has one.  Its first
// field is `field`.  Where the line must be a pair (`must_pair`), a line
// that is not one is a trap.
void add_line_trap(const TextLineScan& text, std::size_t line_number, std::size_t field,
                   bool last_line, bool must_pair, std::vector<Trap>& traps)
{
    if (text.length == 0) {
        if (last_line) {
            traps.push_back({TrapKind::FinalLineBreak, line_number, field, text.begin});
        } else if (must_pair) {
            traps.push_back({TrapKind::EmptyLine, line_number, field, text.begin});
        }
    } else if (text.first_separator == NO_PLACE) {
        if (must_pair) {
            const bool trimmed =
                text.recent.count >= 2 && text.recent.last == '=' && text.recent.before_last == ' ';
            const TrapKind kind = trimmed                  ? TrapKind::DanglingEquals
                                  : text.starts_as_comment ? TrapKind::CommentLine
                                                           : TrapKind::NoPairSeparator;
            traps.push_back({kind, line_number, field, text.begin});
        }
    } else if (text.separators_taken >= 2) {
        // Each " = " the conversion takes splits the value once more.
        traps.push_back(
            {TrapKind::PairSeparatorTwice, line_number, field + 1, text.begin + text.second_taken});
    } else if (text.second_separator != NO_PLACE) {
        // " = = " read as the conversion reads it: a value that begins with
        // "= ", which is how the tool writes one.
        traps.push_back(
            {TrapKind::EqualsBeginsValue, line_number, field, text.begin + text.first_separator});
    }
}

// A " = " at `separator` on the line, found as its last byte comes.
void add_separator(TextLineScan& text, std::size_t separator)
{
    if (text.first_separator == NO_PLACE) {
        text.first_separator = separator;
        text.key_ends_blank = separator > 0 && is_blank(text.recent.third_last);
        text.key_ends_with_no_break_space =
            separator >= 2 && text.recent.fourth_last == '\xC2' && text.recent.third_last == '\xA0';
    } else if (text.second_separator == NO_PLACE) {
        text.second_separator = separator;
    }
    // The conversion takes the first and searches on after it, so the ones
    // it takes never overlap.
    if (separator >= text.next_separator_from) {
        ++text.separators_taken;
        text.next_separator_from = separator + PAIR_SEPARATOR.size();
        if (text.separators_taken == 2) {
            text.second_taken = separator;
        }
    }
}

bool by_place(const Trap& first, const Trap& second)
{
    return first.at < second.at;
}

// The bytes of a line that tell something wherever they stand: a blank, a
// CR, a backslash, the no-break space's last byte and what starts a
// comment; a line feed or a 0x1A ends the line or the read.  Any other byte
// only counts, and stands among the last bytes that a " = " or a no-break
// space is told by, so a run of them is taken at once.
constexpr std::array<bool, 256> TELLS_SOMETHING = [] {
    std::array<bool, 256> tells{};
    for (const char byte : {' ', '\t', CARRIAGE_RETURN, LINE_FEED, FIELD_SEPARATOR, END_OF_INPUT,
                            '\xA0', '#', ';', '/'}) {
        tells[static_cast<unsigned char>(byte)] = true;
    }
    return tells;
}();

// Keeps `bytes`, which come next on the line, among its first bytes, which
// become its key, while keys are remembered to find one given twice.
void keep_line_start(TrapScanner& scanner, std::string_view bytes)
{
    const std::size_t kept = LONGEST_REMEMBERED_KEY + PAIR_SEPARATOR.size();
    const std::size_t offset = scanner.text.length;
    if (offset < kept && scanner.keys.size() <= MOST_REMEMBERED_KEYS) {
        scanner.line_start.append(bytes.substr(0, kept - offset));
    }
}

// How many of the bytes at the start of `bytes`, which come next on the
// line, scan_plain_bytes() may take at once.
std::size_t plain_run(const TrapScanner& scanner, std::string_view bytes)
{
    if (scanner.carriage_return_waits) {
        return 0;
    }
    std::size_t run = 0;
    while (run < bytes.size() && !TELLS_SOMETHING[static_cast<unsigned char>(bytes[run])]) {
        ++run;
    }
    return run;
}

// Takes a run of bytes that only count, as scan_text_byte() would one by one.
void scan_plain_bytes(TrapScanner& scanner, std::string_view run)
{
    keep_line_start(scanner, run);
    TextLineScan& text = scanner.text;
    // Only the last four bytes are looked back at.
    const std::size_t looked_back_at = std::min<std::size_t>(run.size(), 4);
    text.recent.count += run.size() - looked_back_at;
    for (const char byte : run.substr(run.size() - looked_back_at)) {
        remember(text.recent, byte);
    }
    text.length += run.size();
    text.last_not_blank = text.length - 1;
    scanner.position += run.size();
}

}  // namespace

void start_text_scan(TrapScanner& scanner)
{
    if (scanner.holds_raw_form) {
        scanner.line_findings.push_back({TrapKind::RawFormInTextName, 1, 0, 0});
    }
    if (scanner.byte_order_mark) {
        scanner.line_findings.push_back({TrapKind::ByteOrderMark, 1, 0, 0});
    }
}

void scan_text_byte(TrapScanner& scanner, char byte)
{
    TextLineScan& text = scanner.text;
    const std::size_t offset = text.length;
    if (offset == 0) {
        text.starts_blank = is_blank(byte);
        text.starts_as_comment = byte == '#' || byte == ';';
    } else if (offset == 1) {
        text.starts_as_comment = text.starts_as_comment || (text.recent.last == '/' && byte == '/');
        text.starts_with_no_break_space = text.recent.last == '\xC2' && byte == '\xA0';
    }
    if (completes_pair_separator(text.recent, byte)) {
        add_separator(text, offset + 1 - PAIR_SEPARATOR.size());
    }
    if (text.first_separator != NO_PLACE &&
        offset == text.first_separator + PAIR_SEPARATOR.size()) {
        text.value_starts_blank = is_blank(byte);
    }
    if (text.first_separator != NO_PLACE &&
        offset == text.first_separator + PAIR_SEPARATOR.size() + 1) {
        text.value_starts_with_no_break_space = text.recent.last == '\xC2' && byte == '\xA0';
    }
    if (byte == '\r' && text.lone_carriage_return == NO_PLACE) {
        text.lone_carriage_return = offset;
    }
    if (byte == FIELD_SEPARATOR && text.backslash == NO_PLACE) {
        text.backslash = offset;
        text.taken_before_backslash = text.separators_taken;
    }
    if (!is_blank(byte)) {
        text.last_not_blank = offset;
    }
    keep_line_start(scanner, std::string_view(&byte, 1));
    remember(text.recent, byte);
    ++text.length;
}

void scan_text_piece(TrapScanner& scanner, std::string_view piece)
{
    for (std::size_t at = 0; at < piece.size();) {
        const std::size_t run = plain_run(scanner, piece.substr(at));
        if (run > 0) {
            scan_plain_bytes(scanner, piece.substr(at, run));
            at += run;
            continue;
        }
        const char byte = piece[at++];
        if (byte == END_OF_INPUT) {
            scanner.read_ended = true;
            return;
        }
        ++scanner.position;
        if (scanner.carriage_return_waits) {
            scanner.carriage_return_waits = false;
            if (byte == LINE_FEED) {
                end_text_line(scanner, false);
                continue;
            }
            scan_text_byte(scanner, CARRIAGE_RETURN);
        }
        if (byte == CARRIAGE_RETURN) {
            // It may be the first half of a CR LF pair, which ends the line.
            scanner.carriage_return_waits = true;
        } else if (byte == LINE_FEED) {
            end_text_line(scanner, false);
        } else {
            scan_text_byte(scanner, byte);
        }
    }
}

void end_text_line(TrapScanner& scanner, bool last_line)
{
    const TextLineScan& text = scanner.text;
    const std::size_t index = scanner.line;
    const std::size_t line_number = index + 1;
    const std::size_t field = scanner.field;
    // In the tool's layout the line of the first backslash is the last
    // that pairs its fields, and it may hold a key alone before it.
    const bool pairing = !scanner.tool_layout || index <= scanner.first_backslash_line;
    const bool must_pair = !scanner.tool_layout || index < scanner.first_backslash_line;
    std::vector<Trap>& findings = scanner.line_findings;
    if (text.lone_carriage_return != NO_PLACE) {
        findings.push_back({TrapKind::LoneCarriageReturn, line_number, field,
                            text.begin + text.lone_carriage_return});
    }
    if (pairing) {
        add_space_mistakes(text, line_number, field, index == 0, findings);
        add_missing_parts(text, line_number, field, index == 0, last_line, scanner.line_start,
                          scanner.keys, findings);
    }
    if (index == 0) {
        if (text.first_separator != NO_PLACE) {
            findings.push_back({TrapKind::HeaderHoldsPairSeparator, line_number, field,
                                text.begin + text.first_separator});
        }
    } else {
        add_line_trap(text, line_number, field, last_line, must_pair, findings);
    }
    if (text.backslash != NO_PLACE) {
        findings.push_back({scanner.tool_layout ? TrapKind::LineBreakInValue : TrapKind::Backslash,
                            line_number, field + text.taken_before_backslash,
                            text.begin + text.backslash});
    }
    if (last_line && scanner.read_ended) {
        findings.push_back({TrapKind::AfterEndMarker, line_number, field + text.separators_taken,
                            scanner.position});
    }
    // The likely mistakes come before the exact traps at the same place.  A
    // line holds a few findings at most, each kind once: sorted by
    // insertion, in place, where a stable sort would take a buffer for
    // every line.
    for (auto finding = findings.begin(); finding != findings.end(); ++finding) {
        std::rotate(std::upper_bound(findings.begin(), finding, *finding, by_place), finding,
                    std::next(finding));
    }
    scanner.found.insert(scanner.found.end(), findings.begin(), findings.end());
    findings.clear();
    scanner.field += text.separators_taken + 1;
    ++scanner.line;
    scanner.text = TextLineScan{};
    scanner.line_start.clear();
    scanner.text.begin = scanner.position;
}
