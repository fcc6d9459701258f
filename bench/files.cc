#include "bench/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace bench {
namespace {

// The scratch folder, removed when the benchmark stops early, unless asked
// to keep it.  fail() reaches it from anywhere in the benchmark.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
std::string scratch_to_remove;

bool exists(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        fail_with_errno("cannot look at " + path);
    }
    return false;
}

}  // namespace

void fail(const std::string& what)
{
    std::fprintf(stderr, "weapon-benchmark: %s\n", what.c_str());
    remove_scratch();
    std::exit(1);
}

void fail_with_errno(const std::string& what)
{
    fail(what + ": " + std::strerror(errno));
}

std::string make_scratch_folder(const std::string& parent, bool keep)
{
    std::string scratch = join(parent, "weapon-benchmark-XXXXXX");
    if (mkdtemp(scratch.data()) == nullptr) {
        fail_with_errno("cannot create a scratch folder in " + parent);
    }
    if (!keep) {
        scratch_to_remove = scratch;
    }
    return scratch;
}

void remove_scratch()
{
    if (!scratch_to_remove.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_to_remove, ignored);
        scratch_to_remove.clear();
    }
}

std::string join(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

void make_folder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0) {
        fail_with_errno("cannot create the folder " + path);
    }
}

void change_folder(const std::string& path)
{
    if (chdir(path.c_str()) != 0) {
        fail_with_errno("cannot enter " + path);
    }
}

void remove_if_there(const std::string& path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        fail_with_errno("cannot remove " + path);
    }
}

void restore_source(const std::string& generated, const std::string& source)
{
    remove_if_there(source);
    if (link(generated.c_str(), source.c_str()) != 0) {
        fail_with_errno("cannot link " + generated + " to " + source);
    }
}

std::uint64_t size_of(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        fail_with_errno("cannot look at " + path);
    }
    return static_cast<std::uint64_t>(info.st_size);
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

ssize_t read_fully(int fd, char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = read(fd, data + done, size - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return -1;
        }
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

void check_converted(const std::string& source, const std::string& target,
                     std::uint64_t expected_size)
{
    if (exists(source)) {
        fail("the tool left its source " + source);
    }
    if (!exists(target)) {
        fail("the tool wrote no " + target);
    }
    if (size_of(target) != expected_size) {
        fail("the tool wrote " + std::to_string(size_of(target)) + " bytes to " + target +
             ", not " + std::to_string(expected_size));
    }
}

void check_same_bytes(const std::string& first, const std::string& second)
{
    const int first_fd = open(first.c_str(), O_RDONLY);
    const int second_fd = open(second.c_str(), O_RDONLY);
    if (first_fd < 0 || second_fd < 0) {
        fail_with_errno("cannot open " + first + " and " + second);
    }
    std::vector<char> first_chunk(1 << 20);
    std::vector<char> second_chunk(1 << 20);
    for (;;) {
        const ssize_t first_count = read_fully(first_fd, first_chunk.data(), first_chunk.size());
        if (first_count < 0) {
            fail_with_errno("cannot read " + first);
        }
        const ssize_t second_count =
            read_fully(second_fd, second_chunk.data(), second_chunk.size());
        if (second_count < 0) {
            fail_with_errno("cannot read " + second);
        }
        if (second_count != first_count ||
            std::memcmp(first_chunk.data(), second_chunk.data(),
                        static_cast<std::size_t>(first_count)) != 0) {
            // A message, made once, on the way out.
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
            fail(first + " and " + second + " differ");
        }
        if (first_count == 0) {
            break;
        }
    }
    close(first_fd);
    close(second_fd);
}

}  // namespace bench
