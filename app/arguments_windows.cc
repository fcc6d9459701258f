// The program's own reading of its command line: Windows hands a program
// one line, which no shell has split into arguments or expanded.
#include "app/arguments.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "app/names.h"

namespace {

// The names in a folder that the pattern `pattern` matches, in the order
// the file system lists them, each with the pattern's folder in front.
// Hidden and system files are passed over, as `dir` passes them over: among
// them the tool's own unfinished files.  None at all: the pattern as typed.
// A listing that fails before its end gives the pattern as typed too, and
// the error in `error`, so that no file goes unnamed unnoticed.
std::vector<std::wstring> expanded(const std::wstring& pattern, DWORD& error)
{
    const std::wstring folder = pattern.substr(0, pattern.find_last_of(L"\\/:") + 1);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = static_cast<const wchar_t*>(entry.cFileName);
            if (name != L"." && name != L".." &&
                (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0) {
                names.push_back(folder + name);
            }
        } while (FindNextFileW(search, &entry) != 0);
        if (GetLastError() != ERROR_NO_MORE_FILES) {
            error = GetLastError();
            names.clear();
        }
        FindClose(search);
    }
    if (names.empty()) {
        names.push_back(pattern);
    }
    return names;
}

constexpr std::wstring_view BLANKS = L" \t";

// Where the arguments begin in `line`: after the program's name, which ends
// at the first white space, or within double quotes at the next one, and
// in which backslashes mean nothing.
std::size_t after_program_name(std::wstring_view line)
{
    if (line.empty() || line.front() != L'"') {
        return std::min(line.find_first_of(BLANKS), line.size());
    }
    const std::size_t closing = line.find(L'"', 1);
    return closing == std::wstring_view::npos ? line.size() : closing + 1;
}

// Reads the backslashes at `at` in `line` into `text`, and the double quote
// after them if they make it a literal one; `at` is left after them.
void read_backslashes(std::wstring_view line, std::size_t& at, std::wstring& text)
{
    const std::size_t count = std::min(line.find_first_not_of(L'\\', at), line.size()) - at;
    at += count;
    const bool before_quote = at < line.size() && line[at] == L'"';
    text.append(before_quote ? count / 2 : count, L'\\');
    if (before_quote && count % 2 == 1) {
        text += L'"';
        ++at;
    }
}

// Reads the argument that begins at `at` in `line`; `at` is left after it.
CommandLineArgument read_argument(std::wstring_view line, std::size_t& at)
{
    CommandLineArgument argument;
    bool quoted = false;
    while (at < line.size() && (quoted || BLANKS.find(line[at]) == std::wstring_view::npos)) {
        if (line[at] == L'\\') {
            read_backslashes(line, at, argument.text);
            continue;
        }
        const wchar_t character = line[at++];
        const bool quote_in_group = quoted && at < line.size() && line[at] == L'"';
        if (character == L'"' && quote_in_group) {
            argument.text += L'"';
            ++at;
        } else if (character == L'"') {
            quoted = !quoted;
        } else {
            argument.is_pattern =
                argument.is_pattern || (!quoted && (character == L'*' || character == L'?'));
            argument.text += character;
        }
    }
    return argument;
}

}  // namespace

std::vector<CommandLineArgument> split_command_line(std::wstring_view line)
{
    std::vector<CommandLineArgument> arguments;
    std::size_t at = after_program_name(line);
    while ((at = std::min(line.find_first_not_of(BLANKS, at), line.size())) < line.size()) {
        arguments.push_back(read_argument(line, at));
    }
    return arguments;
}

std::vector<std::string> arguments_of_run(int /*argc*/, char** /*argv*/, UnlistedPattern& unlisted)
{
    // The run-time library's own split has dropped the quotes that tell a
    // pattern from a name, so the program splits its command line itself.
    std::vector<std::string> arguments;
    for (const CommandLineArgument& argument : split_command_line(GetCommandLineW())) {
        if (!argument.is_pattern) {
            arguments.push_back(bytes_from_wide(argument.text));
            continue;
        }
        DWORD error = ERROR_SUCCESS;
        for (const std::wstring& name : expanded(argument.text, error)) {
            arguments.push_back(bytes_from_wide(name));
        }
        if (error != ERROR_SUCCESS && unlisted.pattern.empty()) {
            unlisted = {arguments.back(), error};
        }
    }
    return arguments;
}
