// What the unit tests and the fuzzer share: the rules of the two forms
// written out plainly, files that hold given bytes, and streams whose reads
// or writes fail.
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

namespace test {

inline constexpr char END_OF_INPUT = 0x1A;

// The model: the rules of the two forms as whole-string code, as plain as
// the rules read, and sharing nothing with the line reader and the
// conversions, which stream.  It is the reference they are checked against.

// A CR LF pair as one line feed; every other byte, a lone CR too, as it is.
inline std::string with_crlf_as_lf(std::string_view bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            text += bytes[i];
        }
    }
    return text;
}

// What reading `bytes` from disk must give: what comes before the first
// 0x1A, with each CR LF pair as one line feed.
inline std::string as_read_from_disk(std::string_view bytes)
{
    return with_crlf_as_lf(bytes.substr(0, bytes.find(END_OF_INPUT)));
}

// The bytes that writing `text` must put on disk: each line feed as CR LF.
inline std::string as_written_to_disk(std::string_view text)
{
    std::string bytes;
    for (const char byte : text) {
        if (byte == '\n') {
            bytes += '\r';
        }
        bytes += byte;
    }
    return bytes;
}

// The lines that a conversion reads from `text`: what lies between its line
// feeds.  Empty text, or text that ends in a line feed, ends in an empty line.
inline std::vector<std::string> lines_of(std::string_view text)
{
    std::vector<std::string> lines(1);
    for (const char byte : text) {
        if (byte == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += byte;
        }
    }
    return lines;
}

// The text file that the raw file `raw` converts to.  The backslashes of the
// first line become, in turn, a line feed and " = "; those of later lines
// each a line feed.  A backslash follows every line but the last.
inline std::string text_file_from_raw(std::string_view raw)
{
    const std::vector<std::string> lines = lines_of(as_read_from_disk(raw));
    std::string text;
    for (std::size_t number = 0; number < lines.size(); ++number) {
        std::size_t backslashes = 0;
        for (const char byte : lines[number]) {
            if (byte != '\\') {
                text += byte;
            } else if (number == 0 && backslashes++ % 2 == 1) {
                text += " = ";
            } else {
                text += '\n';
            }
        }
        if (number + 1 < lines.size()) {
            text += '\\';
        }
    }
    return as_written_to_disk(text);
}

// The raw file that the text file `text` converts to.  In each line every
// backslash becomes a line feed, then every " = " a backslash, the search
// going on just after the backslash put in.  A backslash comes before every
// line but the first.
inline std::string raw_file_from_text(std::string_view text)
{
    const std::vector<std::string> lines = lines_of(as_read_from_disk(text));
    std::string raw;
    for (std::size_t number = 0; number < lines.size(); ++number) {
        std::string line = lines[number];
        std::replace(line.begin(), line.end(), '\\', '\n');
        for (std::size_t at = 0; (at = line.find(" = ", at)) != std::string::npos; ++at) {
            line.replace(at, 3, "\\");
        }
        if (number > 0) {
            raw += '\\';
        }
        raw += line;
    }
    return as_written_to_disk(raw);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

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
