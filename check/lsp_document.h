// A weapon file open in an editor, as the language server holds it: its
// text, its form, and its findings told in the editor's positions.
#ifndef WEAPON_CHECK_LSP_DOCUMENT_H
#define WEAPON_CHECK_LSP_DOCUMENT_H

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "convert/naming.h"

// What a position's character counts on its line: bytes of UTF-8, or units
// of UTF-16, which every client understands.
enum class PositionEncoding { Utf8, Utf16 };

struct Document {
    std::string uri;
    std::string text;
    Direction direction = Direction::TextToRaw;
    // The editor's number for this text, which its diagnostics carry back
    // so that the editor can tell them from those of an older text; null
    // when it gave none.
    nlohmann::json version;
};

// The form of the file that `uri` names, by the naming rule, on the name as
// this platform would open it.
Direction direction_of_uri(std::string_view uri);

// The diagnostics of `document`: an array of LSP Diagnostic objects, one
// for each finding, in the order of their places.
nlohmann::json diagnostics_of(const Document& document, PositionEncoding encoding);

// The quick fixes of the findings on the lines of `range` (an LSP Range):
// an array of LSP CodeAction objects, each with the edit that mends one
// finding.
nlohmann::json quick_fixes_of(const Document& document, PositionEncoding encoding,
                              const nlohmann::json& range);

#endif
