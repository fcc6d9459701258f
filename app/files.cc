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

std::optional<Folder> open_folder(const std::string& path)
{
    return ::open_folder(path);
}

bool close_folder(const Folder& folder)
{
    return ::close_folder(folder);
}

std::FILE* open_source(const Folder& folder, const std::string& name)
{
    return unbuffered(open_for_reading(folder, name));
}

NewFile open_target(const Folder& folder, const std::string& name, std::FILE* source)
{
    NewFile file = create_new_file(folder, name, source);
    file.stream = unbuffered(file.stream);
    return file;
}

std::optional<FileStamp> stamp_of(std::FILE* file)
{
    return stamp_of_open_file(file);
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

bool flush_to_disk(std::FILE* file)
{
    return std::fflush(file) == 0 && sync_to_storage(file);
}

bool source_unchanged(const Folder& folder, const std::string& name, std::FILE* source,
                      const FileStamp& when_opened)
{
    return still_holds(folder, name, source, when_opened);
}

bool put_in_place(const Folder& folder, NewFile& file)
{
    return move_into_place(folder, file);
}

bool close_file(std::FILE* file)
{
    return std::fclose(file) == 0;
}

bool delete_new_file(const Folder& folder, const NewFile& file)
{
    // A file that never had a name went with its close.
    return file.name.empty() || delete_if_same(folder, file.name, file.identity);
}

bool delete_source(const Folder& folder, const std::string& name, std::FILE* source,
                   const FileStamp& when_opened)
{
    return delete_opened_file(folder, name, source, when_opened);
}

}  // namespace file_layer
