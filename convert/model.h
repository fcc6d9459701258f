// The model: the rules of the two forms as whole-string code, as plain as
// the rules read, and sharing nothing with the line reader, the conversions
// and the trap checks, which stream or scan.  It is the reference they are
// checked against, natively and in the WebAssembly build, so it needs
// nothing of the system beyond the C++ library.
#ifndef WEAPON_CONVERT_MODEL_H
#define WEAPON_CONVERT_MODEL_H

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace test {

inline constexpr char END_OF_INPUT = 0x1A;

// A CR LF pair as one line feed; every other byte, a lone CR too, as it is.
inline std::string with_crlf_as_lf(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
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
    bytes.reserve(2 * text.size());
    for (const char byte : text) {
        if (byte == '\n') {
            bytes += '\r';
        }
        bytes += byte;
    }
    return bytes;
}

// What lies between the `separator` bytes of `text`, in order.  Empty text,
// or text that ends in the separator, ends in an empty part.
inline std::vector<std::string_view> parts_of(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    parts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), separator)) + 1);
    std::size_t begin = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == separator) {
            parts.push_back(text.substr(begin, at - begin));
            begin = at + 1;
        }
    }
    return parts;
}

// The lines that a conversion reads from `text`: what lies between its line
// feeds.  Empty text, or text that ends in a line feed, ends in an empty line.
inline std::vector<std::string_view> lines_of(std::string_view text)
{
    return parts_of(text, '\n');
}

// The text file that the raw file `raw` converts to.  The backslashes of the
// first line become, in turn, a line feed and " = "; those of later lines
// each a line feed.  A backslash follows every line but the last.
inline std::string text_file_from_raw(std::string_view raw)
{
    const std::string read = as_read_from_disk(raw);
    const std::vector<std::string_view> lines = lines_of(read);
    std::string text;
    text.reserve(2 * read.size());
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
// going on just after the backslash put in: the line is read from its
// start, each " = " found taken whole.  A backslash comes before every line
// but the first.
inline std::string raw_file_from_text(std::string_view text)
{
    const std::string read = as_read_from_disk(text);
    const std::vector<std::string_view> lines = lines_of(read);
    std::string raw;
    raw.reserve(read.size());
    for (std::size_t number = 0; number < lines.size(); ++number) {
        const std::string_view line = lines[number];
        if (number > 0) {
            raw += '\\';
        }
        for (std::size_t at = 0; at < line.size();) {
            if (line.substr(at, 3) == " = ") {
                raw += '\\';
                at += 3;
            } else {
                raw += line[at] == '\\' ? '\n' : line[at];
                ++at;
            }
        }
    }
    return as_written_to_disk(raw);
}

// The checks over the model own their streams through this.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Whether the raw file `raw` comes back byte for byte from a trip through
// the text form.
inline bool raw_comes_back(std::string_view raw)
{
    return raw_file_from_text(text_file_from_raw(raw)) == raw;
}

// How many times " = " stands in `line`, overlapping ones too.
inline std::size_t pair_separators_in(std::string_view line)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at + 3 <= line.size(); ++at) {
        count += line.substr(at, 3) == " = " ? 1 : 0;
    }
    return count;
}

// Whether the text file `text` says exactly the fields of the raw file it
// converts to: read in full, it is their plain layout, the header on its
// line and then "key = value" on each line, with only that one " = " in it.
inline bool text_says_its_fields(std::string_view text)
{
    if (text.find(END_OF_INPUT) != std::string_view::npos) {
        return false;
    }
    const std::string raw = as_read_from_disk(raw_file_from_text(text));
    const std::vector<std::string_view> fields = parts_of(raw, '\\');
    if (fields.size() % 2 == 0) {
        return false;
    }
    std::string said(fields[0]);
    std::string line;
    for (std::size_t key = 1; key < fields.size(); key += 2) {
        line.assign(fields[key]).append(" = ").append(fields[key + 1]);
        if (pair_separators_in(line) != 1) {
            return false;
        }
        said.append("\n").append(line);
    }
    return said == as_read_from_disk(text);
}

}  // namespace test

#endif
