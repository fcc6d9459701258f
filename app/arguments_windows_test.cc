#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/arguments.h"

namespace {

struct CommandLineCase {
    std::wstring line;
    std::vector<CommandLineArgument> arguments;
};

const CommandLineCase COMMAND_LINE_CASES[] = {
    {L"tool", {}},
    {L"tool  weapon\tpistol.txt ", {{L"weapon"}, {L"pistol.txt"}}},
    // The program's name may hold spaces within quotes, and backslashes,
    // which mean nothing there.
    {L"\"C:\\Program Files\\tool.exe\" weapon", {{L"weapon"}}},
    {L"C:\\tools\\tool.exe \"my weapon\"", {{L"my weapon"}}},
    // Only a wildcard outside double quotes makes a pattern.
    {L"tool rifle_* pistol.tx? \"grenade*\" a\"?\"b",
     {{L"rifle_*", true}, {L"pistol.tx?", true}, {L"grenade*"}, {L"a?b"}}},
    {L"tool \"my \"*", {{L"my *", true}}},
    // Backslashes count only in front of a double quote.
    {L"tool dir\\weapon \"dir\\\\\" a\\\\\\\"b", {{L"dir\\weapon"}, {L"dir\\"}, {L"a\\\"b"}}},
    {L"tool \"a\"\"b\" \"\"", {{L"a\"b"}, {L""}}},
};

TEST(SplitCommandLineTest, SplitsAsTheRunTimeLibraryDoesAndTellsPatterns)
{
    for (const CommandLineCase& command : COMMAND_LINE_CASES) {
        const std::vector<CommandLineArgument> arguments = split_command_line(command.line);
        ASSERT_EQ(arguments.size(), command.arguments.size()) << command.line;
        for (std::size_t index = 0; index < arguments.size(); ++index) {
            EXPECT_EQ(arguments[index].text, command.arguments[index].text) << command.line;
            EXPECT_EQ(arguments[index].is_pattern, command.arguments[index].is_pattern)
                << command.line;
        }
    }
}

}  // namespace
