// The benchmark's inputs: weapon files of invented but plausible pairs,
// made from a seed, so that every run of the benchmark measures the same
// bytes.  Both forms of the same seed and size hold the same fields, so
// each is exactly what the tool makes of the other.
#ifndef WEAPON_BENCH_SAMPLE_FILES_H
#define WEAPON_BENCH_SAMPLE_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

constexpr std::uint32_t SEED = 20240611;

// Sizes are told in MB of a million bytes, as dd tells them.
constexpr std::uint64_t MB = std::uint64_t{1000} * 1000;
constexpr std::uint64_t KIB = 1024;

enum class Form { Raw, Text };

// Writes the header, then pairs until the raw form would reach `raw_bytes`.
// No field holds a backslash, a line break, an equals sign or the
// end-of-input byte.  False if a write failed.
bool write_weapon_file(std::FILE* file, Form form, std::uint32_t seed, std::uint64_t raw_bytes);

// The same file, held in memory.
std::string weapon_file(Form form, std::uint32_t seed, std::uint64_t raw_bytes);

}  // namespace bench

#endif
