// Starting the program without waiting for it, for tests that act on it
// while it runs.
#ifndef WEAPON_TESTS_RUN_PROGRAM_POSIX_H
#define WEAPON_TESTS_RUN_PROGRAM_POSIX_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/run_program.h"

struct StartedProgram {
    pid_t pid = -1;
    int output_fd = -1;  // its standard output, to read from
    int errors_fd = -1;  // its standard error, to read from
};

// Starts `program` the way run_program does and returns at once.
StartedProgram start_program(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& directory, const RunOptions& options = {});

// Reads what the program prints until it ends, and waits for it.
ProgramRun finish_program(const StartedProgram& started);

// Runs `program` the way run_program does, under strace with
// `strace_options`: what to trace, where to write the trace, or a fault to
// plant at a system call (strace's -e inject).
ProgramRun run_traced(const std::vector<std::string>& strace_options, const std::string& program,
                      const std::vector<std::string>& arguments, const std::string& directory,
                      const RunOptions& options = {});

#endif
