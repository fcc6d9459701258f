#include "convert/traps.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "convert/shown.h"
#include "convert/trap_scan.h"

namespace {

// What some editors put before the text of a file saved as UTF-8.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// A longer line is shown in part, around the trap.
constexpr std::size_t LONGEST_EXCERPT = 72;
constexpr std::size_t EXCERPT_LEAD = 24;

bool holds_pair_separator_at(std::string_view text, std::size_t at)
{
    return text.compare(at, PAIR_SEPARATOR.size(), PAIR_SEPARATOR) == 0;
}

std::vector<Trap> raw_traps(std::string_view source)
{
    std::vector<Trap> traps;
    const std::string_view read = read_part(source);
    std::size_t line = 1;
    std::size_t field = 0;
    std::size_t field_begin = 0;
    bool field_holds_pair_separator = false;
    for (std::size_t at = 0; at < read.size(); ++at) {
        const char byte = read[at];
        if (byte == LINE_FEED) {
            if (at == 0 || read[at - 1] != CARRIAGE_RETURN) {
                traps.push_back({TrapKind::BareLineFeed, line, field, at});
            }
            ++line;
        } else if (byte == FIELD_SEPARATOR) {
            // Only the first line pairs its fields: a key there is followed
            // by " = " in the text form, and an odd field is a key.
            const bool key_before_value = line == 1 && field % 2 == 1;
            if (key_before_value &&
                ends_with(read.substr(field_begin, at - field_begin), TRIMMED_PAIR_SEPARATOR)) {
                traps.push_back({TrapKind::KeyEndsWithEquals, line, field, field_begin});
            }
            ++field;
            field_begin = at + 1;
            field_holds_pair_separator = false;
        } else if (!field_holds_pair_separator && holds_pair_separator_at(read, at)) {
            traps.push_back({TrapKind::PairSeparatorInField, line, field, at});
            field_holds_pair_separator = true;
        }
    }
    if (read.size() < source.size()) {
        traps.push_back({TrapKind::AfterEndMarker, line, field, read.size()});
    }
    return traps;
}

// Whether a file named for the text form holds the raw form: its first line
// joins a header, a key and a value with backslashes, and no line pairs a
// key with its value.
bool holds_raw_form(std::string_view read)
{
    const std::string_view first_line = read.substr(0, read.find(LINE_FEED));
    return std::count(first_line.begin(), first_line.end(), FIELD_SEPARATOR) >= 2 &&
           read.find(PAIR_SEPARATOR) == NOWHERE;
}

// Whether a file named for the raw form holds the text form: a header line
// without backslashes, and key = value lines after it.
bool holds_text_form(std::string_view read)
{
    const std::size_t line_feed = read.find(LINE_FEED);
    return line_feed != NOWHERE && read.substr(0, line_feed).find(FIELD_SEPARATOR) == NOWHERE &&
           read.find(PAIR_SEPARATOR, line_feed) != NOWHERE;
}

bool by_line(const Trap& first, const Trap& second)
{
    return first.line < second.line || (first.line == second.line && first.at < second.at);
}

bool continues_character(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::vector<Trap> traps_in(Direction direction, std::string_view source)
{
    return direction == Direction::RawToText ? raw_traps(source) : text_traps(source);
}

std::vector<Trap> likely_mistakes_in(Direction direction, std::string_view source)
{
    std::vector<Trap> mistakes;
    const std::string_view read = read_part(source);
    if (direction == Direction::TextToRaw && holds_raw_form(read)) {
        mistakes.push_back({TrapKind::RawFormInTextName, 1, 0, 0});
    }
    if (direction == Direction::RawToText && holds_text_form(read)) {
        mistakes.push_back({TrapKind::TextFormInRawName, 1, 0, 0});
    }
    if (read.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        mistakes.push_back({TrapKind::ByteOrderMark, 1, 0, 0});
    }
    if (direction == Direction::TextToRaw) {
        const std::vector<Trap> spaces = text_mistakes(source);
        mistakes.insert(mistakes.end(), spaces.begin(), spaces.end());
    }
    return mistakes;
}

std::vector<Trap> findings_in(Direction direction, std::string_view source)
{
    std::vector<Trap> findings = likely_mistakes_in(direction, source);
    const std::vector<Trap> exact = traps_in(direction, source);
    findings.insert(findings.end(), exact.begin(), exact.end());
    std::stable_sort(findings.begin(), findings.end(), by_line);
    return findings;
}

std::string line_excerpt(ExcerptCursor& cursor, const Trap& trap)
{
    const std::string_view source = cursor.source;
    const std::size_t at = std::min(trap.at, source.size());
    if (!cursor.on_line || at < cursor.line_begin || at > cursor.line_feed) {
        // A later line begins after the last one's line feed: the search
        // back for its beginning stops there, so that a file's lines are
        // each searched once.
        const std::size_t floor =
            cursor.on_line && at > cursor.line_feed ? cursor.line_feed + 1 : 0;
        std::size_t begin = at;
        while (begin > floor && source[begin - 1] != LINE_FEED) {
            --begin;
        }
        cursor.line_begin = begin;
        cursor.line_feed = std::min(source.find(LINE_FEED, at), source.size());
        cursor.on_line = true;
    }
    const std::size_t begin = cursor.line_begin;
    std::size_t end = cursor.line_feed;
    if (end < source.size() && end > begin && source[end - 1] == CARRIAGE_RETURN) {
        --end;
    }
    std::size_t from = begin;
    std::size_t to = end;
    if (end - begin > LONGEST_EXCERPT) {
        from = std::min(std::max(begin, at > EXCERPT_LEAD ? at - EXCERPT_LEAD : 0),
                        end - LONGEST_EXCERPT);
        to = from + LONGEST_EXCERPT;
        // A cut never splits a character of several bytes.
        while (from > begin && from < at && continues_character(source[from])) {
            ++from;
        }
        while (to < end && to > from && continues_character(source[to])) {
            --to;
        }
    }
    std::string excerpt = from > begin ? "..." : "";
    if (from == 0 && source.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        excerpt += "<BOM>";
        from = BYTE_ORDER_MARK.size();
    }
    excerpt += shown_excerpt(source.substr(from, to - from));
    if (to < end) {
        excerpt += "...";
    }
    return excerpt;
}

std::string line_excerpt(std::string_view source, const Trap& trap)
{
    ExcerptCursor cursor{source};
    return line_excerpt(cursor, trap);
}
