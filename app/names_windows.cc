#include "app/names.h"

#include <string>

#include <windows.h>

std::string name_as_opened(const std::string& path)
{
    // A path that begins with \\?\ reaches the file system as it is written.
    if (path.rfind("\\\\?\\", 0) == 0) {
        return path;
    }
    const std::size_t name_end = path.find_last_not_of(". ");
    // A name of dots and spaces alone leads to a folder, such as "." or
    // "..", which no open takes for a file; it is refused as it stands.
    if (name_end == std::string::npos || name_end < name_start(path)) {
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
    // character there give no name at all, which opens nothing: turned into
    // U+FFFD, the replacement character, as the run-time library turns
    // them, they could name another file that has one.
    if (bytes.empty()) {
        return {};
    }
    const int size = static_cast<int>(bytes.size());
    const int wide_size =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (wide_size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), wide_size);
    return {wide};
}

std::size_t name_start(const std::string& path)
{
    return path.find_last_of("\\/:") + 1;
}

std::string bytes_from_wide(const std::wstring& wide)
{
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int byte_size =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(byte_size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, bytes.data(), byte_size, nullptr, nullptr);
    return bytes;
}
