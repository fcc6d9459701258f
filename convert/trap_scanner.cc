#include "convert/trap_scanner.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "convert/convert.h"

namespace {

constexpr char LINE_FEED = '\n';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char END_OF_INPUT = 0x1A;
// What some editors put before the text of a file saved as UTF-8.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool ends_in_trimmed_pair_separator(const RecentBytes& recent)
{
    return recent.count >= 2 && recent.last == '=' && recent.before_last == ' ';
}

void survey_byte(TrapSurvey& survey, char byte)
{
    if (survey.position < sizeof survey.first_bytes) {
        survey.first_bytes[survey.position] = byte;
    }
    ++survey.position;
    if (byte == LINE_FEED) {
        survey.first_line_ended = true;
        ++survey.line;
        survey.fields_before_line += survey.line_separators + 1;
        survey.line_length = 0;
        survey.recent = RecentBytes{};
        survey.line_separators = 0;
        survey.line_next_separator_from = 0;
        return;
    }
    const std::size_t offset = survey.line_length;
    if (completes_pair_separator(survey.recent, byte)) {
        survey.holds_pair_separator = true;
        survey.pair_separator_after_first_line =
            survey.pair_separator_after_first_line || survey.first_line_ended;
        survey.separator_after_backslash =
            survey.separator_after_backslash || survey.first_backslash_line != NO_PLACE;
        if (offset + 1 - PAIR_SEPARATOR.size() >= survey.line_next_separator_from) {
            ++survey.line_separators;
            survey.line_next_separator_from = offset + 1;
        }
    }
    if (byte == FIELD_SEPARATOR) {
        if (!survey.first_line_ended) {
            ++survey.first_line_backslashes;
        }
        if (survey.first_backslash_line == NO_PLACE) {
            survey.first_backslash_line = survey.line;
        }
    }
    remember(survey.recent, byte);
    ++survey.line_length;
}

// Whether a text file is the layout the tool writes after a line break in
// a raw value, from the line that holds the first backslash on: exactly
// what the tool writes for a raw file whose header is one line, whose
// fields hold no " = " and whose every key has its value.  So the header
// holds no backslash, no " = " follows the first backslash, and the lines
// hold the header and whole pairs: an odd number of fields.  A line
// break at the end of the file, which the tool never writes for such a
// raw file, is a finding of its own, and is left out of the count, so
// that it alone does not make the rest of the file read otherwise.
bool in_tool_layout(const TrapSurvey& survey)
{
    if (survey.first_backslash_line == NO_PLACE || survey.first_backslash_line == 0 ||
        survey.separator_after_backslash) {
        return false;
    }
    const bool final_line_break = survey.line > 0 && survey.line_length == 0;
    const std::size_t fields =
        survey.fields_before_line + (final_line_break ? 0 : survey.line_separators + 1);
    return fields % 2 == 1;
}

// The findings of a key on the first line wait for its end: a key that
// ends in " =" has a finding at its start, before theirs.  `first` tells
// to push only those at the key's start, which come before it.
void push_waiting(TrapScanner& scanner, bool first = false)
{
    std::vector<Trap>& waiting = scanner.waiting;
    const auto later = std::stable_partition(waiting.begin(), waiting.end(), [&](const Trap& trap) {
        return !first || trap.at == scanner.field_begin;
    });
    scanner.found.insert(scanner.found.end(), waiting.begin(), later);
    waiting.erase(waiting.begin(), later);
}

// A CR just before, without a line feed after it, is a byte of its field.
void check_lone_carriage_return(TrapScanner& scanner, bool line_feed_follows)
{
    if (scanner.position > 0 && scanner.previous == CARRIAGE_RETURN && !line_feed_follows &&
        !scanner.field_holds_lone_carriage_return) {
        scanner.field_holds_lone_carriage_return = true;
        add_raw_finding(scanner, {TrapKind::LoneCarriageReturn, scanner.raw_line, scanner.field,
                                  scanner.position - 1});
    }
}

void scan_raw_byte(TrapScanner& scanner, char byte)
{
    check_lone_carriage_return(scanner, byte == LINE_FEED);
    const std::size_t at = scanner.position++;
    scan_raw_field_byte(scanner, byte, at);
    if (byte == LINE_FEED) {
        push_waiting(scanner);
        if (at == 0 || scanner.previous != CARRIAGE_RETURN) {
            scanner.found.push_back({TrapKind::BareLineFeed, scanner.raw_line, scanner.field, at});
        }
        ++scanner.raw_line;
    } else if (byte == FIELD_SEPARATOR) {
        // Only the first line pairs its fields: a key there is followed by
        // " = " in the text form, and an odd field is a key.
        end_raw_field(scanner, at, true);
        const bool key_before_value = scanner.raw_line == 1 && scanner.field % 2 == 1;
        if (key_before_value && ends_in_trimmed_pair_separator(scanner.field_recent)) {
            push_waiting(scanner, true);
            scanner.found.push_back({TrapKind::KeyEndsWithEquals, scanner.raw_line, scanner.field,
                                     scanner.field_begin});
        }
        push_waiting(scanner);
        ++scanner.field;
        scanner.field_begin = at + 1;
        scanner.field_holds_pair_separator = false;
        scanner.field_holds_lone_carriage_return = false;
        scanner.field_recent = RecentBytes{};
        scanner.previous = byte;
        return;
    } else if (!scanner.field_holds_pair_separator &&
               completes_pair_separator(scanner.field_recent, byte)) {
        scanner.field_holds_pair_separator = true;
        add_raw_finding(scanner, {TrapKind::PairSeparatorInField, scanner.raw_line, scanner.field,
                                  at + 1 - PAIR_SEPARATOR.size()});
    }
    remember(scanner.field_recent, byte);
    scanner.previous = byte;
}

// Whether the survey has learnt all it needs: a raw file's first line, and
// " = " after it if that line holds no backslash, tell what the file holds.
bool survey_settled(const TrapSurvey& survey)
{
    return survey.direction == Direction::RawToText && survey.first_line_ended &&
           (survey.first_line_backslashes != 0 || survey.pair_separator_after_first_line);
}

void survey_bytes(TrapSurvey& survey, std::string_view bytes)
{
    for (const char byte : bytes) {
        if (survey.read_ended || byte == END_OF_INPUT) {
            survey.read_ended = true;
            return;
        }
        survey_byte(survey, byte);
    }
}

// How many " = " the conversion takes in `lines`: each found after the last,
// so that none overlap.
std::size_t pair_separators_taken(std::string_view lines)
{
    std::size_t taken = 0;
    for (std::size_t at = lines.find(PAIR_SEPARATOR); at != std::string_view::npos;
         at = lines.find(PAIR_SEPARATOR, at + PAIR_SEPARATOR.size())) {
        ++taken;
    }
    return taken;
}

// The whole lines at the start of `piece` that the survey of a text file may
// pass over, counting them and their fields only: those before its first
// backslash, once its first line has ended, tell nothing more.  A 0x1A among them ends the read,
// so they stop short of it.
std::string_view lines_to_pass_over(const TrapSurvey& survey, std::string_view piece)
{
    if (survey.direction != Direction::TextToRaw || !survey.first_line_ended ||
        survey.first_backslash_line != NO_PLACE) {
        return {};
    }
    std::string_view lines = piece.substr(0, piece.rfind(LINE_FEED) + 1);
    for (const char stop : {FIELD_SEPARATOR, END_OF_INPUT}) {
        const std::size_t at = lines.find(stop);
        if (at != std::string_view::npos) {
            lines = lines.substr(0, lines.rfind(LINE_FEED, at) + 1);
        }
    }
    return lines;
}

}  // namespace

