// The benchmark's options, as main reads them from the command line.
#ifndef WEAPON_BENCH_OPTIONS_H
#define WEAPON_BENCH_OPTIONS_H

#include <cstdint>
#include <string>

#include "bench/files.h"

namespace bench {

struct Options {
    int runs = 5;                                    // timed runs of each program
    bool large = false;                              // also convert a 2 GiB text file
    bool keep = false;                               // keep the scratch folder
    std::uint64_t line_bytes = 200 * MB;             // the one-line raw file
    std::uint64_t large_text_bytes = 2048ULL << 20;  // the text file of --large
    int file_count = 10000;                          // small raw files
    std::string tool;                                // the tool to measure, as an absolute path
    std::string parent;                              // where to make the scratch folder, likewise
};

}  // namespace bench

#endif
