// Starts the program with CreateProcess: it hands the child a command line
// quoted exactly as built here and standard input from the null device,
// where _spawn and system would re-quote and split the arguments their own
// way.  All strings given and returned are UTF-8.
#include <process.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "convert/test_helpers.h"
#include "tests/run_program.h"
#include "tests/run_program_windows.h"

namespace {

std::wstring wide_from_utf8(const std::string& bytes)
{
    if (bytes.empty()) {
        return {};
    }
    const int size = static_cast<int>(bytes.size());
    const int wide_size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, wide.data(), wide_size);
    return wide;
}

// An argument that needs no quotes is passed bare, as a command prompt or a
// drop onto the icon passes it: the tool expands wildcards only in an
// unquoted argument.  Otherwise it is quoted so that
// the start-up splits it back out unchanged: backslashes count only in
// front of a double quote.
std::wstring command_line_argument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += character;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::string read_to_end(HANDLE pipe)
{
    std::string bytes;
    char chunk[4096];
    DWORD count = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &count, nullptr) != 0 && count > 0) {
        bytes.append(chunk, count);
    }
    return bytes;
}

// What a pipe holds now, without waiting for more.
std::string read_what_is_there(HANDLE pipe)
{
    std::string bytes;
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != 0 && available > 0) {
        std::string chunk(available, '\0');
        DWORD count = 0;
        if (ReadFile(pipe, chunk.data(), available, &count, nullptr) == 0) {
            break;
        }
        bytes.append(chunk.data(), count);
    }
    return bytes;
}

// A pipe whose write end the child inherits and whose read end stays here.
bool make_pipe_to_parent(HANDLE& read_end, HANDLE& write_end)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (CreatePipe(&read_end, &write_end, &inheritable, 0) == 0) {
        return false;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    return true;
}

std::wstring command_line_for(const std::string& program, const std::vector<std::string>& arguments)
{
    std::wstring command_line = command_line_argument(wide_from_utf8(program));
    for (const std::string& argument : arguments) {
        command_line += L' ';
        command_line += command_line_argument(wide_from_utf8(argument));
    }
    return command_line;
}

// An exception that ends a process, such as an access violation, leaves
// its NTSTATUS code, whose top bits are set, as the exit code.
bool is_exception_code(DWORD exit_code)
{
    return (exit_code & 0xC0000000U) == 0xC0000000U;
}

std::string hexadecimal(DWORD number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%08lX", static_cast<unsigned long>(number));
    return digits;
}

// A program started with its standard output and error going to pipes
// that this process reads.
struct StartedRun {
    PROCESS_INFORMATION process{};
    // The run and every process it starts, such as the command interpreter
    // of its pause: killing the run alone would leave that one waiting, and
    // holding the pipes that this process and CTest read.
    HANDLE job = nullptr;
    HANDLE output_read = nullptr;
    HANDLE errors_read = nullptr;
    bool started = false;
    bool killed = false;
};

