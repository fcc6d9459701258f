/*
 * Makes names and text fit to print by replacing control characters and bidirectional controls
 * with visible escapes. The bytes are walked one character at a time: character_at finds the next
 * one through whole_character_size, and its size, at least 1, is the step to the following one.
 * Names come out in C-style quotes with octal escapes, excerpts with marks in angle brackets.
 * Other characters pass unchanged, and so do stray bytes from 0xA0 up.
 */
#include "convert/shown.h"

#include <array>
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

// Meant for a byte that stands alone: inside a whole UTF-8 character, 0x80 to 0x9F are ordinary
// continuing bytes.
bool is_control_byte(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
}

// These characters are invisible but reorder the text displayed around them.
bool is_bidirectional_control(std::uint32_t code_point)
{
    return code_point == 0x061C || code_point == 0x200E || code_point == 0x200F ||
           (code_point >= 0x202A && code_point <= 0x202E) ||
           (code_point >= 0x2066 && code_point <= 0x2069);
}

// The character at `at`: a whole UTF-8 character where one stands there,
// else one byte.
Character character_at(std::string_view bytes, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t size = whole_character_size(bytes, at);
    if (size < 2) {
        // A size of 0, for a byte that starts no whole character, becomes 1 here, so that the
        // callers' loops move on. The code point stays 0, and callers read the byte itself.
        return {1, 0, is_control_byte(lead)};
    }
    // The lead byte's bits below its length's marker, then six bits of each
    // byte after it.
    std::uint32_t code_point = lead & (0x7FU >> size);
    // For 0xC2 0x85 the lead leaves 2, and (2 << 6) | 5 gives 0x85, a control.
    for (std::size_t index = 1; index < size; ++index) {
        code_point = (code_point << 6U) | (static_cast<unsigned char>(bytes[at + index]) & 0x3FU);
    }
    const bool control = code_point <= 0x9F;
    return {size, code_point, control || is_bidirectional_control(code_point)};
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

// Highest digit first, padded with zeros: 0x85 in four digits is 0085. Four are enough for the
// escaped characters, which end at U+2069.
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
    // The two strings are matched by position, so they must keep the same order.
    constexpr std::string_view NAMED = "\a\b\t\n\v\f\r";
    constexpr std::string_view LETTERS = "abtnvfr";
    const std::size_t named = NAMED.find(static_cast<char>(byte));
    text += '\\';
    if (byte != 0 && named != std::string_view::npos) {
        text += LETTERS[named];
        return;
    }
    // Always three digits, so that a digit following in the name is not read as part of the
    // escape: 0x1B before a 7 gives \0337.
    text += static_cast<char>('0' + ((byte >> 6U) & 7U));
    text += static_cast<char>('0' + ((byte >> 3U) & 7U));
    text += static_cast<char>('0' + (byte & 7U));
}

// The bytes shown as they are in any output: printable ASCII but for the
// double quote, most bytes of most lines, taken in runs.
constexpr std::array<bool, 256> PLAIN = [] {
    std::array<bool, 256> plain{};
    for (unsigned char byte = ' '; byte < 0x7F; ++byte) {
        plain[byte] = byte != '"';
    }
    return plain;
}();

bool is_plain(char byte)
{
    // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
    return PLAIN[static_cast<unsigned char>(byte)];
}

}  // namespace

std::size_t utf8_character_size(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
}

// Only the second byte has narrower limits: they shut out overlong forms (0xE0, 0xF0), surrogates
// (0xED) and code points above U+10FFFF (0xF4).
bool continues_utf8_character(unsigned char lead, std::size_t taken, unsigned char byte)
{
    unsigned char lowest = 0x80;
    unsigned char highest = 0xBF;
    if (taken == 1) {
        lowest = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        highest = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    }
    return byte >= lowest && byte <= highest;
}

// Gives 0 where no whole character stands; `at` must lie inside `bytes`.
std::size_t whole_character_size(std::string_view bytes, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t size = utf8_character_size(lead);
    if (size == 1) {
        return lead < 0x80 ? 1 : 0;
    }
    for (std::size_t taken = 1; taken < size; ++taken) {
        if (at + taken == bytes.size() ||
            !continues_utf8_character(lead, taken, static_cast<unsigned char>(bytes[at + taken]))) {
            return 0;
        }
    }
    return size;
}

std::string shown_name(std::string_view name)
{
    if (!holds_escaped_character(name)) {
        return std::string(name);
    }
    std::string shown = "\"";
    for (std::size_t at = 0; at < name.size();) {
        const Character character = character_at(name, at);
        if (character.escaped) {
            // Each byte gets its own escape: U+202E becomes \342\200\256.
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

std::string shown_excerpt(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    append_shown_excerpt(shown, text);
    return shown;
}

// Adds to what `shown` already holds; `text` must not point into it, since growing may move its
// storage.
void append_shown_excerpt(std::string& shown, std::string_view text)
{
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
        // Tested first, as a tab is also a control byte and would become <0x09>.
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
}
