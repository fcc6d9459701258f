// The benchmark's table, in Markdown: for each input the medians of the
// tool's runs (wall time, CPU time, throughput, peak resident size) and, a
// row each, the medians of its yardsticks with the ratios of the tool's
// times to theirs.
#ifndef WEAPON_BENCH_REPORT_H
#define WEAPON_BENCH_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "bench/timing.h"

namespace bench {

// A program timed beside the tool on the same input, and its runs.
struct Yardstick {
    std::string name;
    std::vector<Sample> samples;
};

// The runs on one input.
struct Measurement {
    std::string input;
    std::uint64_t bytes;
    std::vector<Sample> tool;
    std::vector<Yardstick> yardsticks;
};

void print_table(const std::vector<Measurement>& measurements);

}  // namespace bench

#endif
