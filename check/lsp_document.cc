#include "check/lsp_document.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/names.h"
#include "convert/mends.h"
#include "convert/naming.h"
#include "convert/shown.h"
#include "convert/traps.h"

using nlohmann::json;

namespace {

constexpr std::string_view SOURCE_NAME = "weapon-file-check";
// The severities of an LSP Diagnostic.
constexpr int WARNING = 2;
constexpr int INFORMATION = 3;
// A longer line is shown cut in a quick fix's title.
constexpr std::size_t LONGEST_TITLE_LINE = 48;

int hex_value(char digit)
{
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

// The bytes that a URI's %XX escapes stand for; a "%" that begins no escape
// stands for itself.
std::string percent_decoded(std::string_view text)
{
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const int high = at + 2 < text.size() && text[at] == '%' ? hex_value(text[at + 1]) : -1;
        const int low = high >= 0 ? hex_value(text[at + 2]) : -1;
        if (low >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            at += 2;
        } else {
            bytes += text[at];
        }
    }
    return bytes;
}

bool is_line_break(char byte)
{
    return byte == '\n' || byte == '\r';
}

// An editor's line and character, and the way back from a place in the
// text to them.  Lines end, for an editor as the protocol tells, at "\n",
// "\r\n" and a lone "\r".  The places asked for mostly come in order, so
// the characters of a line are counted from the last place asked on it,
// and a line holding many findings is still read once.
struct PositionFinder {
    std::string_view text;
    PositionEncoding encoding = PositionEncoding::Utf16;
    std::vector<std::size_t> line_starts;
    std::size_t place = 0;
    std::size_t line = 0;
    std::size_t character = 0;
};

PositionFinder finder_for(std::string_view text, PositionEncoding encoding)
{
    PositionFinder finder{text, encoding, {0}};
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' ||
            (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
            finder.line_starts.push_back(at + 1);
        }
    }
    return finder;
}

// How many units of the encoding the byte adds to a character count: in
// UTF-16 a character of four UTF-8 bytes takes two units, one of fewer
// bytes one, and the bytes that continue a character none.
std::size_t units_of(unsigned char byte, PositionEncoding encoding)
{
    if (encoding == PositionEncoding::Utf8) {
        return 1;
    }
    if ((byte & 0xC0U) == 0x80U) {
        return 0;
    }
    return byte >= 0xF0U ? 2 : 1;
}

struct Position {
    std::size_t line = 0;
    std::size_t character = 0;
};

struct Range {
    Position start;
    Position end;
};

Position position_at(PositionFinder& finder, std::size_t place)
{
    place = std::min(place, finder.text.size());
    const auto after =
        std::upper_bound(finder.line_starts.begin(), finder.line_starts.end(), place);
    const auto line = static_cast<std::size_t>(after - finder.line_starts.begin()) - 1;
    if (line != finder.line || place < finder.place) {
        finder.line = line;
        finder.place = finder.line_starts[line];
        finder.character = 0;
    }
    for (; finder.place < place; ++finder.place) {
        finder.character +=
            units_of(static_cast<unsigned char>(finder.text[finder.place]), finder.encoding);
    }
    return {finder.line, finder.character};
}

// Where a finding is shown: from its place to the end of its line's text.
// A finding at the end of a file that ends in a line break, which an editor
// shows as no line at all, is shown on that line break.
std::pair<std::size_t, std::size_t> shown_span(std::string_view text, const Trap& finding)
{
    std::size_t begin = std::min(finding.at, text.size());
    if (begin == text.size() && begin > 0 && text[begin - 1] == '\n') {
        begin -= begin > 1 && text[begin - 2] == '\r' ? 2 : 1;
        return {begin, text.size()};
    }
    std::size_t end = begin;
    while (end < text.size() && !is_line_break(text[end])) {
        ++end;
    }
    return {begin, end};
}

Range range_of(PositionFinder& finder, std::size_t begin, std::size_t end)
{
    const Position start = position_at(finder, begin);
    return {start, position_at(finder, end)};
}

json range_json(const Range& range)
{
    return {{"start", {{"line", range.start.line}, {"character", range.start.character}}},
            {"end", {{"line", range.end.line}, {"character", range.end.character}}}};
}

Range shown_range(PositionFinder& finder, const Trap& finding)
{
    const auto [begin, end] = shown_span(finder.text, finding);
    return range_of(finder, begin, end);
}

json diagnostic_of(const Trap& finding, const Range& range)
{
    const TrapFacts& facts = facts_of(finding.kind);
    return {{"range", range_json(range)},
            {"severity", facts.severity == Severity::Warning ? WARNING : INFORMATION},
            {"code", facts.name},
            {"source", SOURCE_NAME},
            {"message", facts.sentence}};
}

