#include <cstring>

#include "convert/convert.h"

namespace {

constexpr std::size_t WRITE_BUFFER_SIZE = 64 * 1024;
constexpr char LINE_FEED = '\n';
constexpr std::string_view LINE_BREAK_ON_DISK = "\r\n";

}  // namespace

TargetWriter::TargetWriter(std::FILE* file) : file_(file), buffer_(WRITE_BUFFER_SIZE) {}

void TargetWriter::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), LINE_FEED, bytes.size());
        if (found == nullptr) {
            put(bytes.data(), bytes.size());
            return;
        }
        const std::size_t length = static_cast<const char*>(found) - bytes.data();
        put(bytes.data(), length);
        put(LINE_BREAK_ON_DISK.data(), LINE_BREAK_ON_DISK.size());
        bytes.remove_prefix(length + 1);
    }
}

bool TargetWriter::flush()
{
    drain();
    if (!failed_ && std::fflush(file_) != 0) {
        failed_ = true;
    }
    return !failed_;
}

void TargetWriter::put(const char* bytes, std::size_t count)
{
    if (failed_) {
        return;
    }
    if (count > buffer_.size() - used_) {
        drain();
        // A piece at least as large as the buffer gains nothing from a copy.
        if (count >= buffer_.size()) {
            if (std::fwrite(bytes, 1, count, file_) != count) {
                failed_ = true;
            }
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, bytes, count);
    used_ += count;
}

void TargetWriter::drain()
{
    if (!failed_ && used_ > 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_) {
        failed_ = true;
    }
    used_ = 0;
}
