#include "app/console.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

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

std::FILE* standard_input_as_bytes()
{
    // Without standard input at all the call fails, and reading then finds
    // the end at once.
    static_cast<void>(_setmode(_fileno(stdin), _O_BINARY));
    return stdin;
}

void pause_console()
{
    std::fflush(stdout);
    // The command interpreter's own PAUSE prompts and waits for a key; its
    // result tells nothing worth acting on.
    static_cast<void>(std::system("PAUSE"));
}

bool console_is_own()
{
    // A console that a command prompt or another program shares lists more
    // than this one process.
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
}