// The line of an LSP Position, or none when `position` is none.
bool read_line(const json& position, std::size_t& line)
{
    if (!position.is_object()) {
        return false;
    }
    const auto found = position.find("line");
    if (found == position.end() || !found->is_number_unsigned()) {
        return false;
    }
    line = found->get<std::size_t>();
    return true;
}

// True if `range` and the LSP Range `asked` share a line: a quick fix is
// offered anywhere on the lines of its finding, as an editor's cursor or
// selection asks.
bool lines_meet(const Range& range, const json& asked)
{
    std::size_t asked_start = 0;
    std::size_t asked_end = 0;
    return asked.is_object() && read_line(asked.value("start", json()), asked_start) &&
           read_line(asked.value("end", json()), asked_end) && range.start.line <= asked_end &&
           asked_start <= range.end.line;
}

bool mends(const SourceEdit& edit, const Trap& finding)
{
    return std::find(edit.kinds.begin(), edit.kinds.end(), finding.kind) != edit.kinds.end();
}

// What a quick fix says it does.  Most say it in the words of their kind's
// mend; one that writes a line anew shows the line it writes.
std::string title_of(std::string_view text, const SourceEdit& edit)
{
    for (const TrapKind kind : edit.kinds) {
        switch (facts_of(kind).mend) {
            case Mend::DropLine:
                return "Remove the line";
            case Mend::DropFinalLineBreak:
                return "Remove the line break that ends the file";
            case Mend::DropByteOrderMark:
                return "Remove the byte order mark";
            default:
                break;
        }
    }
    std::size_t begin = edit.begin;
    while (begin > 0 && !is_line_break(text[begin - 1])) {
        --begin;
    }
    std::size_t end = edit.end;
    while (end < text.size() && !is_line_break(text[end])) {
        ++end;
    }
    std::string line = std::string(text.substr(begin, edit.begin - begin)) + edit.replacement +
                       std::string(text.substr(edit.end, end - edit.end));
    if (line.size() > LONGEST_TITLE_LINE) {
        line.resize(LONGEST_TITLE_LINE);
        // A cut never splits a character of several bytes.
        while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0U) == 0x80U) {
            line.pop_back();
        }
        if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0U) {
            line.pop_back();
        }
        line += "...";
    }
    return "Write the line as \"" + shown_excerpt(line) + "\"";
}

}  // namespace

Direction direction_of_uri(std::string_view uri)
{
    const std::string_view path = uri.substr(0, uri.find_first_of("?#"));
    const std::size_t name_at = path.find_last_of("/:");
    const std::string name =
        percent_decoded(name_at == std::string_view::npos ? path : path.substr(name_at + 1));
    return target_path_for(name_as_opened(name)).direction;
}

json diagnostics_of(const Document& document, PositionEncoding encoding)
{
    PositionFinder finder = finder_for(document.text, encoding);
    json diagnostics = json::array();
    for (const Trap& finding : findings_in(document.direction, document.text)) {
        diagnostics.push_back(diagnostic_of(finding, shown_range(finder, finding)));
    }
    return diagnostics;
}

json quick_fixes_of(const Document& document, PositionEncoding encoding, const json& range)
{
    PositionFinder finder = finder_for(document.text, encoding);
    const std::vector<Trap> findings = findings_in(document.direction, document.text);
    std::vector<Range> shown;
    shown.reserve(findings.size());
    for (const Trap& finding : findings) {
        shown.push_back(shown_range(finder, finding));
    }
    json fixes = json::array();
    // Both the mends and the findings stand in the order of their lines.
    std::size_t line_first = 0;
    for (const SourceEdit& edit : mends_for(document.direction, document.text)) {
        while (line_first < findings.size() && findings[line_first].line < edit.line) {
            ++line_first;
        }
        json mended = json::array();
        for (std::size_t index = line_first;
             index < findings.size() && findings[index].line == edit.line; ++index) {
            if (mends(edit, findings[index]) && lines_meet(shown[index], range)) {
                mended.push_back(diagnostic_of(findings[index], shown[index]));
            }
        }
        if (mended.empty()) {
            continue;
        }
        json text_edit = {{"range", range_json(range_of(finder, edit.begin, edit.end))},
                          {"newText", edit.replacement}};
        fixes.push_back({{"title", title_of(document.text, edit)},
                         {"kind", "quickfix"},
                         {"diagnostics", std::move(mended)},
                         {"isPreferred", true},
                         {"edit", {{"changes", {{document.uri, json::array({text_edit})}}}}}});
    }
    return fixes;
}
