// The likely mistakes of the raw form's fields, as its bytes come: what the
// text form's checks find on the lines of the text file the tool writes
// from it, found here in the fields themselves, so that a raw file the
// checker passes gives a text file it passes too.
#include <cstddef>
#include <string>

#include "convert/convert.h"
#include "convert/trap_scanner.h"

namespace {

constexpr char LINE_FEED = '\n';

bool is_blank(char byte)
{
    return byte == ' ' || byte == '\t';
}

bool is_key(const TrapScanner& scanner)
{
    return scanner.field % 2 == 1;
}

}  // namespace

void scan_raw_field_byte(TrapScanner& scanner, char byte, std::size_t at)
{
    // A file that holds the text form is told so, and its lines are not
    // read as fields.
    if (byte == FIELD_SEPARATOR || scanner.holds_text_form) {
        return;
    }
    const RecentBytes& recent = scanner.field_recent;
    if (recent.count == 0 && is_blank(byte)) {
        scanner.field_starts_blank = true;
        add_raw_finding(scanner, {TrapKind::SpaceAtFieldEdge, scanner.raw_line, scanner.field, at});
    }
    if (recent.count == 1 && recent.last == '\xC2' && byte == '\xA0') {
        scanner.field_starts_with_no_break_space = true;
        add_raw_finding(scanner, {TrapKind::NoBreakSpace, scanner.raw_line, scanner.field, at - 1});
    }
    if (byte == LINE_FEED) {
        // The header's first line feed, on the line it ends.
        if (scanner.field == 0 && !scanner.field_holds_line_feed) {
            scanner.found.push_back({TrapKind::HeaderHoldsLineBreak, scanner.raw_line, 0, at});
        }
        scanner.field_holds_line_feed = true;
    }
    if (is_key(scanner) && recent.count <= LONGEST_REMEMBERED_KEY) {
        scanner.line_start += byte;
    }
}

void end_raw_field(TrapScanner& scanner, std::size_t at, bool at_backslash)
{
    if (scanner.holds_text_form) {
        return;
    }
    const RecentBytes& recent = scanner.field_recent;
    const std::size_t line = scanner.raw_line;
    const std::size_t field = scanner.field;
    if (recent.count == 0 && (is_key(scanner) || (field == 0 && at_backslash))) {
        add_raw_finding(scanner, {TrapKind::EmptyHeaderOrKey, line, field, at});
    }
    if (!scanner.field_starts_blank && recent.count > 0 && is_blank(recent.last)) {
        add_raw_finding(scanner, {TrapKind::SpaceAtFieldEdge, line, field, at - 1});
    }
    if (!scanner.field_starts_with_no_break_space && recent.count >= 2 &&
        recent.before_last == '\xC2' && recent.last == '\xA0') {
        add_raw_finding(scanner, {TrapKind::NoBreakSpace, line, field, at - 2});
    }
    // A key is remembered as the text form's checks remember it: on one
    // line, and not too long, among not too many.
    std::string& key = scanner.line_start;
    if (is_key(scanner) && !scanner.field_holds_line_feed && !key.empty() &&
        key.size() <= LONGEST_REMEMBERED_KEY && scanner.keys.size() <= MOST_REMEMBERED_KEYS) {
        if (!scanner.keys.insert(key).second) {
            add_raw_finding(scanner, {TrapKind::DuplicateKey, line, field, scanner.field_begin});
        }
    }
    key.clear();
    scanner.field_holds_line_feed = false;
    scanner.field_starts_blank = false;
    scanner.field_starts_with_no_break_space = false;
}

void end_raw_fields(TrapScanner& scanner)
{
    if (scanner.holds_text_form) {
        return;
    }
    const std::size_t end = scanner.position;
    const bool last_empty = scanner.field_recent.count == 0;
    end_raw_field(scanner, end, false);
    // The text form shows the last field alone on its last line, where it
    // is a key without its value, or an empty field after a line break.
    if (is_key(scanner)) {
        add_raw_finding(scanner, {TrapKind::KeyWithoutValue, scanner.raw_line, scanner.field, end});
    } else if (scanner.field > 0 && last_empty && scanner.raw_line > 1) {
        scanner.found.push_back({TrapKind::EmptyLastField, scanner.raw_line, scanner.field, end});
    }
}
