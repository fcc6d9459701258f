#include "convert/traps.h"

#include "convert/convert.h"

namespace {

constexpr char LINE_FEED = '\n';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char END_OF_INPUT = 0x1A;
// What a text line is when an editor has trimmed the space after its " = ".
constexpr std::string_view TRIMMED_PAIR_SEPARATOR = " =";

bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool holds_pair_separator_at(std::string_view text, std::size_t at)
{
    return text.compare(at, PAIR_SEPARATOR.size(), PAIR_SEPARATOR) == 0;
}

std::vector<Trap> raw_traps(std::string_view source)
{
    std::vector<Trap> traps;
    const std::size_t end_marker = source.find(END_OF_INPUT);
    const std::string_view read = source.substr(0, end_marker);
    std::size_t line = 1;
    std::size_t field = 0;
    std::size_t field_begin = 0;
    bool field_holds_pair_separator = false;
    for (std::size_t at = 0; at < read.size(); ++at) {
        const char byte = read[at];
        if (byte == LINE_FEED) {
            if (at == 0 || read[at - 1] != CARRIAGE_RETURN) {
                traps.push_back({TrapKind::BareLineFeed, line, field});
            }
            ++line;
        } else if (byte == FIELD_SEPARATOR) {
            // Only the first line pairs its fields: a key there is followed
            // by " = " in the text form, and an odd field is a key.
            const bool key_before_value = line == 1 && field % 2 == 1;
            if (key_before_value &&
                ends_with(read.substr(field_begin, at - field_begin), TRIMMED_PAIR_SEPARATOR)) {
                traps.push_back({TrapKind::KeyEndsWithEquals, line, field});
            }
            ++field;
            field_begin = at + 1;
            field_holds_pair_separator = false;
        } else if (!field_holds_pair_separator && holds_pair_separator_at(read, at)) {
            traps.push_back({TrapKind::PairSeparatorInField, line, field});
            field_holds_pair_separator = true;
        }
    }
    if (end_marker != std::string_view::npos) {
        traps.push_back({TrapKind::AfterEndMarker, line, field});
    }
    return traps;
}

// Where " = " stands in a text line, each place, overlapping ones too.
std::vector<std::size_t> pair_separators_in(std::string_view line)
{
    std::vector<std::size_t> places;
    for (std::size_t at = line.find(PAIR_SEPARATOR); at != std::string_view::npos;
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
         at != std::string_view::npos && at + PAIR_SEPARATOR.size() <= end;
         at = line.find(PAIR_SEPARATOR, at + PAIR_SEPARATOR.size())) {
        ++taken;
    }
    return taken;
}

// The trap of a text line after the header, if it has one.  `line_number`
// counts from 1; the line's first field is `field`.  Among the key = value
// lines, every line must be a pair.
void add_line_trap(std::string_view line, std::size_t line_number, std::size_t field,
                   bool last_line, bool pairing, std::vector<Trap>& traps)
{
    const std::vector<std::size_t> separators = pair_separators_in(line);
    if (line.empty()) {
        if (last_line) {
            traps.push_back({TrapKind::FinalLineBreak, line_number, field});
        } else if (pairing) {
            traps.push_back({TrapKind::EmptyLine, line_number, field});
        }
    } else if (separators.empty()) {
        if (pairing) {
            traps.push_back({ends_with(line, TRIMMED_PAIR_SEPARATOR) ? TrapKind::DanglingEquals
                                                                     : TrapKind::NoPairSeparator,
                             line_number, field});
        }
    } else if (separators.size() > 1) {
        // " = = " is a key ending in " =", or a value beginning with "= ";
        // further " = " split the value.
        const bool overlapping = separators[1] - separators[0] < PAIR_SEPARATOR.size();
        traps.push_back(overlapping ? Trap{TrapKind::DanglingEquals, line_number, field}
                                    : Trap{TrapKind::PairSeparatorInField, line_number, field + 1});
    }
}

std::vector<Trap> text_traps(std::string_view source)
{
    std::vector<Trap> traps;
    const std::size_t end_marker = source.find(END_OF_INPUT);
    const std::string_view read = source.substr(0, end_marker);
    std::size_t field = 0;
    bool pairing = true;
    std::size_t line_begin = 0;
    for (std::size_t line_number = 1;; ++line_number) {
        const std::size_t line_feed = read.find(LINE_FEED, line_begin);
        const bool last_line = line_feed == std::string_view::npos;
        std::string_view line =
            read.substr(line_begin, last_line ? std::string_view::npos : line_feed - line_begin);
        if (!last_line && ends_with(line, std::string_view(&CARRIAGE_RETURN, 1))) {
            line.remove_suffix(1);
        }

        if (line_number == 1) {
            if (line.find(PAIR_SEPARATOR) != std::string_view::npos) {
                traps.push_back({TrapKind::PairSeparatorInField, line_number, field});
            }
        } else {
            add_line_trap(line, line_number, field, last_line, pairing, traps);
        }
        const std::size_t backslash = line.find(FIELD_SEPARATOR);
        if (backslash != std::string_view::npos) {
            traps.push_back({TrapKind::Backslash, line_number,
                             field + separators_taken_before(line, backslash)});
            pairing = false;
        }

        const std::size_t fields_after = separators_taken_before(line, line.size());
        if (last_line) {
            if (end_marker != std::string_view::npos) {
                traps.push_back({TrapKind::AfterEndMarker, line_number, field + fields_after});
            }
            return traps;
        }
        field += fields_after + 1;
        line_begin = line_feed + 1;
    }
}

}  // namespace

std::vector<Trap> traps_in(Direction direction, std::string_view source)
{
    return direction == Direction::RawToText ? raw_traps(source) : text_traps(source);
}
