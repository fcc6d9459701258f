// How the program reads its command line on Windows, where no shell splits
// it into arguments or expands wildcards.
#ifndef WEAPON_APP_COMMAND_LINE_WINDOWS_H
#define WEAPON_APP_COMMAND_LINE_WINDOWS_H

#include <string>
#include <string_view>
#include <vector>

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
