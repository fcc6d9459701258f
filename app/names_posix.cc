#include "app/names.h"

// A POSIX system takes a name's bytes as they are.
std::string name_as_opened(const std::string& path)
{
    return path;
}

std::filesystem::path path_from_bytes(const std::string& bytes)
{
    return {bytes};
}

std::size_t name_start(const std::string& path)
{
    return path.find_last_of('/') + 1;
}
