// What the trap checks of the two forms share: the bytes they look for,
// and the checks of each form, which traps.cc puts together.  Only the
// trap checks include this header.
#ifndef WEAPON_CONVERT_TRAP_SCAN_H
#define WEAPON_CONVERT_TRAP_SCAN_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "convert/traps.h"

inline constexpr char LINE_FEED = '\n';
inline constexpr char CARRIAGE_RETURN = '\r';
inline constexpr char END_OF_INPUT = 0x1A;
inline constexpr std::size_t NOWHERE = std::string_view::npos;
// What a text line is when an editor has trimmed the space after its " = ".
inline constexpr std::string_view TRIMMED_PAIR_SEPARATOR = " =";

inline bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// What the conversions read of `source`: the bytes before the first 0x1A.
inline std::string_view read_part(std::string_view source)
{
    return source.substr(0, source.find(END_OF_INPUT));
}

// The exact traps of a text file's bytes `source`, in the order of their places.
std::vector<Trap> text_traps(std::string_view source);

// The stray spaces of a text file's bytes `source`, in the order of their places.
std::vector<Trap> text_mistakes(std::string_view source);

#endif
