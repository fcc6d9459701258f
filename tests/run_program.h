// Runs the real program as a child process, the way a user or a script
// would, and captures what it prints.
#ifndef WEAPON_TESTS_RUN_PROGRAM_H
#define WEAPON_TESTS_RUN_PROGRAM_H

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

struct RunOptions {
    static constexpr int NULL_DEVICE_INPUT = -1;
    static constexpr int CLOSED_INPUT = -2;
    // The child's standard input (POSIX): the null device, no standard
    // input at all, or a descriptor of the test's own, which the child then
    // shares, so that the test sees what it left unread.
    int standard_input = NULL_DEVICE_INPUT;
    // The child's standard output (POSIX): a descriptor of the test's own,
    // such as the full device's, or, when negative, a pipe whose bytes are
    // the run's output.
    int standard_output = -1;

    // Run under an unprivileged user's identity (when started as root).
    bool unprivileged = false;
    // A limit on the child's address space in bytes; 0 for none.
    std::size_t address_space_limit = 0;
    // The child's umask (POSIX); negative to keep the test's own.
    int file_creation_mask = -1;
    // Seconds after which the child is killed (POSIX), so that a test of
    // something that might hang cannot; 0 for no limit.
    unsigned seconds_allowed = 0;
    // Make every file system look as if it could not make a file without a
    // name (O_TMPFILE), as some cannot (Linux).
    bool without_unnamed_files = false;
};

struct ProgramRun {
    std::string output;   // standard output
    std::string errors;   // standard error
    bool exited = false;  // ended by returning from main or calling exit
    int exit_status = -1;
    // How it ended otherwise, for a failure's message: the signal that
    // ended it, or the code of the exception that did.
    std::string ending;
};

// Runs `program` with `arguments` in `directory`, with standard input from
// the null device unless `options` say otherwise.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& directory, const RunOptions& options = {});

// Starts a run of `program` in `directory` for each list of arguments, one
// right after the other, so that they work at the same time, and waits for
// all of them; returns what each printed, in the same order.  With
// `kill_last_after` zero or more, the last run is killed that long after it
// started, if it is still running, the hardest way the platform has: it
// gets no chance to clean up.
std::vector<ProgramRun> run_at_once(const std::string& program,
                                    const std::vector<std::vector<std::string>>& argument_lists,
                                    const std::string& directory,
                                    std::chrono::microseconds kill_last_after);

// Standard output as a POSIX system prints it.  On Windows it ends its lines
// with CR LF, and a pause is the command interpreter's own, whose prompt
// differs between Windows and Wine: there the output is given with line
// feeds, and any pause prompt, always the last thing printed, as
// `pause_prompt`.  Elsewhere the output is as it is.
std::string output_as_on_posix(const std::string& output, const std::string& pause_prompt);

// This test process's id, to keep its scratch files apart from those of
// other test processes.
int current_process_id();

// The user id that RunOptions::unprivileged runs as.
constexpr unsigned UNPRIVILEGED_ID = 65534;

#endif
