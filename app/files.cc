// The steps of the file layer that are one code path on every platform.
#include "app/files.h"

#include <filesystem>
#include <system_error>

#include "app/files_shared.h"
#include "app/names.h"

std::FILE* unbuffered(std::FILE* file)
{
    // A stream that keeps its buffer still works, only slower, so the result
    // is not acted on.
    if (file != nullptr) {
        static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
    }
    return file;
}

bool failed_for(FailureCause cause, Failure& failure, std::uint32_t error)
{
    failure = {cause, error};
    return false;
}

namespace file_layer {

bool close_file(std::FILE* file)
{
    return std::fclose(file) == 0;
}

bool same_file(const std::string& first, const std::string& second)
{
    std::error_code error;
    return std::filesystem::equivalent(path_from_bytes(first), path_from_bytes(second), error);
}

bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path_from_bytes(path), error);
}

}  // namespace file_layer
