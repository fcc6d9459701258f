#include <cassert>
#include <cstring>

#include "convert/convert.h"

namespace {

constexpr char LINE_FEED = '\n';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char END_OF_INPUT = 0x1A;

}  // namespace

LineSource::LineSource(std::FILE* file, std::size_t buffer_size)
    : file_(file), buffer_size_(buffer_size), buffer_(new char[buffer_size])
{
    assert(buffer_size >= MIN_BUFFER_SIZE);
}

std::string_view LineSource::read_piece()
{
    line_ended_ = false;
    for (;;) {
        const char* piece = buffer_.get() + begin_;
        const std::size_t available = end_ - begin_;
        const void* found = std::memchr(piece, LINE_FEED, available);
        if (found != nullptr) {
            std::size_t length = static_cast<const char*>(found) - piece;
            begin_ += length + 1;
            seen_ = 0;
            line_ended_ = true;
            // A CR right before the line feed belongs to the CR LF pair,
            // which reads as one line feed.  Any other CR is an ordinary byte.
            if (length > 0 && piece[length - 1] == CARRIAGE_RETURN) {
                --length;
            }
            return {piece, length};
        }
        if (input_exhausted_) {
            begin_ = end_;
            seen_ = 0;
            line_ended_ = true;
            at_end_ = true;
            if (failed_) {
                return {};
            }
            return {piece, available};
        }
        // A CR at the end of what is buffered may be the first half of a
        // CR LF pair: it waits for the byte after it.
        const std::size_t waiting =
            available > 0 && piece[available - 1] == CARRIAGE_RETURN ? 1 : 0;
        if (available - waiting > seen_) {
            begin_ = end_ - waiting;
            seen_ = waiting;
            return {piece, available - waiting};
        }
        // Nothing new to hand out: the bytes left over were looked at
        // before, so they move to the front, to be joined by the next ones.
        refill();
    }
}

void LineSource::hand_back(std::size_t count)
{
    assert(count <= MAX_HAND_BACK && !line_ended_);
    begin_ -= count;
    seen_ += count;
}

void LineSource::refill()
{
    const std::size_t kept = end_ - begin_;
    std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    char* fresh = buffer_.get() + kept;
    const std::size_t wanted = buffer_size_ - kept;
    std::size_t count = std::fread(fresh, 1, wanted, file_);
    // 0x1A ends the input: neither it nor anything after it counts, not
    // even a failure to read what follows it.
    const void* stop = std::memchr(fresh, END_OF_INPUT, count);
    if (stop != nullptr) {
        count = static_cast<const char*>(stop) - fresh;
        input_exhausted_ = true;
    } else if (count < wanted) {
        // A short read means the end of the input or a read error: asking
        // again would only cost another call to the system.  A short read
        // that a run-time library reports as neither is taken for an error,
        // so that a source is never taken for shorter than it is.
        input_exhausted_ = true;
        failed_ = std::ferror(file_) != 0 || std::feof(file_) == 0;
    }
    end_ += count;
}