// A finding in a raw field, which waits if the field is a key on the first line.
void add_raw_finding(TrapScanner& scanner, const Trap& finding)
{
    if (scanner.raw_line == 1 && scanner.field % 2 == 1) {
        scanner.waiting.push_back(finding);
    } else {
        scanner.found.push_back(finding);
    }
}

void survey_piece(TrapSurvey& survey, std::string_view piece)
{
    if (survey.read_ended || survey_settled(survey)) {
        return;
    }
    // A line begun in an earlier piece is surveyed to its end a byte at a
    // time, since what it held there counts too.
    if (survey.line_length != 0) {
        const std::size_t line_feed = piece.find(LINE_FEED);
        const std::size_t line_rest = line_feed == NO_PLACE ? piece.size() : line_feed + 1;
        survey_bytes(survey, piece.substr(0, line_rest));
        piece.remove_prefix(line_rest);
    }
    if (survey.read_ended) {
        return;
    }
    const std::string_view passed_over = lines_to_pass_over(survey, piece);
    if (!passed_over.empty()) {
        const auto lines =
            static_cast<std::size_t>(std::count(passed_over.begin(), passed_over.end(), LINE_FEED));
        survey.line += lines;
        survey.fields_before_line += lines + pair_separators_taken(passed_over);
        survey.position += passed_over.size();
        piece.remove_prefix(passed_over.size());
    }
    survey_bytes(survey, piece);
}

TrapScanner::TrapScanner(const TrapSurvey& survey)
    : direction(survey.direction),
      holds_raw_form(survey.first_line_backslashes >= 2 && !survey.holds_pair_separator),
      holds_text_form(survey.first_line_ended && survey.first_line_backslashes == 0 &&
                      survey.pair_separator_after_first_line),
      byte_order_mark(survey.position >= BYTE_ORDER_MARK.size() &&
                      std::string_view(survey.first_bytes, sizeof survey.first_bytes) ==
                          BYTE_ORDER_MARK),
      tool_layout(in_tool_layout(survey)),
      first_backslash_line(survey.first_backslash_line)
{
    if (direction == Direction::RawToText) {
        if (holds_text_form) {
            found.push_back({TrapKind::TextFormInRawName, 1, 0, 0});
        }
        if (byte_order_mark) {
            found.push_back({TrapKind::ByteOrderMark, 1, 0, 0});
        }
    } else {
        start_text_scan(*this);
    }
}

void scan_piece(TrapScanner& scanner, std::string_view piece)
{
    if (scanner.read_ended) {
        return;
    }
    if (scanner.direction == Direction::TextToRaw) {
        scan_text_piece(scanner, piece);
        return;
    }
    for (const char byte : piece) {
        if (byte == END_OF_INPUT) {
            scanner.read_ended = true;
            return;
        }
        scan_raw_byte(scanner, byte);
    }
}

void end_scan(TrapScanner& scanner)
{
    if (scanner.direction == Direction::TextToRaw) {
        if (scanner.carriage_return_waits) {
            scanner.carriage_return_waits = false;
            scan_text_byte(scanner, CARRIAGE_RETURN);
        }
        end_text_line(scanner, true);
        return;
    }
    check_lone_carriage_return(scanner, false);
    end_raw_fields(scanner);
    push_waiting(scanner);
    if (scanner.read_ended) {
        scanner.found.push_back(
            {TrapKind::AfterEndMarker, scanner.raw_line, scanner.field, scanner.position});
    }
}
