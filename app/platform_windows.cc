#include <cstdio>
#include <cstdlib>

#include <io.h>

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
    // The program runs with UTF-8 as its code page, so names arrive as UTF-8.
    return std::filesystem::u8path(bytes);
}
