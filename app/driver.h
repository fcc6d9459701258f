// The command-line front end: the banner, the argument loop, the naming rule
// that picks the direction, and every message the user sees.
#ifndef WEAPON_APP_DRIVER_H
#define WEAPON_APP_DRIVER_H

#include <string>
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

enum class AfterFile { GoOn, Stop };

// Converts the file that `argument` names and deletes it once the other form
// is complete and on disk in the target's place, and the file has not
// changed meanwhile.  A target that one of `later_arguments` names is not
// replaced.  On any failure the source stays untouched, no incomplete
// target is left, the user is told and the console pauses; the caller must
// then stop.
AfterFile convert_one(const std::string& argument, const std::vector<std::string>& later_arguments);

// Runs the whole tool over the program's arguments (without its own name).
// Returns the exit status, which is always 0.
int run_tool(const std::vector<std::string>& arguments);

#endif
