#include <cstdio>
#include <cstdlib>

#include <io.h>
#include <windows.h>

#include "app/platform.h"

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
    return std::filesystem::path(wide);
}
