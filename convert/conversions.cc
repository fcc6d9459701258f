#include "convert/convert.h"

namespace {

constexpr std::string_view LINE_FEED = "\n";

// Writes `line` with each backslash replaced by what `replacement_for` gives
// for it; the backslashes are counted from 0.  The pieces go straight to the
// target, so no edited copy of a long line is ever made.
template <typename Replacement>
void write_replacing_backslashes(std::string_view line, TargetWriter& target,
                                 Replacement replacement_for)
{
    std::size_t count = 0;
    for (;;) {
        const std::size_t found = line.find(FIELD_SEPARATOR);
        if (found == std::string_view::npos) {
            target.write(line);
            return;
        }
        target.write(line.substr(0, found));
        target.write(replacement_for(count++));
        line.remove_prefix(found + 1);
    }
}

// The first raw line holds the header and then key, value, key, value ...:
// its backslashes become, in turn, a line feed, " = ", a line feed, " = " ...
void write_header_and_pairs(std::string_view line, TargetWriter& target)
{
    write_replacing_backslashes(line, target, [](std::size_t index) {
        return index % 2 == 0 ? LINE_FEED : PAIR_SEPARATOR;
    });
}

// Fields after a raw line feed are no longer paired: one field per line.
void write_one_field_per_line(std::string_view line, TargetWriter& target)
{
    write_replacing_backslashes(line, target, [](std::size_t) { return LINE_FEED; });
}

// Finds the next " = " by its equals sign, which is rarer in a line than the
// spaces around it.
std::size_t find_pair_separator(std::string_view line)
{
    std::size_t equals = 1;
    for (;;) {
        equals = line.find(PAIR_SEPARATOR[1], equals);
        if (equals == std::string_view::npos || equals + 1 >= line.size()) {
            return std::string_view::npos;
        }
        if (line[equals - 1] == PAIR_SEPARATOR[0] && line[equals + 1] == PAIR_SEPARATOR[2]) {
            return equals - 1;
        }
        ++equals;
    }
}

// A text line turns back into raw fields: each " = " becomes a field
// separator and each backslash the raw line feed it stands for.  The
// separators written here are never themselves turned into line feeds.
void write_text_line_as_fields(std::string_view line, TargetWriter& target)
{
    for (;;) {
        const std::size_t found = find_pair_separator(line);
        if (found == std::string_view::npos) {
            write_one_field_per_line(line, target);
            return;
        }
        write_one_field_per_line(line.substr(0, found), target);
        target.write(FIELD_SEPARATOR);
        line.remove_prefix(found + PAIR_SEPARATOR.size());
    }
}

// Both conversions walk the source the same way: while it is not at its
// end, read a line and hand it over with its number, counting from 0.  A
// failed read or write ends the walk at once.
template <typename HandleLine>
ConversionResult convert_lines(LineSource& source, TargetWriter& target, HandleLine handle_line)
{
    std::size_t number = 0;
    while (!source.at_end() && !target.failed()) {
        const std::string_view line = source.read_line();
        if (source.failed()) {
            break;
        }
        handle_line(line, number++);
    }
    return source.failed() || target.failed() ? ConversionResult::NotFinished
                                              : ConversionResult::Finished;
}

}  // namespace

ConversionResult raw_to_text(LineSource& source, TargetWriter& target)
{
    return convert_lines(source, target, [&](std::string_view line, std::size_t number) {
        if (number == 0) {
            write_header_and_pairs(line, target);
        } else {
            write_one_field_per_line(line, target);
        }
        // The line ended in a raw line feed, which the text form writes as a
        // backslash.  The last line has none.
        if (!source.at_end()) {
            target.write(FIELD_SEPARATOR);
        }
    });
}

ConversionResult text_to_raw(LineSource& source, TargetWriter& target)
{
    return convert_lines(source, target, [&](std::string_view line, std::size_t number) {
        // Every line after the first begins a new field, even the empty line
        // that follows a final line feed.
        if (number > 0) {
            target.write(FIELD_SEPARATOR);
        }
        write_text_line_as_fields(line, target);
    });
}
