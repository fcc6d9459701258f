#include "convert/convert.h"

namespace {

// Writes `piece` with each backslash replaced by what `replace_backslash`
// writes for it.  The parts go straight to the target, so no edited copy of
// a long line is ever made.
template <typename ReplaceBackslash>
void write_replacing_backslashes(std::string_view piece, TargetWriter& target,
                                 ReplaceBackslash replace_backslash)
{
    for (;;) {
        const std::size_t found = piece.find(FIELD_SEPARATOR);
        if (found == std::string_view::npos) {
            target.write(piece);
            return;
        }
        target.write(piece.substr(0, found));
        replace_backslash();
        piece.remove_prefix(found + 1);
    }
}

// Fields after a raw line feed are no longer paired: one field per line.
void write_one_field_per_line(std::string_view piece, TargetWriter& target)
{
    write_replacing_backslashes(piece, target, [&] { target.write_line_feed(); });
}

// Finds the next " = " by its equals sign, which is rarer in a line than the
// spaces around it.
std::size_t find_pair_separator(std::string_view piece)
{
    std::size_t equals = 1;
    for (;;) {
        equals = piece.find(PAIR_SEPARATOR[1], equals);
        if (equals == std::string_view::npos || equals + 1 >= piece.size()) {
            return std::string_view::npos;
        }
        if (piece[equals - 1] == PAIR_SEPARATOR[0] && piece[equals + 1] == PAIR_SEPARATOR[2]) {
            return equals - 1;
        }
        ++equals;
    }
}

// How many of the last bytes of `piece` begin a " = " that the bytes after
// them may complete.
std::size_t pair_separator_begun_at_end(std::string_view piece)
{
    for (std::size_t length = PAIR_SEPARATOR.size() - 1; length > 0; --length) {
        if (piece.size() >= length &&
            piece.substr(piece.size() - length) == PAIR_SEPARATOR.substr(0, length)) {
            return length;
        }
    }
    return 0;
}

// Both conversions walk the source the same way: while it is not at its
// end, read the next piece of a line and hand it over with the number of
// its line, counting from 0.  A line that ended in a line feed is followed
// by a field separator, which is what a line break of the one form is in
// the other.  A failed read or write ends the walk at once.
template <typename HandlePiece>
ConversionResult convert_lines(LineSource& source, TargetWriter& target, HandlePiece handle_piece)
{
    std::size_t line_number = 0;
    while (!source.at_end() && !target.failed()) {
        const std::string_view piece = source.read_piece();
        if (source.failed()) {
            break;
        }
        handle_piece(piece, line_number);
        if (source.line_ended()) {
            if (!source.at_end()) {
                target.write(FIELD_SEPARATOR);
            }
            ++line_number;
        }
    }
    return source.failed() || target.failed() ? ConversionResult::NotFinished
                                              : ConversionResult::Finished;
}

}  // namespace

ConversionResult raw_to_text(LineSource& source, TargetWriter& target)
{
    // The first raw line holds the header and then key, value, key, value
    // ...: its backslashes become, in turn, a line feed, " = ", a line feed,
    // " = " ...
    bool next_field_is_a_key = true;
    return convert_lines(source, target, [&](std::string_view piece, std::size_t line_number) {
        if (line_number > 0) {
            write_one_field_per_line(piece, target);
            return;
        }
        write_replacing_backslashes(piece, target, [&] {
            if (next_field_is_a_key) {
                target.write_line_feed();
            } else {
                target.write(PAIR_SEPARATOR);
            }
            next_field_is_a_key = !next_field_is_a_key;
        });
    });
}

ConversionResult text_to_raw(LineSource& source, TargetWriter& target)
{
    // A text line turns back into raw fields: each " = " becomes a field
    // separator and each backslash the raw line feed it stands for.  The
    // separators written here are never themselves turned into line feeds.
    return convert_lines(source, target, [&](std::string_view piece, std::size_t) {
        // Few text lines hold a backslash: one look for it spares a look
        // in every field.
        const bool holds_backslash = piece.find(FIELD_SEPARATOR) != std::string_view::npos;
        const auto write_field = [&](std::string_view field) {
            if (holds_backslash) {
                write_one_field_per_line(field, target);
            } else {
                target.write(field);
            }
        };
        for (std::size_t found = 0; (found = find_pair_separator(piece)) != std::string_view::npos;
             piece.remove_prefix(found + PAIR_SEPARATOR.size())) {
            write_field(piece.substr(0, found));
            target.write(FIELD_SEPARATOR);
        }
        // A " = " may lie across two pieces of a line: its beginning waits
        // for the rest.
        if (!source.line_ended()) {
            const std::size_t begun = pair_separator_begun_at_end(piece);
            source.hand_back(begun);
            piece.remove_suffix(begun);
        }
        write_field(piece);
    });
}
