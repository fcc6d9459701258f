// What the unit tests and the fuzzer share: the model of the two forms
// (model.h), files that hold given bytes, and streams whose reads or writes
// fail.
#ifndef WEAPON_CONVERT_TEST_HELPERS_H
#define WEAPON_CONVERT_TEST_HELPERS_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "convert/model.h"

namespace test {

// An anonymous temporary file holding `bytes`, positioned at its start.  It
// goes away when it is closed.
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
    std::size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.append(chunk, count);
    }
    return bytes;
}

// A stream over an empty file of its own in the system's temporary folder,
// open only one way: a read from it fails if it is open only for writing,
// and a write if it is open only for reading.  An anonymous file can be
// opened only both ways.  The stream is closed and the file removed when
// this goes, even when a failed assertion ends the test early.
class OneWayStream {
public:
    // `mode` is "wb" or "rb".
    explicit OneWayStream(const char* mode)
        : path_(std::filesystem::temp_directory_path() / unique_name())
    {
        {
            // A stream open only for reading needs the file to exist.
            const FileHandle created(std::fopen(path_.string().c_str(), "wb"));
        }
        file_.reset(std::fopen(path_.string().c_str(), mode));
    }
    ~OneWayStream()
    {
        file_.reset();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    OneWayStream(const OneWayStream&) = delete;
    OneWayStream& operator=(const OneWayStream&) = delete;
    OneWayStream(OneWayStream&&) = delete;
    OneWayStream& operator=(OneWayStream&&) = delete;

    std::FILE* get() const { return file_.get(); }

private:
    static std::string unique_name()
    {
        std::random_device random;
        const std::uint64_t number = (std::uint64_t{random()} << 32) | random();
        return "weapon-file-tool-test-" + std::to_string(number) + ".tmp";
    }

    std::filesystem::path path_;
    FileHandle file_;
};

inline OneWayStream stream_whose_reads_fail()
{
    return OneWayStream("wb");
}

inline OneWayStream stream_whose_writes_fail()
{
    return OneWayStream("rb");
}

}  // namespace test

#endif
