#include "convert/traps.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "convert/shown.h"
#include "convert/trap_scanner.h"

namespace {

constexpr char LINE_FEED = '\n';
constexpr char CARRIAGE_RETURN = '\r';
// What some editors put before the text of a file saved as UTF-8.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// A longer line is shown in part, around the trap.
constexpr std::size_t LONGEST_EXCERPT = 72;
constexpr std::size_t EXCERPT_LEAD = 24;
// Where a line is cut.
constexpr std::string_view CUT = "...";
constexpr std::size_t SMALLEST_EXCERPT_READ = 1024;

std::vector<Trap> findings_where(Direction direction, std::string_view source, bool exact)
{
    std::vector<Trap> findings = findings_in(direction, source);
    findings.erase(
        std::remove_if(findings.begin(), findings.end(),
                       [exact](const Trap& finding) { return is_exact(finding.kind) != exact; }),
        findings.end());
    return findings;
}

bool continues_character(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

void count_byte(CharacterCount& count, unsigned char byte)
{
    // Most bytes of most lines.
    if (byte < 0x80 && count.taken == 0) {
        ++count.counted;
        return;
    }
    if (count.taken > 0) {
        if (continues_utf8_character(count.lead, count.taken, byte)) {
            if (++count.taken == count.size) {
                ++count.counted;
                count.taken = 0;
            }
            return;
        }
        // A character cut short: each of its bytes counts one.
        count.counted += count.taken;
        count.taken = 0;
    }
    count.size = utf8_character_size(byte);
    if (count.size == 1) {
        ++count.counted;
    } else {
        count.lead = byte;
        count.taken = 1;
    }
}

// The characters counted, a character cut short at the place counted to
// counting one for each of its bytes.
std::size_t characters_of(const CharacterCount& count)
{
    return count.counted + count.taken;
}

// Counts on from where `count` stands to `place` over `window`, which holds
// the file's bytes from `window_at` on, starting afresh after each line
// feed; the place after the last of them goes to `line_begin`.  A byte
// order mark that begins the file is no character of its line: editors
// hide it.
void count_to(CharacterCount& count, std::string_view window, std::size_t window_at,
              std::size_t place, std::size_t& line_begin)
{
    if (count.to == 0 && place >= BYTE_ORDER_MARK.size() &&
        window.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        count.to = BYTE_ORDER_MARK.size();
    }
    if (count.to >= place) {
        return;
    }
    // Only the characters after the last line feed count: it is searched
    // for back from `place`, and the bytes before it are never counted.
    const std::size_t last_line_feed =
        window.substr(count.to - window_at, place - count.to).rfind(LINE_FEED);
    if (last_line_feed != std::string_view::npos) {
        line_begin = count.to + last_line_feed + 1;
        count = CharacterCount{line_begin};
    }
    for (; count.to < place; ++count.to) {
        count_byte(count, static_cast<unsigned char>(window[count.to - window_at]));
    }
}

// The column of `at`, on the line of `count`, which stands at or after it,
// from 1.  The findings of a line may come out of the order of their
// places, so a count may have to go back over what `window` still holds.
std::size_t column_at(const CharacterCount& count, std::string_view window, std::size_t window_at,
                      std::size_t at)
{
    CharacterCount after{at};
    std::size_t unused_line_begin = 0;
    count_to(after, window, window_at, std::max(at, count.to), unused_line_begin);
    return 1 + characters_of(count) - characters_of(after);
}

}  // namespace

void cut_excerpt(std::string& excerpt, std::string_view window, std::size_t window_at,
                 std::size_t begin, std::size_t end, std::size_t at)
{
    const auto byte_at = [&](std::size_t place) {
        return window[place - window_at];
    };
    std::size_t from = begin;
    std::size_t to = end;
    if (end - begin > LONGEST_EXCERPT) {
        from = std::min(std::max(begin, at > EXCERPT_LEAD ? at - EXCERPT_LEAD : 0),
                        end - LONGEST_EXCERPT);
        to = from + LONGEST_EXCERPT;
        // A cut never splits a character of several bytes.
        while (from > begin && from < at && continues_character(byte_at(from))) {
            ++from;
        }
        while (to < end && to > from && continues_character(byte_at(to))) {
            --to;
        }
    }
    // Room for the text as it most often stands, plain, and the cuts.
    excerpt.clear();
    excerpt.reserve(to - from + 2 * CUT.size());
    if (from > begin) {
        excerpt += CUT;
    }
    if (from == 0 && window.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        excerpt += "<BOM>";
        from = BYTE_ORDER_MARK.size();
    }
    append_shown_excerpt(excerpt, window.substr(from - window_at, to - from));
    if (to < end) {
        excerpt += CUT;
    }
}

bool is_exact(TrapKind kind)
{
    // The kinds stand in two groups, the exact checks before the likely mistakes.
    return kind < TrapKind::ByteOrderMark;
}

std::vector<Trap> traps_in(Direction direction, std::string_view source)
{
    return findings_where(direction, source, true);
}

std::vector<Trap> likely_mistakes_in(Direction direction, std::string_view source)
{
    return findings_where(direction, source, false);
}

std::vector<Trap> findings_in(Direction direction, std::string_view source)
{
    TrapSurvey survey(direction);
    survey_piece(survey, source);
    TrapScanner scanner(survey);
    scan_piece(scanner, source);
    end_scan(scanner);
    return std::move(scanner.found);
}

const std::string& line_excerpt(ExcerptCursor& cursor, const Trap& trap)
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
        cursor.characters = CharacterCount{begin};
    }
    const std::size_t begin = cursor.line_begin;
    std::size_t line_begin = begin;
    count_to(cursor.characters, source, 0, at, line_begin);
    cursor.column = column_at(cursor.characters, source, 0, at);
    std::size_t end = cursor.line_feed;
    if (end < source.size() && end > begin && source[end - 1] == CARRIAGE_RETURN) {
        --end;
    }
    cut_excerpt(cursor.excerpt, source, 0, begin, end, at);
    return cursor.excerpt;
}