StartedRun start_run(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory)
{
    StartedRun run;
    HANDLE output_write = nullptr;
    HANDLE errors_write = nullptr;
    if (!make_pipe_to_parent(run.output_read, output_write)) {
        return run;
    }
    if (!make_pipe_to_parent(run.errors_read, errors_write)) {
        CloseHandle(output_write);
        return run;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input;
    startup.hStdOutput = output_write;
    startup.hStdError = errors_write;

    std::wstring command_line = command_line_for(program, arguments);
    run.job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // Started suspended, so that it runs nothing before it is in its job.
    run.started = null_input != INVALID_HANDLE_VALUE && run.job != nullptr &&
                  SetInformationJobObject(run.job, JobObjectExtendedLimitInformation, &limits,
                                          sizeof limits) != 0 &&
                  CreateProcessW(wide_from_utf8(program).c_str(), command_line.data(), nullptr,
                                 nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                 wide_from_utf8(directory).c_str(), &startup, &run.process) != 0;
    if (run.started && (AssignProcessToJobObject(run.job, run.process.hProcess) == 0 ||
                        ResumeThread(run.process.hThread) == static_cast<DWORD>(-1))) {
        TerminateProcess(run.process.hProcess, 1);
        WaitForSingleObject(run.process.hProcess, INFINITE);
        CloseHandle(run.process.hThread);
        CloseHandle(run.process.hProcess);
        run.started = false;
    }
    // Only the child may hold the write ends now, so the reads of
    // finish_run end when it does.
    CloseHandle(output_write);
    CloseHandle(errors_write);
    if (null_input != INVALID_HANDLE_VALUE) {
        CloseHandle(null_input);
    }
    return run;
}

// Reads what a started run prints until it ends, and waits for it.
ProgramRun finish_run(const StartedRun& started)
{
    ProgramRun run;
    if (started.killed) {
        // Wine may keep a killed process's ends of its pipes open, so that
        // reading them to their end would wait for ever; once it has ended,
        // all it wrote is there.
        WaitForSingleObject(started.process.hProcess, INFINITE);
        run.output = read_what_is_there(started.output_read);
        run.errors = read_what_is_there(started.errors_read);
    } else if (started.started) {
        // Both pipes are read at once, so that neither can fill up and
        // block the child.
        std::thread errors_reader(
            [&run, &started] { run.errors = read_to_end(started.errors_read); });
        std::thread output_reader(
            [&run, &started] { run.output = read_to_end(started.output_read); });
        WaitForSingleObject(started.process.hProcess, INFINITE);
        // What the program started and left behind may still hold the
        // pipes (under Wine, the console host of its pause's command
        // interpreter); it goes with the program's job, so that the reads
        // end with what the program wrote.
        TerminateJobObject(started.job, 0);
        output_reader.join();
        errors_reader.join();
    }
    if (started.started) {
        DWORD exit_code = 0;
        if (GetExitCodeProcess(started.process.hProcess, &exit_code) == 0) {
            run.ending = "exit code unknown";
        } else if (is_exception_code(exit_code)) {
            run.ending = "ended by exception " + hexadecimal(exit_code);
        } else {
            run.exited = true;
            run.exit_status = static_cast<int>(exit_code);
        }
        CloseHandle(started.process.hThread);
        CloseHandle(started.process.hProcess);
    }
    if (started.output_read != nullptr) {
        CloseHandle(started.output_read);
    }
    if (started.errors_read != nullptr) {
        CloseHandle(started.errors_read);
    }
    if (started.job != nullptr) {
        CloseHandle(started.job);
    }
    return run;
}

// What a process ended from outside leaves as its exit code, an exception's
// code, so that it does not pass for one that exited.
constexpr UINT KILLED_EXIT_CODE = 0xC000013AU;

}  // namespace

// None of the options applies here: the tests that use them run only on
// Linux.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& directory, const RunOptions& /*options*/)
{
    return finish_run(start_run(program, arguments, directory));
}

std::vector<ProgramRun> run_at_once(const std::string& program,
                                    const std::vector<std::vector<std::string>>& argument_lists,
                                    const std::string& directory,
                                    std::chrono::microseconds kill_last_after)
{
    std::vector<StartedRun> started;
    started.reserve(argument_lists.size());
    for (const std::vector<std::string>& arguments : argument_lists) {
        started.push_back(start_run(program, arguments, directory));
    }
    // A job's handle stays valid until it is closed, however its processes
    // ended, so the kill cannot reach another process meanwhile.
    if (kill_last_after.count() >= 0 && !started.empty() && started.back().started) {
        std::this_thread::sleep_for(kill_last_after);
        started.back().killed = TerminateJobObject(started.back().job, KILLED_EXIT_CODE) != 0;
    }
    std::vector<ProgramRun> runs;
    runs.reserve(started.size());
    for (const StartedRun& run : started) {
        runs.push_back(finish_run(run));
    }
    return runs;
}

bool start_in_console(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, PROCESS_INFORMATION& process,
                      DWORD creation_flags)
{
    // Without handles of its own the child takes the console it shares.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring command_line = command_line_for(program, arguments);
    return CreateProcessW(wide_from_utf8(program).c_str(), command_line.data(), nullptr, nullptr,
                          FALSE, creation_flags, nullptr, wide_from_utf8(directory).c_str(),
                          &startup, &process) != 0;
}

std::string output_as_on_posix(const std::string& output, const std::string& pause_prompt)
{
    const std::string lines = test::with_crlf_as_lf(output);
    // How the command interpreter's prompt begins, on Windows and on Wine.
    const std::size_t prompt = lines.find("Press any key to continue");
    return prompt == std::string::npos ? lines : lines.substr(0, prompt) + pause_prompt;
}

int current_process_id()
{
    return _getpid();
}
