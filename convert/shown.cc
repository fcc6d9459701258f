#include "convert/shown.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";

// One character of the bytes being shown: how many bytes it takes, and
// whether it must not reach the output as it is.
struct Character {
    std::size_t size = 1;
    std::uint32_t code_point = 0;  // for a character of several bytes
    bool escaped = false;
};

bool is_control_byte(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
}

bool is_bidirectional_control(std::uint32_t code_point)
{
    return code_point == 0x061C || code_point == 0x200E || code_point == 0x200F ||
           (code_point >= 0x202A && code_point <= 0x202E) ||
           (code_point >= 0x2066 && code_point <= 0x2069);
}

bool continues_character(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The character at `at`: a UTF-8 character of two or three bytes where one
// stands there (the controls to escape all take two or three), else one byte.
Character character_at(std::string_view bytes, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t size = 1;
    std::uint32_t code_point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        code_point = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        code_point = lead & 0x0FU;
    }
    if (size > 1 && at + size <= bytes.size()) {
        bool whole = true;
        for (std::size_t index = 1; index < size; ++index) {
            const auto next = static_cast<unsigned char>(bytes[at + index]);
            whole = whole && continues_character(next);
            code_point = (code_point << 6U) | (next & 0x3FU);
        }
        // An overlong form of three bytes is no character.
        if (whole && (size == 2 || code_point >= 0x800)) {
            const bool control = code_point <= 0x9F;
            return {size, code_point, control || is_bidirectional_control(code_point)};
        }
    }
    return {1, 0, is_control_byte(lead)};
}

bool holds_escaped_character(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const Character character = character_at(bytes, at);
        if (character.escaped) {
            return true;
        }
        at += character.size;
    }
    return false;
}

void append_hex(std::string& text, std::uint32_t value, std::size_t digits)
{
    for (std::size_t digit = digits; digit > 0; --digit) {
        text += HEX_DIGITS[(value >> (4 * (digit - 1))) & 0x0FU];
    }
}

// A byte of a quoted name, in C's way: its own escape where C has one,
// else three octal digits.
void append_quoted_byte(std::string& text, unsigned char byte)
{
    constexpr std::string_view NAMED = "\a\b\t\n\v\f\r";
    constexpr std::string_view LETTERS = "abtnvfr";
    const std::size_t named = NAMED.find(static_cast<char>(byte));
    text += '\\';
    if (byte != 0 && named != std::string_view::npos) {
        text += LETTERS[named];
        return;
    }
    text += static_cast<char>('0' + ((byte >> 6U) & 7U));
    text += static_cast<char>('0' + ((byte >> 3U) & 7U));
    text += static_cast<char>('0' + (byte & 7U));
}

}  // namespace

std::string shown_name(std::string_view name)
{
    if (!holds_escaped_character(name)) {
        return std::string(name);
    }
    std::string shown = "\"";
    for (std::size_t at = 0; at < name.size();) {
        const Character character = character_at(name, at);
        if (character.escaped) {
            for (std::size_t index = 0; index < character.size; ++index) {
                append_quoted_byte(shown, static_cast<unsigned char>(name[at + index]));
            }
        } else {
            if (name[at] == '"' || name[at] == '\\') {
                shown += '\\';
            }
            shown.append(name, at, character.size);
        }
        at += character.size;
    }
    return shown + '"';
}

std::string quoted_name(std::string_view name)
{
    return holds_escaped_character(name) ? shown_name(name) : '"' + std::string(name) + '"';
}

// Whether `byte` is printable ASCII, shown as it is in any output but for
// the double quote: most bytes of most lines.
bool is_plain(char byte)
{
    return byte >= ' ' && byte < '\x7F' && byte != '"';
}

std::string shown_excerpt(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t plain_end = at;
        while (plain_end < text.size() && is_plain(text[plain_end])) {
            ++plain_end;
        }
        if (plain_end > at) {
            shown.append(text, at, plain_end - at);
            at = plain_end;
            continue;
        }
        const Character character = character_at(text, at);
        if (text[at] == '\t') {
            shown += "<tab>";
        } else if (character.escaped && character.size == 1) {
            shown += "<0x";
            append_hex(shown, static_cast<unsigned char>(text[at]), 2);
            shown += '>';
        } else if (character.escaped) {
            shown += "<U+";
            append_hex(shown, character.code_point, 4);
            shown += '>';
        } else if (text[at] == '"') {
            shown += "\\\"";
        } else {
            shown.append(text, at, character.size);
        }
        at += character.size;
    }
    return shown;
}
