#include <cassert>

#include "convert/convert.h"

TargetWriter::TargetWriter(std::FILE* file, std::size_t buffer_size)
    : file_(file), buffer_size_(buffer_size), buffer_(new char[buffer_size])
{
    assert(buffer_size > 0);
}

bool TargetWriter::flush()
{
    drain();
    if (!failed_ && std::fflush(file_) != 0) {
        failed_ = true;
    }
    return !failed_;
}

void TargetWriter::write_through(std::string_view bytes)
{
    drain();
    // A piece at least as large as the buffer gains nothing from a copy.
    if (bytes.size() >= buffer_size_) {
        if (!failed_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            failed_ = true;
        }
        return;
    }
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
}

void TargetWriter::drain()
{
    if (!failed_ && used_ > 0 && std::fwrite(buffer_.get(), 1, used_, file_) != used_) {
        failed_ = true;
    }
    used_ = 0;
}
