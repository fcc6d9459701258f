// What every part of the benchmark does with files: failing, which removes
// the scratch folder on the way out; paths and folders; whole reads and
// writes; and the checks of what the tool leaves behind.  Every function
// here but read_fully and write_whole ends the benchmark with a message
// when it fails.
#ifndef WEAPON_BENCH_FILES_H
#define WEAPON_BENCH_FILES_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

// Sizes are told in MB of a million bytes, as dd tells them.
constexpr std::uint64_t MB = std::uint64_t{1000} * 1000;

// Prints `what` after the program's name, removes the scratch folder and
// exits with 1.
[[noreturn]] void fail(const std::string& what);

// The same, with the reason that errno gives.
[[noreturn]] void fail_with_errno(const std::string& what);

// Makes a new scratch folder in `parent` and returns its path.  Unless
// `keep`, remove_scratch removes it, and so does fail.
std::string make_scratch_folder(const std::string& parent, bool keep);

void remove_scratch();

std::string join(const std::string& folder, const std::string& name);

void make_folder(const std::string& path);

void change_folder(const std::string& path);

void remove_if_there(const std::string& path);

// Gives the source back as a hard link to the generated input: in no time,
// with its bytes still in the page cache.
void restore_source(const std::string& generated, const std::string& source);

std::uint64_t size_of(const std::string& path);

// Writes all of `bytes`, again after a signal; false on an error.
bool write_whole(int fd, const std::string& bytes);

// Reads until `size` bytes or the end of the file, again after a signal.
// Returns the count, or -1 on an error.
ssize_t read_fully(int fd, char* data, std::size_t size);

// What every run of the tool must leave: the target at its expected size,
// and no source.
void check_converted(const std::string& source, const std::string& target,
                     std::uint64_t expected_size);

// Fails unless both files hold the same bytes.
void check_same_bytes(const std::string& first, const std::string& second);

}  // namespace bench

#endif
