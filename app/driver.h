// The command-line front end: the banner, the argument loop, and every
// message the user sees.  The naming rule that picks the direction is
// convert/naming.h.
#ifndef WEAPON_APP_DRIVER_H
#define WEAPON_APP_DRIVER_H

#include <string>
#include <vector>

#include "app/arguments.h"

enum class AfterFile { GoOn, Stop };

// Converts the file that `argument` names and deletes it once the other form
// is complete and on disk in the target's place, and the file has not
// changed meanwhile.  A target that one of `later_arguments` names is not
// replaced.  On any failure the source stays untouched, no incomplete
// target is left, the user is told and the console pauses; the caller must
// then stop.  An argument that is the `unlisted` pattern stops the run
// with why.
AfterFile convert_one(const std::string& argument, const std::vector<std::string>& later_arguments,
                      const UnlistedPattern& unlisted);

// Runs the whole tool over the program's arguments (without its own name),
// among which `unlisted` may stand for the files it matches.  Returns the
// exit status, which is always 0.
int run_tool(const std::vector<std::string>& arguments, const UnlistedPattern& unlisted);

#endif
