// The cases that the benchmark measures, in this order: the one-line raw
// file converted to text and its text form converted to raw, each beside
// `dd` without and with a flush to disk; with --large, a 2 GiB text file
// converted to raw, likewise; many small raw files converted in one run of
// the tool, beside a loop that copies and flushes each; and one of them
// converted alone, beside `cp`.
//
// The runs alternate between the tool and its yardsticks, and each writes a
// fresh target.  After every run of the tool the target must have the right
// size and the source must be gone, and after the first run on each large
// file the target must hold exactly the expected bytes; otherwise the
// benchmark fails, so that a broken tool cannot post good figures.
#ifndef WEAPON_BENCH_CASES_H
#define WEAPON_BENCH_CASES_H

#include <string>
#include <vector>

#include "bench/options.h"
#include "bench/report.h"

namespace bench {

// Writes the inputs in the current folder, the scratch folder `scratch`,
// and measures every case.
std::vector<Measurement> measure_all(const Options& options, const std::string& scratch);

// How many times the tool converts the one file alone: it is cheap, so it
// gets more runs than the other cases.
int one_file_runs(const Options& options);

}  // namespace bench

#endif
