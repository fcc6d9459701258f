// Holds a file the way an antivirus scan, an indexer or a backup does for a
// moment: open, and shared with no one; or with --shared, the way a viewer
// that lets others read, write and delete it meanwhile does.  While it holds
// the file it runs the tool:
//
//   hold_file [--shared] [--once-new-file] FILE MILLISECONDS TOOL ARGUMENT...
//
// Once the tool has echoed its first file and target, and so is about to
// open them, the file stays held for MILLISECONDS more, or until the tool
// ends, and is then let go.  With --once-new-file, the file is opened only
// once the tool has made its new file beside it, as a scanner opens the
// older target the moment a new file appears in its folder, and is then
// held for MILLISECONDS.  What the tool printed is printed here, and the
// exit status tells how it went: 0 if the tool outlived the hold, 1 if it
// ended while the file was still held, 2 if the hold or the tool could not
// begin.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The banner's three line ends, and those of the first file and target.
constexpr int LINE_ENDS_BEFORE_THE_OPENS = 6;

// True once the folder holds a file whose name begins with a dot: the
// tool's new file, under its temporary name.
bool new_file_made()
{
    WIN32_FIND_DATAA entry{};
    HANDLE search = FindFirstFileA(".?*", &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool found = false;
    do {
        const std::string name = static_cast<const char*>(entry.cFileName);
        found = found || (name != "." && name != ".." && name.front() == '.');
    } while (FindNextFileA(search, &entry) != 0);
    FindClose(search);
    return found;
}

bool inheritable(HANDLE handle)
{
    return SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != 0;
}

// Reads from `pipe` into `output` until it holds `line_ends` line feeds, or
// to the end if `line_ends` is 0.
void read_output(HANDLE pipe, std::string& output, int line_ends)
{
    char chunk[256];
    DWORD count = 0;
    while ((line_ends == 0 ||
            static_cast<int>(std::count(output.begin(), output.end(), '\n')) < line_ends) &&
           ReadFile(pipe, chunk, line_ends == 0 ? sizeof chunk : 1, &count, nullptr) != 0 &&
           count > 0) {
        output.append(chunk, count);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const bool shared = argc > 1 && std::string(argv[1]) == "--shared";
    if (shared) {
        --argc;
        ++argv;
    }
    const bool once_new_file = argc > 1 && std::string(argv[1]) == "--once-new-file";
    if (once_new_file) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        return 2;
    }
    const DWORD sharing = shared ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
    const auto hold = [&] {
        return CreateFileA(argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE held = once_new_file ? nullptr : hold();
    if (held == INVALID_HANDLE_VALUE) {
        return 2;
    }
    const DWORD hold_ms = std::strtoul(argv[2], nullptr, 10);

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output_read = nullptr;
    HANDLE output_write = nullptr;
    if (CreatePipe(&output_read, &output_write, &inherited, 0) == 0) {
        return 2;
    }
    SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output_write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The names the tests give hold no double quotes.
    std::string command_line;
    for (int index = 3; index < argc; ++index) {
        command_line += std::string(index > 3 ? " " : "") + "\"" + argv[index] + "\"";
    }
    PROCESS_INFORMATION tool{};
    if (!inheritable(startup.hStdInput) || !inheritable(startup.hStdError) ||
        CreateProcessA(argv[3], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &tool) == 0) {
        return 2;
    }
    CloseHandle(output_write);

    std::string output;
    read_output(output_read, output, LINE_ENDS_BEFORE_THE_OPENS);
    if (once_new_file) {
        while (!new_file_made() && WaitForSingleObject(tool.hProcess, 0) == WAIT_TIMEOUT) {
            Sleep(0);
        }
        held = hold();
    }
    const bool ended_while_held = WaitForSingleObject(tool.hProcess, hold_ms) == WAIT_OBJECT_0;
    const bool was_held = held != INVALID_HANDLE_VALUE;
    if (was_held) {
        CloseHandle(held);
    }
    read_output(output_read, output, 0);
    WaitForSingleObject(tool.hProcess, INFINITE);
    CloseHandle(tool.hThread);
    CloseHandle(tool.hProcess);
    CloseHandle(output_read);

    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size()),
              &written, nullptr);
    if (!was_held) {
        return 2;
    }
    return ended_while_held ? 1 : 0;
}
