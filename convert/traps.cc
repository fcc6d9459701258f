#include "convert/traps.h"

#include <algorithm>

#include "convert/convert.h"

namespace {

constexpr char LINE_FEED = '\n';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char END_OF_INPUT = 0x1A;
constexpr std::size_t NOWHERE = std::string_view::npos;
// What a text line is when an editor has trimmed the space after its " = ".
constexpr std::string_view TRIMMED_PAIR_SEPARATOR = " =";
// What some editors put before the text of a file saved as UTF-8.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// A longer line is shown in part, around the trap.
constexpr std::size_t LONGEST_EXCERPT = 72;
constexpr std::size_t EXCERPT_LEAD = 24;

bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool holds_pair_separator_at(std::string_view text, std::size_t at)
{
    return text.compare(at, PAIR_SEPARATOR.size(), PAIR_SEPARATOR) == 0;
}

bool is_blank(char byte)
{
    return byte == ' ' || byte == '\t';
}

// What the conversions read of `source`: the bytes before the first 0x1A.
std::string_view read_part(std::string_view source)
{
    return source.substr(0, source.find(END_OF_INPUT));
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

// Where " = " stands in a text line, each place, overlapping ones too.
std::vector<std::size_t> pair_separators_in(std::string_view line)
{
    std::vector<std::size_t> places;
    for (std::size_t at = line.find(PAIR_SEPARATOR); at != NOWHERE;
         at = line.find(PAIR_SEPARATOR, at + 1)) {
        places.push_back(at);
    }
    return places;
}

// How many " = " before `end` the conversion turns into field separators:
// it takes the first and searches on after it, so they never overlap.
std::size_t separators_taken_before(std::string_view line, std::size_t end)
{
    std::size_t taken = 0;
    for (std::size_t at = line.find(PAIR_SEPARATOR);
         at != NOWHERE && at + PAIR_SEPARATOR.size() <= end;
         at = line.find(PAIR_SEPARATOR, at + PAIR_SEPARATOR.size())) {
        ++taken;
    }
    return taken;
}

// A line of a text file as the conversion reads it, without its line end,
// and where it begins in the file.
struct TextLine {
    std::string_view text;
    std::size_t begin;
};

// The lines of the part of a text file that is read: the last one is what
// follows the last line feed, possibly nothing.
std::vector<TextLine> text_lines(std::string_view read)
{
    std::vector<TextLine> lines;
    for (std::size_t begin = 0;;) {
        const std::size_t line_feed = read.find(LINE_FEED, begin);
        if (line_feed == NOWHERE) {
            lines.push_back({read.substr(begin), begin});
            return lines;
        }
        std::string_view text = read.substr(begin, line_feed - begin);
        if (ends_with(text, std::string_view(&CARRIAGE_RETURN, 1))) {
            text.remove_suffix(1);
        }
        lines.push_back({text, begin});
        begin = line_feed + 1;
    }
}

std::size_t first_line_with_backslash(const std::vector<TextLine>& lines)
{
    const auto found = std::find_if(lines.begin(), lines.end(), [](const TextLine& line) {
        return line.text.find(FIELD_SEPARATOR) != NOWHERE;
    });
    return found == lines.end() ? NOWHERE : static_cast<std::size_t>(found - lines.begin());
}

// Whether a text file is the layout the tool writes after a line break in
// a raw value, from the line `first` on, which holds the first backslash:
// nothing on that line after the backslash is paired, the fields after it
// stand one per line, and no line after it holds an equals sign, as a key
// = value line would.  With no line after it, which the file's final line
// break does not make, the backslash's field tells: a value that holds a
// space reads as prose broken over two lines, one without, such as
// "models\weapons\v.mdl", as a path.
bool in_tool_layout(const std::vector<TextLine>& lines, std::size_t first)
{
    const std::string_view line = lines[first].text;
    const std::size_t backslash = line.find(FIELD_SEPARATOR);
    if (line.find(PAIR_SEPARATOR, backslash) != NOWHERE) {
        return false;
    }
    std::size_t end = lines.size();
    if (end > first + 1 && lines.back().text.empty()) {
        --end;
    }
    if (end == first + 1) {
        const std::size_t separator = line.rfind(PAIR_SEPARATOR, backslash);
        const std::size_t field_begin =
            separator == NOWHERE ? 0 : separator + PAIR_SEPARATOR.size();
        return line.find(' ', field_begin) != NOWHERE;
    }
    return std::none_of(lines.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                        lines.begin() + static_cast<std::ptrdiff_t>(end),
                        [](const TextLine& later) { return later.text.find('=') != NOWHERE; });
}

// A text file's lines, and how they are meant: up to which line they are
// key = value lines (every line, unless the tool's own layout follows the
// first backslash).
struct TextReading {
    std::vector<TextLine> lines;
    std::size_t first_backslash = NOWHERE;
    bool tool_layout = false;

    bool pairing(std::size_t index) const { return !tool_layout || index <= first_backslash; }
};

TextReading read_text(std::string_view read)
{
    TextReading reading{text_lines(read)};
    reading.first_backslash = first_line_with_backslash(reading.lines);
    reading.tool_layout = reading.first_backslash != NOWHERE &&
                          in_tool_layout(reading.lines, reading.first_backslash);
    return reading;
}

// The trap of a text line after the header, if it has one.  Its first
// field is `field`.  Among the key = value lines, every line must be a pair.
void add_line_trap(const TextLine& line, std::size_t line_number, std::size_t field, bool last_line,
                   bool pairing, std::vector<Trap>& traps)
{
    const std::string_view text = line.text;
    const std::vector<std::size_t> separators = pair_separators_in(text);
    if (text.empty()) {
        if (last_line) {
            traps.push_back({TrapKind::FinalLineBreak, line_number, field, line.begin});
        } else if (pairing) {
            traps.push_back({TrapKind::EmptyLine, line_number, field, line.begin});
        }
    } else if (separators.empty()) {
        if (pairing) {
            traps.push_back({ends_with(text, TRIMMED_PAIR_SEPARATOR) ? TrapKind::DanglingEquals
                                                                     : TrapKind::NoPairSeparator,
                             line_number, field, line.begin});
        }
    } else if (separators.size() > 1) {
        // " = = " is a key ending in " =", or a value beginning with "= ";
        // further " = " split the value.
        const bool overlapping = separators[1] - separators[0] < PAIR_SEPARATOR.size();
        traps.push_back(overlapping ? Trap{TrapKind::DanglingEquals, line_number, field,
                                           line.begin + separators[0]}
                                    : Trap{TrapKind::PairSeparatorTwice, line_number, field + 1,
                                           line.begin + separators[1]});
    }
}

std::vector<Trap> text_traps(std::string_view source)
{
    std::vector<Trap> traps;
    const std::string_view read = read_part(source);
    const TextReading reading = read_text(read);
    const std::vector<TextLine>& lines = reading.lines;
    std::size_t field = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const TextLine& line = lines[index];
        const std::size_t line_number = index + 1;
        const bool last_line = index + 1 == lines.size();
        const bool pairing = reading.pairing(index);
        if (index == 0) {
            const std::size_t separator = line.text.find(PAIR_SEPARATOR);
            if (separator != NOWHERE) {
                traps.push_back({TrapKind::HeaderHoldsPairSeparator, line_number, field,
                                 line.begin + separator});
            }
        } else {
            add_line_trap(line, line_number, field, last_line, pairing, traps);
        }
        const std::size_t backslash = line.text.find(FIELD_SEPARATOR);
        if (backslash != NOWHERE) {
            traps.push_back({reading.tool_layout ? TrapKind::LineBreakInValue : TrapKind::Backslash,
                             line_number, field + separators_taken_before(line.text, backslash),
                             line.begin + backslash});
        }
        const std::size_t fields_after = separators_taken_before(line.text, line.text.size());
        if (last_line && read.size() < source.size()) {
            traps.push_back(
                {TrapKind::AfterEndMarker, line_number, field + fields_after, read.size()});
        }
        field += fields_after + 1;
    }
    return traps;
}

// Stray spaces on a key = value line, or on the header (`header`): around
// the key and the value.  The space of " = " at either end of a line is
// the separator's: " = value" is an empty key, "key = " an empty value.
void add_space_mistakes(const TextLine& line, std::size_t line_number, std::size_t field,
                        bool header, std::vector<Trap>& mistakes)
{
    const std::string_view text = line.text;
    if (text.empty()) {
        return;
    }
    const std::size_t separator = header ? NOWHERE : text.find(PAIR_SEPARATOR);
    if (is_blank(text.front()) && separator != 0) {
        mistakes.push_back({TrapKind::SpaceAtLineStart, line_number, field, line.begin});
    }
    std::string_view last_field = text;
    if (separator != NOWHERE) {
        const std::string_view key = text.substr(0, separator);
        last_field = text.substr(separator + PAIR_SEPARATOR.size());
        if ((!key.empty() && is_blank(key.back())) ||
            (!last_field.empty() && is_blank(last_field.front()))) {
            mistakes.push_back(
                {TrapKind::SpaceAroundSeparator, line_number, field, line.begin + separator});
        }
        // Spaces after the separator's own are that mistake, not this one.
        last_field.remove_prefix(std::min(last_field.size(), last_field.find_first_not_of(" \t")));
    }
    if (!last_field.empty() && is_blank(last_field.back())) {
        mistakes.push_back(
            {TrapKind::SpaceAtLineEnd, line_number, field, line.begin + text.size() - 1});
    }
}

std::vector<Trap> text_mistakes(std::string_view source)
{
    std::vector<Trap> mistakes;
    const TextReading reading = read_text(read_part(source));
    const std::vector<TextLine>& lines = reading.lines;
    std::size_t field = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (reading.pairing(index)) {
            add_space_mistakes(lines[index], index + 1, field, index == 0, mistakes);
        }
        field += separators_taken_before(lines[index].text, lines[index].text.size()) + 1;
    }
    return mistakes;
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

// Writes `byte` as a person can read it in a line of output.
void append_readable(std::string& text, char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    if (byte == '\t') {
        text += "<tab>";
    } else if (value < 0x20 || value == 0x7F) {
        constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";
        text += "<0x";
        text += HEX_DIGITS[value >> 4];
        text += HEX_DIGITS[value & 0x0F];
        text += '>';
    } else {
        text += byte;
    }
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

Severity severity_of(TrapKind kind)
{
    return kind == TrapKind::BareLineFeed || kind == TrapKind::LineBreakInValue ? Severity::Note
                                                                                : Severity::Warning;
}

std::string_view severity_name(Severity severity)
{
    return severity == Severity::Note ? "note" : "warning";
}

std::string_view name_of(TrapKind kind)
{
    switch (kind) {
        case TrapKind::NoPairSeparator:
            return "no_pair_separator";
        case TrapKind::EmptyLine:
            return "empty_line";
        case TrapKind::DanglingEquals:
            return "dangling_equals";
        case TrapKind::PairSeparatorTwice:
            return "pair_separator_twice";
        case TrapKind::HeaderHoldsPairSeparator:
            return "header_holds_pair_separator";
        case TrapKind::Backslash:
            return "backslash";
        case TrapKind::LineBreakInValue:
            return "line_break_in_value";
        case TrapKind::FinalLineBreak:
            return "final_line_break";
        case TrapKind::PairSeparatorInField:
            return "pair_separator_in_field";
        case TrapKind::KeyEndsWithEquals:
            return "key_ends_with_equals";
        case TrapKind::BareLineFeed:
            return "bare_line_feed";
        case TrapKind::AfterEndMarker:
            return "after_end_marker";
        case TrapKind::ByteOrderMark:
            return "byte_order_mark";
        case TrapKind::SpaceAtLineStart:
            return "space_at_line_start";
        case TrapKind::SpaceAroundSeparator:
            return "space_around_separator";
        case TrapKind::SpaceAtLineEnd:
            return "space_at_line_end";
        case TrapKind::RawFormInTextName:
            return "raw_form_in_text_name";
        case TrapKind::TextFormInRawName:
            return "text_form_in_raw_name";
    }
    return "unknown";
}

std::string_view sentence_of(TrapKind kind)
{
    switch (kind) {
        case TrapKind::NoPairSeparator:
            return "no \" = \" between key and value, so the line becomes one field and every "
                   "later field slips one place; write \"key = value\"";
        case TrapKind::EmptyLine:
            return "an empty line, which becomes a field of its own, so every later field slips "
                   "one place; remove it";
        case TrapKind::DanglingEquals:
            return "\" =\" where \" = \" belongs (a value lost to trimmed spaces, or a key "
                   "ending in \" =\"), so the pair does not come back as written";
        case TrapKind::PairSeparatorTwice:
            return "\" = \" more than once, and each one parts two fields, so every later field "
                   "slips one place";
        case TrapKind::HeaderHoldsPairSeparator:
            return "the header holds \" = \", which parts it in two fields, so every later field "
                   "slips one place";
        case TrapKind::Backslash:
            return "a backslash, which the raw form holds as a line break; write paths with "
                   "forward slashes (/)";
        case TrapKind::LineBreakInValue:
            return "a backslash for a line break inside the value, the fields after it one per "
                   "line, as the tool writes them";
        case TrapKind::FinalLineBreak:
            return "the file ends with a line break, which gives the raw file an empty last "
                   "field; remove it";
        case TrapKind::PairSeparatorInField:
            return "a field holds \" = \", which the text form reads as the place between a key "
                   "and its value, so it comes back split in two";
        case TrapKind::KeyEndsWithEquals:
            return "a key ends in \" =\", so converted there and back its equals sign moves over "
                   "to its value";
        case TrapKind::BareLineFeed:
            return "a line break without a CR before it, inside a value; it comes back as CR LF, "
                   "which is harmless";
        case TrapKind::AfterEndMarker:
            return "the byte 0x1A ends the file for the tool, so nothing after it is read and it "
                   "is lost in the other form";
        case TrapKind::ByteOrderMark:
            return "a byte order mark (EF BB BF, \"UTF-8 with BOM\") begins the file and becomes "
                   "part of the header; save the file without it";
        case TrapKind::SpaceAtLineStart:
            return "a space or tab before the key (or the header), which becomes part of it, and "
                   "the game will not match it";
        case TrapKind::SpaceAroundSeparator:
            return "more than one space, or a tab, beside the \"=\", which becomes part of the "
                   "key or the value; write one space on each side";
        case TrapKind::SpaceAtLineEnd:
            return "a space or tab after the value (or the header), which becomes part of it";
        case TrapKind::RawFormInTextName:
            return "the file holds the raw form (fields joined by backslashes) but its name ends "
                   "in \".txt\", so the tool reads it as the text form; take \".txt\" off its "
                   "name";
        case TrapKind::TextFormInRawName:
            return "the file holds the text form (\"key = value\" lines) but its name does not "
                   "end in \".txt\" in lower case, so the tool reads it as the raw form; end its "
                   "name in \".txt\"";
    }
    return "something that will not come back as it is";
}

std::string line_excerpt(std::string_view source, const Trap& trap)
{
    const std::size_t at = std::min(trap.at, source.size());
    const std::size_t line_feed_before = at == 0 ? NOWHERE : source.rfind(LINE_FEED, at - 1);
    const std::size_t begin = line_feed_before == NOWHERE ? 0 : line_feed_before + 1;
    std::size_t end = std::min(source.find(LINE_FEED, at), source.size());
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
    for (std::size_t index = from; index < to; ++index) {
        append_readable(excerpt, source[index]);
    }
    if (to < end) {
        excerpt += "...";
    }
    return excerpt;
}
