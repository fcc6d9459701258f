// The benchmark's inputs: weapon files of invented but plausible pairs,
// written from a seed, so that every run of the benchmark measures the same
// bytes.
#ifndef WEAPON_BENCH_INPUTS_H
#define WEAPON_BENCH_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr std::uint32_t SEED = 20240611;

// A budget that never runs out.
constexpr std::uint64_t NO_LIMIT = UINT64_MAX;

enum class Form { Raw, Text };

// The sizes of one weapon file in both forms.
struct WeaponFileSizes {
    std::uint64_t raw;
    std::uint64_t text;

    std::uint64_t in(Form form) const { return form == Form::Raw ? raw : text; }
};

// Writes a weapon file of random pairs in the given form: the header, then
// pairs until the raw form would reach `raw_budget` bytes or the text form
// `text_budget`.  Both forms of the same seed and budgets hold the same
// fields, so each is exactly what the tool makes of the other; the sizes of
// both forms are returned.
WeaponFileSizes write_weapon_file(const std::string& path, Form form, std::uint32_t seed,
                                  std::uint64_t raw_budget, std::uint64_t text_budget);

// Typical raw files of 3 to 10 KiB, all in one folder.
struct SmallFiles {
    std::string generated_folder;
    std::vector<std::string> names;
    std::vector<WeaponFileSizes> sizes;
    std::uint64_t total_bytes = 0;  // of the raw files, together
};

// Makes `folder` and writes `count` small raw files in it.
SmallFiles write_small_files(int count, const std::string& folder);

}  // namespace bench

#endif
