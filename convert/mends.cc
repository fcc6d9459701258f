#include "convert/mends.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/convert.h"

namespace {

constexpr char LINE_FEED = '\n';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char END_OF_INPUT = 0x1A;
constexpr std::size_t BYTE_ORDER_MARK_SIZE = 3;

bool is_blank(char byte)
{
    return byte == ' ' || byte == '\t';
}

std::string_view trimmed_start(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && is_blank(text[start])) {
        ++start;
    }
    return text.substr(start);
}

std::string_view trimmed_end(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && is_blank(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

// Where the text of each line lies, found a line at a time as the findings
// ask for them, in the order of their lines.
struct LineCursor {
    std::string_view source;
    std::size_t read_end = 0;  // the file as the tool reads it ends here, at a 0x1A
    std::size_t line = 1;
    std::size_t begin = 0;
};

// Moves `cursor` to the start of `line`: every line feed ends a line.
void move_to(LineCursor& cursor, std::size_t line)
{
    while (cursor.line < line) {
        const std::size_t line_feed = cursor.source.find(LINE_FEED, cursor.begin);
        cursor.begin = line_feed == std::string_view::npos ? cursor.source.size() : line_feed + 1;
        ++cursor.line;
    }
}

// Where the text of the line at the cursor ends: before its CR LF or line
// feed, or where the tool's reading ends.
std::size_t text_end(const LineCursor& cursor)
{
    const std::size_t line_feed = cursor.source.find(LINE_FEED, cursor.begin);
    if (line_feed == std::string_view::npos || line_feed > cursor.read_end) {
        return std::max(cursor.begin, cursor.read_end);
    }
    return line_feed > cursor.begin && cursor.source[line_feed - 1] == CARRIAGE_RETURN
               ? line_feed - 1
               : line_feed;
}

// Where the line break that ends the line before the one at `begin` starts.
std::size_t break_before(std::string_view source, std::size_t begin)
{
    if (begin == 0 || source[begin - 1] != LINE_FEED) {
        return begin;
    }
    return begin >= 2 && source[begin - 2] == CARRIAGE_RETURN ? begin - 2 : begin - 1;
}

// Adds `edit`, which removes bytes, taking in the removals before it that
// it overlaps: a dropped line, and the line break before it that a line
// dropped before it took already.
void add_removal(SourceEdit edit, std::vector<SourceEdit>& edits)
{
    while (!edits.empty() && edits.back().end > edit.begin && edits.back().replacement.empty()) {
        edit.begin = std::min(edit.begin, edits.back().begin);
        edit.kinds.insert(edit.kinds.begin(), edits.back().kinds.begin(), edits.back().kinds.end());
        edits.pop_back();
    }
    edits.push_back(std::move(edit));
}

// Drops the line at the cursor, whose text ends at `end`: with its own line
// break, or the last line with the one before it, so that the lines around
// it keep theirs.
void add_line_drop(const LineCursor& cursor, std::size_t end, std::vector<TrapKind> kinds,
                   std::vector<SourceEdit>& edits)
{
    const std::string_view source = cursor.source;
    const std::size_t line_feed = source.find(LINE_FEED, end);
    const bool ends_in_line_break =
        end < cursor.read_end && line_feed != std::string_view::npos && line_feed < cursor.read_end;
    const std::size_t begin =
        ends_in_line_break ? cursor.begin : break_before(source, cursor.begin);
    add_removal(
        {cursor.line, begin, ends_in_line_break ? line_feed + 1 : end, "", std::move(kinds)},
        edits);
}

// Drops the line break that ends the file, and the empty or dropped lines
// before it: without them, the line before them would end the file with a
// line break, the same finding once more.
void add_final_line_break_mend(const LineCursor& cursor, TrapKind kind,
                               std::vector<SourceEdit>& edits)
{
    const std::string_view source = cursor.source;
    // Where the text of the line that ends the file once mended ends.
    std::size_t kept_end = break_before(source, cursor.begin);
    std::vector<TrapKind> kinds;
    for (;;) {
        if (!edits.empty() && edits.back().end >= kept_end && edits.back().replacement.empty()) {
            kept_end = break_before(source, edits.back().begin);
            kinds.insert(kinds.begin(), edits.back().kinds.begin(), edits.back().kinds.end());
            edits.pop_back();
        } else if (kept_end > 0 && source[kept_end - 1] == LINE_FEED) {
            kept_end = break_before(source, kept_end);
        } else {
            break;
        }
    }
    kinds.push_back(kind);
    edits.push_back({cursor.line, kept_end, cursor.begin, "", std::move(kinds)});
}

bool holds(const std::vector<TrapKind>& kinds, TrapKind kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The kinds among `kinds` whose mend is the line's spaces.
std::vector<TrapKind> space_kinds(const std::vector<TrapKind>& kinds)
{
    std::vector<TrapKind> spaces;
    for (const TrapKind kind : kinds) {
        const Mend mend = facts_of(kind).mend;
        if (mend == Mend::TrimLineStart || mend == Mend::OneSpaceBesideSeparator ||
            mend == Mend::TrimLineEnd) {
            spaces.push_back(kind);
        }
    }
    return spaces;
}

// The line `text` with its spaces mended as its findings `kinds` ask, or
// `text` itself where the line can be read more than one way.  The header
// (`header`) is one field; any other line a key, " = " and a value, or a
// line with one "=" where " = " belongs.
std::string mended_spaces(std::string_view text, bool header, const std::vector<TrapKind>& kinds)
{
    const bool start = holds(kinds, TrapKind::SpaceAtLineStart);
    const bool end = holds(kinds, TrapKind::SpaceAtLineEnd);
    std::size_t separator = header ? std::string_view::npos : text.find(PAIR_SEPARATOR);
    std::size_t separator_size = PAIR_SEPARATOR.size();
    if (separator == std::string_view::npos && !header &&
        (holds(kinds, TrapKind::NoPairSeparator) || holds(kinds, TrapKind::DanglingEquals))) {
        // "key=value", "key =": the one "=" of the line parts a key from
        // its value, if something stands before it.
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos &&
            text.find('=', equals + 1) == std::string_view::npos &&
            !trimmed_end(text.substr(0, equals)).empty()) {
            separator = equals;
            separator_size = 1;
        }
    }
    if (separator == std::string_view::npos) {
        std::string_view field = text;
        field = start ? trimmed_start(field) : field;
        field = end ? trimmed_end(field) : field;
        const std::string line(field);
        return line.find(PAIR_SEPARATOR) == std::string::npos ? line : std::string(text);
    }
    std::string_view key = text.substr(0, separator);
    std::string_view value = text.substr(separator + separator_size);
    key = start ? trimmed_start(key) : key;
    if (separator_size == 1 || holds(kinds, TrapKind::SpaceAroundSeparator)) {
        key = trimmed_end(key);
        value = trimmed_start(value);
    }
    value = end ? trimmed_end(value) : value;
    std::string line(key);
    line += PAIR_SEPARATOR;
    line += value;
    // Mended, the line must still part where it did, and once only.
    const bool parts_once = line.find(PAIR_SEPARATOR) == key.size() &&
                            line.find(PAIR_SEPARATOR, key.size() + 1) == std::string::npos;
    return parts_once ? line : std::string(text);
}

// Whether the line, whose findings are `kinds`, is read more than one way,
// where only the modder knows which " = " parts the fields.
bool parts_more_than_one_way(std::string_view text, const std::vector<TrapKind>& kinds)
{
    return holds(kinds, TrapKind::PairSeparatorTwice) ||
           holds(kinds, TrapKind::HeaderHoldsPairSeparator) ||
           (holds(kinds, TrapKind::DanglingEquals) &&
            text.find(PAIR_SEPARATOR) != std::string_view::npos);
}

// The mends of one line of a text file, whose findings are `kinds`.
void add_text_line_mends(const LineCursor& cursor, const std::vector<TrapKind>& kinds,
                         std::vector<SourceEdit>& edits)
{
    const std::string_view source = cursor.source;
    const std::size_t begin = cursor.begin;
    const std::size_t end = text_end(cursor);
    const std::string_view text = source.substr(begin, end - begin);
    for (const TrapKind kind : kinds) {
        const Mend mend = facts_of(kind).mend;
        if (mend == Mend::DropLine) {
            add_line_drop(cursor, end, {kind}, edits);
            return;
        }
        if (mend == Mend::DropFinalLineBreak) {
            add_final_line_break_mend(cursor, kind, edits);
            return;
        }
    }
    const std::vector<TrapKind> spaces = space_kinds(kinds);
    if (spaces.empty() || parts_more_than_one_way(text, kinds)) {
        return;
    }
    const bool header = cursor.line == 1;
    if (!header && trimmed_start(text).empty()) {
        // A line of nothing but spaces among the pairs is an empty line.
        add_line_drop(cursor, end, spaces, edits);
        return;
    }
    std::string line = mended_spaces(text, header, kinds);
    if (line == text) {
        return;
    }
    // A line that lacked " = " and holds it now has its "=" mended too;
    // other findings of those kinds stay, for the modder.
    std::vector<TrapKind> mended_kinds;
    const bool pair_written = text.find(PAIR_SEPARATOR) == std::string_view::npos &&
                              line.find(PAIR_SEPARATOR) != std::string::npos;
    for (const TrapKind kind : spaces) {
        const bool about_spaces =
            kind != TrapKind::NoPairSeparator && kind != TrapKind::DanglingEquals;
        if (about_spaces || pair_written) {
            mended_kinds.push_back(kind);
        }
    }
    edits.push_back({cursor.line, begin, end, std::move(line), std::move(mended_kinds)});
}

}  // namespace

std::vector<SourceEdit> mends_for(Direction direction, std::string_view source)
{
    const std::vector<Trap> findings = findings_in(direction, source);
    std::vector<SourceEdit> edits;
    LineCursor cursor{source, std::min(source.find(END_OF_INPUT), source.size())};
    bool byte_order_mark = false;
    for (std::size_t first = 0; first < findings.size();) {
        // The findings of one line, which stand together.
        std::vector<TrapKind> kinds;
        std::size_t next = first;
        for (; next < findings.size() && findings[next].line == findings[first].line; ++next) {
            kinds.push_back(findings[next].kind);
        }
        const std::size_t line = findings[first].line;
        first = next;
        if (line == 1 && holds(kinds, TrapKind::ByteOrderMark)) {
            byte_order_mark = true;
            edits.push_back({1, 0, BYTE_ORDER_MARK_SIZE, "", {TrapKind::ByteOrderMark}});
        }
        if (direction == Direction::RawToText) {
            continue;
        }
        move_to(cursor, line);
        // The header's text begins after the mark, which goes on its own.
        if (line == 1 && byte_order_mark) {
            cursor.begin = BYTE_ORDER_MARK_SIZE;
        }
        add_text_line_mends(cursor, kinds, edits);
    }
    return edits;
}

std::string with_edits(std::string_view source, const std::vector<SourceEdit>& edits)
{
    std::string result;
    result.reserve(source.size());
    std::size_t copied = 0;
    for (const SourceEdit& edit : edits) {
        result.append(source.substr(copied, edit.begin - copied));
        result += edit.replacement;
        copied = edit.end;
    }
    result.append(source.substr(copied));
    return result;
}

MendedFile mended_file(Direction direction, std::string_view source)
{
    MendedFile file{std::string(source), {}};
    // Each line comes from its own line until a mend says otherwise.
    const auto lines =
        static_cast<std::size_t>(std::count(source.begin(), source.end(), LINE_FEED));
    for (std::size_t line = 0; line <= lines; ++line) {
        file.line_origins.push_back(line);
    }
    // Each round of mends takes bytes away, or writes " = " on a line that
    // lacked it, which no later mend takes away again: the rounds end.  A
    // mend may bring to light what it hid, as a line dropped that held the
    // first backslash of a file in the tool's layout, so that the lines
    // after it are read as pairs.
    for (;;) {
        const std::vector<SourceEdit> edits = mends_for(direction, file.text);
        if (edits.empty()) {
            break;
        }
        // A line begins after each line feed that stays, and comes from the
        // line of the first byte after it that is kept or replaced.
        std::vector<std::size_t> origins{file.line_origins.front()};
        std::size_t line = 0;
        bool line_begun = false;
        const auto take_line = [&] {
            if (line_begun) {
                origins.push_back(file.line_origins[line]);
                line_begun = false;
            }
        };
        std::size_t passed = 0;
        const auto pass = [&](std::size_t end, bool kept) {
            for (; passed < end; ++passed) {
                if (kept) {
                    take_line();
                }
                if (file.text[passed] == LINE_FEED) {
                    ++line;
                    line_begun = line_begun || kept;
                }
            }
        };
        for (const SourceEdit& edit : edits) {
            pass(edit.begin, true);
            if (!edit.replacement.empty()) {
                take_line();
            }
            pass(edit.end, false);
        }
        pass(file.text.size(), true);
        take_line();
        file.text = with_edits(file.text, edits);
        file.line_origins = std::move(origins);
    }
    return file;
}

std::string mended(Direction direction, std::string_view source)
{
    return mended_file(direction, source).text;
}
