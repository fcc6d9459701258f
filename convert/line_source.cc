#include <cstring>
#include <new>

#include "convert/convert.h"

namespace {

constexpr std::size_t READ_BUFFER_SIZE = 64 * 1024;
constexpr char LINE_FEED = '\n';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char END_OF_INPUT = 0x1A;

}  // namespace

LineSource::LineSource(std::FILE* file) : file_(file), buffer_(READ_BUFFER_SIZE) {}

std::string_view LineSource::read_line()
{
    // The previous line may still sit in line_; it must never carry over.
    line_.clear();
    bool assembling = false;
    for (;;) {
        if (begin_ == end_ && !refill()) {
            at_end_ = true;
            if (failed_ || !assembling) {
                return {};
            }
            return line_;
        }
        const char* chunk = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        const void* found = std::memchr(chunk, LINE_FEED, available);
        if (found == nullptr) {
            if (!append_to_line(chunk, available)) {
                return {};
            }
            assembling = true;
            begin_ = end_;
            continue;
        }
        const std::size_t length = static_cast<const char*>(found) - chunk;
        begin_ += length + 1;
        std::string_view line(chunk, length);
        if (assembling) {
            if (!append_to_line(chunk, length)) {
                return {};
            }
            line = line_;
        }
        // A CR right before the line feed belongs to the CR LF pair, which
        // reads as one line feed.  Any other CR is an ordinary byte.
        if (!line.empty() && line.back() == CARRIAGE_RETURN) {
            line.remove_suffix(1);
        }
        return line;
    }
}

bool LineSource::refill()
{
    if (input_exhausted_) {
        return false;
    }
    std::size_t count = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (count == 0) {
        input_exhausted_ = true;
        failed_ = std::ferror(file_) != 0;
        return false;
    }
    // 0x1A ends the input: neither it nor anything after it is read.
    const void* stop = std::memchr(buffer_.data(), END_OF_INPUT, count);
    if (stop != nullptr) {
        count = static_cast<const char*>(stop) - buffer_.data();
        input_exhausted_ = true;
    }
    begin_ = 0;
    end_ = count;
    return count > 0;
}

bool LineSource::append_to_line(const char* bytes, std::size_t count)
{
    // Running out of memory for a line is a read error, not a crash: the
    // source must stay in place, and the caller learns it from failed().
    try {
        line_.append(bytes, count);
        return true;
    } catch (const std::bad_alloc&) {
        std::string().swap(line_);
        failed_ = true;
        at_end_ = true;
        input_exhausted_ = true;
        return false;
    }
}
