// The naming rule: a file's name tells which form it holds, and gives the
// name of the other form's file, beside it.
#ifndef WEAPON_CONVERT_NAMING_H
#define WEAPON_CONVERT_NAMING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class Direction { RawToText, TextToRaw };

struct TargetChoice {
    std::string path;
    Direction direction;
};

// A name ending in ".txt" (exactly, lower case) holds the text form and its
// target is the name without the suffix; any other name holds the raw form
// and gets ".txt" appended.  The target lies beside the source.
TargetChoice target_path_for(const std::string& source_path);

// Every path whose target is `target_path`, by the rule above: the text
// file `target_path` + ".txt", and, where `target_path` ends in ".txt", the
// raw file without it.
std::vector<std::string> sources_for_target(const std::string& target_path);

// The files the tool makes for a moment beside a weapon file (the other form
// while it is written, a source set aside to be deleted) are named
// ".NAME.XXXXXX": a dot, so that listings hide them, the name of the file
// they stand for, a dot, and a mark of six letters or digits.  A run that
// is killed may leave one behind; it is never a weapon file to convert.
constexpr std::string_view LEFTOVER_MARK_CHARACTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t LEFTOVER_MARK_LENGTH = 6;

// True if the file name `name` (without its folder) has the form of a
// leftover: ".NAME.XXXXXX", NAME of any bytes, possibly none.
bool is_leftover_name(std::string_view name);

// The leftover form of `name`, with the mark's six letters or digits taken
// from `number`.  The dots that begin a name are left out of it (".hidden"
// gives ".hidden.XXXXXX"): a name that begins with two dots is one that
// Chromium refuses to make in a folder, and the page writes under this name
// too.  A name too long for a folder entry is cut to its first
// 247 bytes, less a UTF-8 character that would be split, so that the
// result fits in LONGEST_NAME; a name that is not UTF-8 there is cut at the
// 247th byte, so it too keeps a start that tells whose it is.
std::string temporary_name(const std::string& name, std::uint64_t number);

// How many fresh temporary names are tried before giving up: a name is
// passed over only when some other program has a file of that very name.
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

// The longest name most file systems take, in bytes (on Windows, in UTF-16
// units, of which a UTF-8 byte is never fewer).
constexpr std::size_t LONGEST_NAME = 255;

#endif
