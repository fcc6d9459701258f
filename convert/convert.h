// The two forms of a weapon file and the conversions between them.
//
// Raw form:  fields joined by single backslashes; the header first, then
//            key, value, key, value ...  A value may hold line feeds.
// Text form: the header on a line of its own, then one "key = value" per
//            line.  A backslash stands for a line feed of the raw form.
//
// Both forms are stored on disk the same way: a line feed is written as
// CR LF; on reading, CR LF is one line feed, a lone CR is kept, and the byte
// 0x1A ends the input.  These rules are carried out here, on plain binary
// streams, so every platform reads and writes the same bytes.
#ifndef WEAPON_CONVERT_CONVERT_H
#define WEAPON_CONVERT_CONVERT_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char FIELD_SEPARATOR = '\\';
inline constexpr std::string_view PAIR_SEPARATOR = " = ";

// Reads an opened source file line by line, through the on-disk rules.
// Memory grows only with the longest line: bytes stream through a buffer of
// fixed size, and a line is copied out of it only when it spans two fills.
class LineSource {
public:
    // `file` must be open for binary reading; it stays owned by the caller.
    explicit LineSource(std::FILE* file);

    // Returns the next line, without its line feed.  The view stays valid
    // until the next call.  When the input ends before a line feed, the line
    // holds what was read and at_end() becomes true; a read that finds no
    // bytes at all yields an empty line.
    std::string_view read_line();

    // True once a read has met the end of the input (or failed).  A line
    // that ends with a line feed does not set it, even at the file's end.
    bool at_end() const { return at_end_; }

    // True when the input ended because of a read error, or because there
    // was no memory left to hold a line.  at_end() is then true as well.
    bool failed() const { return failed_; }

private:
    bool refill();
    bool append_to_line(const char* bytes, std::size_t count);

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // first unread byte in buffer_
    std::size_t end_ = 0;    // one past the last valid byte in buffer_
    bool input_exhausted_ = false;
    bool at_end_ = false;
    bool failed_ = false;
    std::string line_;  // a line that spans two fills is assembled here
};

// Appends bytes to an opened target file, writing every line feed as CR LF.
// Bytes are collected in a buffer of fixed size.  After the first failed
// write every later one is ignored, and failed() stays true.
class TargetWriter {
public:
    // `file` must be open for binary writing; it stays owned by the caller.
    explicit TargetWriter(std::FILE* file);

    void write(std::string_view bytes);
    void write(char byte) { write(std::string_view(&byte, 1)); }

    // Hands every buffered byte to the file and flushes the stream.
    // Returns false if any write so far has failed.
    bool flush();

    bool failed() const { return failed_; }

private:
    void put(const char* bytes, std::size_t count);
    void drain();

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

enum class ConversionResult { Finished, NotFinished };

// Both conversions read `source` to its end and append the other form to
// `target`.  They return NotFinished when a read or a write failed; the
// target then holds an incomplete conversion.  Neither opens, flushes or
// closes a file.
ConversionResult raw_to_text(LineSource& source, TargetWriter& target);
ConversionResult text_to_raw(LineSource& source, TargetWriter& target);

#endif
