#include <cstdio>
#include <cstdlib>

#include <io.h>
#include <windows.h>

#include "app/platform.h"

namespace {

// Standard output when it is a console window, else nullptr.  Set once, by
// prepare_console, for write_output.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
HANDLE console_output = nullptr;

// The console's output code page from before the run, to put back at the
// end; 0 while the run has not changed it.  The console control handler
// reads it, so it cannot live in a function.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
UINT code_page_before_run = 0;

void restore_console_code_page()
{
    if (code_page_before_run != 0) {
        SetConsoleOutputCP(code_page_before_run);
    }
}

// Ctrl-C, Ctrl-Break and closing the window end the program without its
// exit functions; the console, which outlives it, gets its code page back
// here.  The next handler then ends the program as usual.
BOOL WINAPI restore_on_console_event(DWORD /*event*/)
{
    restore_console_code_page();
    return FALSE;
}

}  // namespace

void prepare_console()
{
    // File names arrive in UTF-8, the program's code page, but a console
    // window shows output in a code page of its own, which belongs to the
    // console and so to every program in it.  Output to a file or a pipe
    // stays as it is.
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode) == 0) {
        return;
    }
    console_output = output;
    const UINT code_page = GetConsoleOutputCP();
    if (code_page == 0 || code_page == CP_UTF8 || SetConsoleOutputCP(CP_UTF8) == 0) {
        return;
    }
    code_page_before_run = code_page;
    std::atexit(restore_console_code_page);
    SetConsoleCtrlHandler(restore_on_console_event, TRUE);
}

void write_output(std::string_view bytes)
{
    if (console_output == nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
        return;
    }
    // The console reads the bytes in its code page.  Some run-time libraries
    // (Wine's) widen each byte on its own on the way to a console instead,
    // which would garble every character beyond ASCII.
    while (!bytes.empty()) {
        DWORD written = 0;
        if (WriteFile(console_output, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                      nullptr) == 0 ||
            written == 0) {
            return;
        }
        bytes.remove_prefix(written);
    }
}

void pause_console()
{
    std::fflush(stdout);
    // The command interpreter's own PAUSE prompts and waits for a key; its
    // result tells nothing worth acting on.
    static_cast<void>(std::system("PAUSE"));
}

bool sync_to_storage(std::FILE* file)
{
    return _commit(_fileno(file)) == 0;
}

std::filesystem::path path_from_bytes(const std::string& bytes)
{
    // The same conversion as the run-time library's own file functions make,
    // through the program's code page, so that both name the same file.  The
    // manifest sets that code page to UTF-8; a Windows too old to know that
    // setting keeps its own, and names arrive in it.  Bytes that are no
    // character there become a name that opens nothing.
    if (bytes.empty()) {
        return {};
    }
    const int size = static_cast<int>(bytes.size());
    const int wide_size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), wide_size);
    return {wide};
}

std::FILE* open_for_reading(const std::string& path)
{
    return _wfopen(path_from_bytes(path).c_str(), L"rb");
}

// Windows has no permission bits to give a new file: the run-time library
// creates an ordinary one.
std::FILE* open_for_writing(const std::string& path, std::FILE* /*source*/)
{
    return _wfopen(path_from_bytes(path).c_str(), L"wb");
}

bool remove_file(const std::string& path)
{
    return _wremove(path_from_bytes(path).c_str()) == 0;
}
