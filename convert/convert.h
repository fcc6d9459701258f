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
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

inline constexpr char FIELD_SEPARATOR = '\\';
inline constexpr std::string_view PAIR_SEPARATOR = " = ";

// The line reader and the target writer each hold one buffer of this many
// bytes, however large the file or long the line.  The tests at the
// buffers' edges take their sizes from it, so that they follow any change;
// others give both a few bytes only, so that short inputs reach every edge.
inline constexpr std::size_t IO_BUFFER_SIZE = std::size_t{64} * 1024;

// The line reader: reads an opened source file line by line, through the
// on-disk rules.  A line is handed out in pieces, each a view into a buffer
// of fixed size, so memory stays the same however long a line grows: a line
// that fits in what is buffered comes in one piece, a longer one in several.
class LineSource {
public:
    // A caller hands back at most this many bytes of a piece: the beginning
    // of a " = " that the next bytes may complete.
    static constexpr std::size_t MAX_HAND_BACK = PAIR_SEPARATOR.size() - 1;

    // The smallest buffer the reader works with.  Before it can hand out
    // anything new it may keep the bytes handed back, the CR that waited
    // behind them, and a second CR that now waits in its turn, and it needs
    // room for one new byte besides.  In a buffer one byte smaller, " ="
    // handed back before two CRs fills it, and the reader never moves on.
    static constexpr std::size_t MIN_BUFFER_SIZE = MAX_HAND_BACK + 2 + 1;

    // `file` must be open for binary reading; it stays owned by the caller.
    // `buffer_size` is at least MIN_BUFFER_SIZE.
    explicit LineSource(std::FILE* file, std::size_t buffer_size = IO_BUFFER_SIZE);

    // Returns the next piece of the current line, never holding a line feed.
    // The view stays valid until the next call.  After the piece that ends
    // the line, line_ended() is true and the next call starts a new line.
    // When the input ends before a line feed, the last piece holds what was
    // left, and at_end() becomes true; a line that finds no bytes at all is
    // one empty piece.
    std::string_view read_piece();

    // True when the piece just read was the last one of its line.
    bool line_ended() const { return line_ended_; }

    // Hands back the last `count` bytes, MAX_HAND_BACK at most, of a piece
    // that did not end its line: they come again at the start of the next
    // piece, joined to the bytes that follow them.  A conversion that needs
    // to see a few bytes together, which may lie across two pieces, uses it.
    void hand_back(std::size_t count);

    // True once a read has met the end of the input (or failed).  A line
    // that ends with a line feed does not set it, even at the file's end.
    bool at_end() const { return at_end_; }

    // True once a read has failed, which may be before the lines already
    // buffered are handed out: a caller stops at the first piece after which
    // it is true.  At the end of such an input the piece is empty, and
    // at_end() and line_ended() are true.
    bool failed() const { return failed_; }

private:
    void refill();

    std::FILE* file_;
    std::size_t buffer_size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;  // first byte not yet handed out
    std::size_t end_ = 0;    // one past the last valid byte
    std::size_t seen_ = 0;   // bytes from begin_ on already looked at: handed
                             // back, or a CR that waits for its line feed
    bool input_exhausted_ = false;
    bool line_ended_ = true;
    bool at_end_ = false;
    bool failed_ = false;
};

// Appends bytes to an opened target file, writing each line feed as CR LF.
// Bytes are collected in a buffer of fixed size.  After the first failed
// write every later one is ignored, and failed() stays true.
class TargetWriter {
public:
    // `file` must be open for binary writing; it stays owned by the caller.
    // Any `buffer_size` of one byte or more works.
    explicit TargetWriter(std::FILE* file, std::size_t buffer_size = IO_BUFFER_SIZE);

    // Appends bytes that hold no line feed: those go through
    // write_line_feed().  The conversions write short pieces by the
    // million, so the common case, a piece that fits, is inline.
    void write(std::string_view bytes)
    {
        if (bytes.size() <= buffer_size_ - used_) {
            std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
        } else {
            write_through(bytes);
        }
    }
    void write(char byte)
    {
        if (used_ < buffer_size_) {
            buffer_[used_++] = byte;
        } else {
            write_through(std::string_view(&byte, 1));
        }
    }

    // Appends a line feed, which the disk holds as CR LF.
    void write_line_feed() { write(LINE_BREAK_ON_DISK); }

    // Hands every buffered byte to the file and flushes the stream.
    // Returns false if any write so far has failed.
    bool flush();

    bool failed() const { return failed_; }

private:
    static constexpr std::string_view LINE_BREAK_ON_DISK = "\r\n";

    void write_through(std::string_view bytes);
    void drain();

    std::FILE* file_;
    std::size_t buffer_size_;
    std::unique_ptr<char[]> buffer_;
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
