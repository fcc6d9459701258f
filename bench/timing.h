// Timing child processes: the wall time from just before the fork to the
// child's exit, and the CPU time (user + system) and peak resident size
// that the kernel accounts to the child.  A child that does not exit with 0
// ends the benchmark.
//
// A forked child starts with the resident memory of this process that it
// shares, and its peak resident size counts it; so children are forked, not
// spawned in this process's memory, and what they share is kept small (see
// own_resident_mib, and main's threshold for memory given back).
#ifndef WEAPON_BENCH_TIMING_H
#define WEAPON_BENCH_TIMING_H

#include <string>
#include <vector>

namespace bench {

struct Sample {
    double wall_seconds;
    double cpu_seconds;
    double peak_rss_mib;
};

// Runs a program with standard input and output on /dev/null; standard
// error stays ours, unless `quiet` (for the yardsticks, whose statistics
// are not wanted).
Sample time_program(const std::vector<std::string>& arguments, bool quiet);

// The yardstick of many small files, in a child of its own, so that its
// time and resources are measured the same way as the tool's: for each of
// `names` in the current folder, the least that any converter in place must
// do for one file that it flushes.  It reads the file, creates the name with
// ".txt" added, writes, flushes, closes and deletes the source.
Sample time_copy_loop(const std::vector<std::string>& names);

// This process's resident memory that is not backed by a file: what a
// forked child starts with and may report as its peak.
double own_resident_mib();

}  // namespace bench

#endif
