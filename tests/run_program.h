// Runs the real program as a child process, the way a user or a script
// would, and captures what it prints.
#ifndef WEAPON_TESTS_RUN_PROGRAM_H
#define WEAPON_TESTS_RUN_PROGRAM_H

#include <cstddef>
#include <string>
#include <vector>

struct RunOptions {
    // Run under an unprivileged user's identity (when started as root).
    bool unprivileged = false;
    // A limit on the child's address space in bytes; 0 for none.
    std::size_t address_space_limit = 0;
    // The child's umask (POSIX); negative to keep the test's own.
    int file_creation_mask = -1;
};

struct ProgramRun {
    std::string output;  // standard output
    std::string errors;  // standard error
    bool exited = false;  // ended by returning from main or calling exit
    int exit_status = -1;
};

// Runs `program` with `arguments` in `directory`, with standard input from
// the null device.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& directory, const RunOptions& options = {});

// The user id that RunOptions::unprivileged runs as.
constexpr unsigned UNPRIVILEGED_ID = 65534;

#endif
