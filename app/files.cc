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
    return unbuffered(open_for_reading(path));
}

std::FILE* open_target(const std::string& path, std::FILE* source)
{
    return unbuffered(open_for_writing(path, source));
}

std::optional<FileStamp> stamp_of(std::FILE* file)
{
    return stamp_of_open_file(file);
}

std::string file_behind(const std::string& path)
{
    const std::filesystem::path name = path_from_bytes(path);
    std::error_code error;
    if (!std::filesystem::is_symlink(name, error)) {
        return path;
    }
    // Only a regular file is ever written; whatever else a link leads to,
    // such as a device, is never the one to remove.
    const std::filesystem::path file = std::filesystem::canonical(name, error);
    return !error && std::filesystem::is_regular_file(file, error) ? file.string() : path;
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
