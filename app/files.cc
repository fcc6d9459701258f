#include "app/files.h"

#include <system_error>

#include "app/platform.h"

namespace {

// The line reader and the target writer keep buffers of their own, large
// ones: a second buffer in the stream would only copy every byte once more
// and split the reads and writes into smaller ones.  A stream that keeps
// its buffer still works, only slower, so the result is not acted on.
std::FILE* unbuffered(std::FILE* file)
{
    if (file != nullptr) {
        static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
    }
    return file;
}

}  // namespace

namespace file_layer {

std::FILE* open_source(const std::string& path)
{
    // Only a regular file holds a weapon file; a directory would open on
    // some platforms and then fail on the first read.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_from_bytes(path), error)) {
        return nullptr;
    }
    return unbuffered(open_for_reading(path));
}

std::FILE* open_target(const std::string& path, std::FILE* source)
{
    return unbuffered(open_for_writing(path, source));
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
    return remove_file(path);
}

}  // namespace file_layer
