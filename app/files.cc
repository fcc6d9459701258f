#include "app/files.h"

#include <system_error>

#include "app/platform.h"

std::FILE* open_source(const std::string& path)
{
    // Only a regular file holds a weapon file; a directory would open on
    // some platforms and then fail on the first read.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_from_bytes(path), error)) {
        return nullptr;
    }
    return std::fopen(path.c_str(), "rb");
}

std::FILE* open_target(const std::string& path)
{
    return std::fopen(path.c_str(), "wb");
}

bool same_file(const std::string& first, const std::string& second)
{
    std::error_code error;
    return std::filesystem::equivalent(path_from_bytes(first), path_from_bytes(second), error);
}

bool flush_to_disk(std::FILE* file)
{
    return std::fflush(file) == 0 && sync_to_storage(file);
}

bool close_file(std::FILE* file)
{
    return std::fclose(file) == 0;
}

bool delete_file(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}
