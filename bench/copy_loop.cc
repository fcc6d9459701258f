// The yardstick for many small files: the least that any converter in place
// must do for each file it flushes.  For each file named it reads the file,
// creates the name with ".copy" added, writes, flushes to disk, closes and
// deletes the source.  Exits with 1 at the first failure.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

bool read_whole(int fd, std::string& bytes)
{
    char chunk[16384];
    bytes.clear();
    for (;;) {
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return count == 0;
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

bool write_whole(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool copy_flush_and_delete(const std::string& source, const std::string& target, std::string& bytes)
{
    const int source_fd = open(source.c_str(), O_RDONLY);
    if (source_fd < 0) {
        return false;
    }
    const bool read_ok = read_whole(source_fd, bytes);
    if (close(source_fd) != 0 || !read_ok) {
        return false;
    }
    const int target_fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (target_fd < 0) {
        return false;
    }
    const bool written = write_whole(target_fd, bytes) && fsync(target_fd) == 0;
    return close(target_fd) == 0 && written && unlink(source.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string bytes;
    for (int index = 1; index < argc; ++index) {
        const std::string source = argv[index];
        if (!copy_flush_and_delete(source, source + ".copy", bytes)) {
            std::perror(("weapon-copy-loop: " + source).c_str());
            return 1;
        }
    }
    return 0;
}