std::string line_excerpt(std::string_view source, const Trap& trap)
{
    ExcerptCursor cursor{source};
    line_excerpt(cursor, trap);
    return std::move(cursor.excerpt);
}

const std::string& line_excerpt(ExcerptReader& reader, const Trap& trap)
{
    const std::size_t at = trap.at;
    // Beyond this place the line's end no longer changes the excerpt.
    const std::size_t reach = at + LONGEST_EXCERPT + 8;
    for (;;) {
        const std::size_t held_end = reader.held_at + reader.held.size();
        // The bytes not yet looked at before the trap tell where its line
        // begins, and its column.
        count_to(reader.looked_at, reader.held, reader.held_at, std::min(at, held_end),
                 reader.line_begin);
        if (held_end >= reach || reader.at_end) {
            break;
        }
        // What lies further before the trap than an excerpt reaches is
        // looked at, and no longer needed.
        const std::size_t keep_from = std::max(
            reader.held_at,
            std::min(reader.looked_at.to, at > LONGEST_EXCERPT ? at - LONGEST_EXCERPT : 0));
        reader.held.erase(0, keep_from - reader.held_at);
        reader.held_at = keep_from;
        // A read takes what the trap needs, but never less than a small
        // file's worth, nor more than the buffers elsewhere hold: the room
        // for it is cleared first, which would cost a small file more than
        // reading it.
        const std::size_t wanted =
            std::min(IO_BUFFER_SIZE, std::max(reach - held_end, SMALLEST_EXCERPT_READ));
        const std::size_t kept = reader.held.size();
        reader.held.resize(kept + wanted);
        const std::size_t count = std::fread(&reader.held[kept], 1, wanted, reader.file);
        reader.held.resize(kept + count);
        if (count < wanted) {
            reader.at_end = true;
            reader.failed = std::ferror(reader.file) != 0;
        }
    }
    const std::size_t held_end = reader.held_at + reader.held.size();
    reader.column =
        column_at(reader.looked_at, reader.held, reader.held_at, std::min(at, held_end));
    const std::size_t begin = reader.line_begin;
    std::size_t end = reader.at_end ? held_end : reach;
    for (std::size_t place = at; place < std::min(held_end, reach); ++place) {
        if (reader.held[place - reader.held_at] == LINE_FEED) {
            end = place > begin && reader.held[place - 1 - reader.held_at] == CARRIAGE_RETURN
                      ? place - 1
                      : place;
            break;
        }
    }
    cut_excerpt(reader.excerpt, reader.held, reader.held_at, begin, end, std::min(at, held_end));
    return reader.excerpt;
}
