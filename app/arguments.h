// The file names a run was given.
#ifndef WEAPON_APP_ARGUMENTS_H
#define WEAPON_APP_ARGUMENTS_H

#include <cstdint>
#include <string>
#include <vector>

// A wildcard whose matches could not all be listed: it stands in the list
// of names as typed, instead of the part of its matches that was listed.
struct UnlistedPattern {
    std::string pattern;      // empty when every pattern was listed
    std::uint32_t error = 0;  // the system's number for why
};

// The file names the run was given.  On Windows, where no shell expands
// wildcards, the program expands `*` and `?` in an argument given without
// quotes itself, passing over hidden files as `dir` does; elsewhere they
// are the arguments as given.  The first pattern whose listing failed is
// `unlisted`.
std::vector<std::string> arguments_of_run(int argc, char** argv, UnlistedPattern& unlisted);

#ifdef _WIN32
#include <string_view>

struct CommandLineArgument {
    std::wstring text;
    // True if a `*` or `?` stands outside double quotes: a pattern to
    // expand, where a quoted one is a name as it stands.
    bool is_pattern = false;
};

// The arguments after the program's name, split as the C run-time library
// splits them for `main`: white space outside double quotes separates
// them, double quotes group, and backslashes count only in front of a
// double quote (2n of them give n and a quote that groups, 2n+1 give n and
// a literal quote).  Two double quotes within a group give one literal one.
std::vector<CommandLineArgument> split_command_line(std::wstring_view line);
#endif

#endif
