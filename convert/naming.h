// The naming rule: a file's name tells which form it holds, and gives the
// name of the other form's file, beside it.
#ifndef WEAPON_CONVERT_NAMING_H
#define WEAPON_CONVERT_NAMING_H

#include <string>

enum class Direction { RawToText, TextToRaw };

struct TargetChoice {
    std::string path;
    Direction direction;
};

// A name ending in ".txt" (exactly, lower case) holds the text form and its
// target is the name without the suffix; any other name holds the raw form
// and gets ".txt" appended.  The target lies beside the source.
TargetChoice target_path_for(const std::string& source_path);

#endif
