// The naming rule: a file's name tells which form it holds, and gives the
// name of the other form's file, beside it.
#ifndef WEAPON_CONVERT_NAMING_H
#define WEAPON_CONVERT_NAMING_H

#include <cstddef>
#include <string>
#include <string_view>

enum class Direction { RawToText, TextToRaw };

struct TargetChoice {
    std::string path;
    Direction direction;
};

// A name ending in ".txt" (exactly, lower case) holds the text form and its
// target is the name without the suffix; any other name holds the raw form
// and gets ".txt" appended.  The target lies beside the source.
TargetChoice target_path_for(const std::string& source_path);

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

#endif
