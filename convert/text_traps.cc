// The checks of the text form: its lines, how they are meant, and their
// traps and stray spaces.
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "convert/trap_scan.h"

namespace {

bool is_blank(char byte)
{
    return byte == ' ' || byte == '\t';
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

}  // namespace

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

namespace {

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

}  // namespace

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
