#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's kill
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

#include "tests/run_program.h"
#include "tests/run_program_posix.h"

namespace {

// Makes every file system seem to lack unnamed files, for this process and
// the program it becomes, through a seccomp filter: opening one (O_TMPFILE) fails with EOPNOTSUPP,
// as it does on such a file system.  (openat2, which no C library's open uses, seems missing
// altogether, so that nothing gets around the refusal.)
bool refuse_unnamed_files()
{
    // The flag's own bit; O_TMPFILE also holds O_DIRECTORY's.  Only the low
    // half of the 64-bit argument is loaded: the flags are an int.
    constexpr std::uint32_t UNNAMED_FILE_BIT = O_TMPFILE & ~O_DIRECTORY;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, UNNAMED_FILE_BIT),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, UNNAMED_FILE_BIT, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs `command` in place of this process; returns only if it cannot.
void execute(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) {
        // execv takes its arguments as char* for C's sake; it does not change them.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv.front(), argv.data());
}

[[noreturn]] void become_program(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::string& directory, const RunOptions& options,
                                 int output_fd, int errors_fd)
{
    const int input_fd = options.standard_input == RunOptions::NULL_DEVICE_INPUT
                             ? open("/dev/null", O_RDONLY)
                             : options.standard_input;
    const bool input_ready = options.standard_input == RunOptions::CLOSED_INPUT
                                 ? close(STDIN_FILENO) == 0 || errno == EBADF
                                 : input_fd >= 0 && dup2(input_fd, STDIN_FILENO) >= 0;
    const int child_output = options.standard_output >= 0 ? options.standard_output : output_fd;
    if (!input_ready || dup2(child_output, STDOUT_FILENO) < 0 ||
        dup2(errors_fd, STDERR_FILENO) < 0 || chdir(directory.c_str()) != 0) {
        _exit(127);
    }
    if (options.address_space_limit > 0) {
        const rlimit limit{options.address_space_limit, options.address_space_limit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(127);
        }
    }
    // The alarm outlives the exec, and its signal ends the program.
    if (options.seconds_allowed > 0) {
        alarm(options.seconds_allowed);
    }
    if (options.file_creation_mask >= 0) {
        umask(static_cast<mode_t>(options.file_creation_mask));
    }
    if (options.without_unnamed_files && !refuse_unnamed_files()) {
        _exit(127);
    }
    if (options.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_ID) != 0 ||
         setuid(UNPRIVILEGED_ID) != 0)) {
        _exit(127);
    }
    execute_program(program, arguments);
    _exit(127);
}

// Reads both pipes to their end at once, so that neither can fill up and
// block the child.
void collect(int output_fd, int errors_fd, ProgramRun& run)
{
    pollfd fds[2] = {{output_fd, POLLIN, 0}, {errors_fd, POLLIN, 0}};
    std::string* sinks[2] = {&run.output, &run.errors};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t count = read(fds[i].fd, chunk, sizeof chunk);
            if (count > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(count));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

void execute_program(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    execute(command);
    if (errno == ENOEXEC && RUNS_UNDER_EMULATOR) {
        execute(under_emulator(command));
    }
}

std::vector<std::string> under_emulator(std::vector<std::string> command)
{
#ifdef TOOL_EMULATOR
    command.insert(command.begin(), {TOOL_EMULATOR});
#endif
    return command;
}

StartedProgram start_program(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& directory, const RunOptions& options)
{
    StartedProgram started;
    int output_pipe[2];
    int errors_pipe[2];
    if (pipe(output_pipe) != 0 || pipe(errors_pipe) != 0) {
        return started;
    }
    started.pid = fork();
    if (started.pid == 0) {
        close(output_pipe[0]);
        close(errors_pipe[0]);
        become_program(program, arguments, directory, options, output_pipe[1], errors_pipe[1]);
    }
    close(output_pipe[1]);
    close(errors_pipe[1]);
    started.output_fd = output_pipe[0];
    started.errors_fd = errors_pipe[0];
    return started;
}

ProgramRun finish_program(const StartedProgram& started)
{
    ProgramRun run;
    if (started.output_fd < 0) {
        return run;
    }
    collect(started.output_fd, started.errors_fd, run);
    int status = 0;
    if (started.pid > 0 && waitpid(started.pid, &status, 0) == started.pid) {
        if (WIFEXITED(status)) {
            run.exited = true;
            run.exit_status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            run.ending = "ended by signal " + std::to_string(WTERMSIG(status));
        }
    }
    return run;
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& directory, const RunOptions& options)
{
    return finish_program(start_program(program, arguments, directory, options));
}

std::vector<std::string> traced_command(const std::vector<std::string>& strace_options,
                                        const std::string& program,
                                        const std::vector<std::string>& arguments)
{
    // LeakSanitizer, in the sanitizer build, cannot work in a traced program.
    const char* const sanitizer_options = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> strace_arguments{"--signal=KILL", SECONDS_ALLOWED_TRACED,
                                              "/usr/bin/strace"};
    strace_arguments.insert(strace_arguments.end(), strace_options.begin(), strace_options.end());
    strace_arguments.insert(
        strace_arguments.end(),
        {"-E", std::string("ASAN_OPTIONS=") +
                   (sanitizer_options != nullptr ? sanitizer_options : "") + ":detect_leaks=0"});
    // Under an emulator strace traces it, and sees the calls it makes for
    // the program.
    std::vector<std::string> command = {program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command = under_emulator(command);
    strace_arguments.insert(strace_arguments.end(), command.begin(), command.end());
    return strace_arguments;
}

ProgramRun run_traced(const std::vector<std::string>& strace_options, const std::string& program,
                      const std::vector<std::string>& arguments, const std::string& directory,
                      const RunOptions& options)
{
    return run_program("/usr/bin/timeout", traced_command(strace_options, program, arguments),
                       directory, options);
}

std::vector<ProgramRun> run_at_once(const std::string& program,
                                    const std::vector<std::vector<std::string>>& argument_lists,
                                    const std::string& directory,
                                    std::chrono::microseconds kill_last_after)
{
    std::vector<StartedProgram> started;
    started.reserve(argument_lists.size());
    for (const std::vector<std::string>& arguments : argument_lists) {
        started.push_back(start_program(program, arguments, directory));
    }
    // A run that has ended is not reaped before finish_program, so its
    // process id cannot have gone to another process meanwhile.
    if (kill_last_after.count() >= 0 && !started.empty() && started.back().pid > 0) {
        std::this_thread::sleep_for(kill_last_after);
        kill(started.back().pid, SIGKILL);
    }
    std::vector<ProgramRun> runs;
    runs.reserve(started.size());
    for (const StartedProgram& run : started) {
        runs.push_back(finish_program(run));
    }
    return runs;
}

std::string output_as_on_posix(const std::string& output, const std::string& /*pause_prompt*/)
{
    return output;
}

int current_process_id()
{
    return getpid();
}
