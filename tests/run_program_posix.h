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

// Whether the tests, and the tool they run, run under an emulator: QEMU's
// user mode, for a cross build.  The emulator's command (TOOL_EMULATOR)
// comes from the build.
#ifdef TOOL_EMULATOR
inline constexpr bool RUNS_UNDER_EMULATOR = true;
#else
inline constexpr bool RUNS_UNDER_EMULATOR = false;
#endif

// Why the tool cannot be run without files that have no name under the
// emulator (RunOptions::without_unnamed_files): QEMU's user mode refuses a
// program's seccomp filter, which would hold for QEMU's own calls too.
inline constexpr const char* NO_SECCOMP_UNDER_EMULATOR =
    "QEMU's user mode lets no program install a seccomp filter, so the tool cannot be kept "
    "from files that have no name there; a native build runs this case.";

// Runs `program` with `arguments` in place of this process, and returns only
// if it cannot.  The system runs a program built for another processor only
// where an emulator for it is registered with the kernel; where none is,
// the tool of a cross build runs under the emulator that runs its tests.
void execute_program(const std::string& program, const std::vector<std::string>& arguments);

// `command` with the emulator's command before it where the tests run under
// one, and as it is elsewhere: for a program that starts the tool itself,
// such as strace.
std::vector<std::string> under_emulator(std::vector<std::string> command);

// Starts `program` the way run_program does and returns at once.
StartedProgram start_program(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& directory, const RunOptions& options = {});

// Reads what the program prints until it ends, and waits for it.
ProgramRun finish_program(const StartedProgram& started);

// Runs `program` the way run_program does, under strace with
// `strace_options`: what to trace, where to write the trace, or a fault to
// plant at a system call (strace's -e inject).  Killed, with strace, after
// SECONDS_ALLOWED_TRACED: a program that never ends, say one that tries
// names for ever where every name is taken, then fails its test instead of
// hanging it (strace outlives an alarm).
inline const std::string SECONDS_ALLOWED_TRACED = "60";

ProgramRun run_traced(const std::vector<std::string>& strace_options, const std::string& program,
                      const std::vector<std::string>& arguments, const std::string& directory,
                      const RunOptions& options = {});

// The arguments of /usr/bin/timeout that run_traced runs, for a test that
// starts the traced program and acts while it runs.
std::vector<std::string> traced_command(const std::vector<std::string>& strace_options,
                                        const std::string& program,
                                        const std::vector<std::string>& arguments);

#endif
