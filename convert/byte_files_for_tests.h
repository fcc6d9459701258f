// Anonymous temporary files that hold given bytes, for tests of the line
// reader and the conversions on real streams.
#ifndef WEAPON_CONVERT_BYTE_FILES_FOR_TESTS_H
#define WEAPON_CONVERT_BYTE_FILES_FOR_TESTS_H

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// A temporary file holding `bytes`, positioned at its start.
inline FileHandle file_holding(std::string_view bytes)
{
    FileHandle file(std::tmpfile());
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file.get());
        std::rewind(file.get());
    }
    return file;
}

// Everything the file holds, from its start.
inline std::string contents_of(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string bytes;
    char chunk[4096];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.append(chunk, count);
    }
    return bytes;
}

#endif
