#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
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

// An antivirus scan, an indexer or a backup may hold a file for a moment
// without sharing it; an open or a delete then fails with a sharing or lock
// violation.  Such an attempt is made again, after growing pauses, for
// about a second in all; any other failure is final at once.
bool retry_while_held(const std::function<bool()>& attempt)
{
    constexpr DWORD PATIENCE_MS = 1000;
    DWORD waited_ms = 0;
    DWORD pause_ms = 10;
    while (!attempt()) {
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
            waited_ms >= PATIENCE_MS) {
            return false;
        }
        pause_ms = std::min(pause_ms, PATIENCE_MS - waited_ms);
        Sleep(pause_ms);
        waited_ms += pause_ms;
        pause_ms *= 2;
    }
    return true;
}

// Opens a file that keeps its data on a disk: never a device such as NUL or
// CON, nor a pipe, which GetFileType tells from the open handle; a folder
// does not open as a file at all.
HANDLE open_file_on_disk(const std::string& path, DWORD access, DWORD sharing, DWORD disposition)
{
    const std::wstring name = path_from_bytes(path).wstring();
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!retry_while_held([&] {
            file = CreateFileW(name.c_str(), access, sharing, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            return file != INVALID_HANDLE_VALUE;
        })) {
        return INVALID_HANDLE_VALUE;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// A stream over the open `file`, which it then owns; nullptr, with `file`
// closed, if there is none.
std::FILE* stream_from(HANDLE file, int flags, const char* mode)
{
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // The run-time library takes a handle as an integer.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), flags);
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, mode);
    if (stream == nullptr) {
        _close(descriptor);
    }
    return stream;
}

std::uint64_t joined(DWORD high, DWORD low)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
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

std::optional<FileStamp> stamp_of_open_file(std::FILE* file)
{
    // The run-time library gives a file's handle as an integer.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
    auto* const handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &information) == 0) {
        return std::nullopt;
    }
    return FileStamp{joined(information.nFileSizeHigh, information.nFileSizeLow),
                     static_cast<std::int64_t>(joined(information.ftLastWriteTime.dwHighDateTime,
                                                      information.ftLastWriteTime.dwLowDateTime))};
}

std::string name_as_opened(const std::string& path)
{
    // A path that begins with \\?\ reaches the file system as it is written.
    if (path.rfind("\\\\?\\", 0) == 0) {
        return path;
    }
    const std::size_t name_start = path.find_last_of("\\/:") + 1;
    const std::size_t name_end = path.find_last_not_of(". ");
    // A name of dots and spaces alone leads to a folder, such as "." or
    // "..", which no open takes for a file; it is refused as it stands.
    if (name_end == std::string::npos || name_end < name_start) {
        return path;
    }
    return path.substr(0, name_end + 1);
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

// Others may read the source meanwhile, but no one may write, replace or
// delete it until the tool is done with it.
std::FILE* open_for_reading(const std::string& path)
{
    return stream_from(open_file_on_disk(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING),
                       _O_RDONLY | _O_BINARY, "rb");
}

// Windows has no permission bits to give a new file: it is created as an
// ordinary one.  The target is shared as the run-time library shares a file
// it opens.
std::FILE* open_for_writing(const std::string& path, std::FILE* /*source*/)
{
    return stream_from(
        open_file_on_disk(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS),
        _O_WRONLY | _O_BINARY, "wb");
}

bool remove_file(const std::string& path)
{
    const std::wstring name = path_from_bytes(path).wstring();
    return retry_while_held([&] { return DeleteFileW(name.c_str()) != 0; });
}
