// Running the tool under strace, which shows the system calls it makes and
// can fail any of them, or kill the tool at one, where no scratch folder
// could make that happen.
#ifndef WEAPON_TESTS_TRACED_RUN_LINUX_H
#define WEAPON_TESTS_TRACED_RUN_LINUX_H

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/run_program.h"

inline const std::string STRACE = "/usr/bin/strace";

// How long a traced run may take before it is killed, with strace: a tool
// that never ends, say by trying names for ever where every name fails,
// then fails its test instead of hanging it.  (strace outlives an alarm.)
inline const std::string SECONDS_ALLOWED_TRACED = "60";

// Runs the tool with `arguments` in `directory` under strace with
// `strace_options` (where its trace goes, what it traces, what it injects),
// and returns what the tool printed.
inline ProgramRun run_traced(const std::vector<std::string>& strace_options,
                             const std::vector<std::string>& arguments,
                             const std::string& directory, const RunOptions& options = {})
{
    // LeakSanitizer, in the sanitizer build, cannot work in a traced program.
    const char* const sanitizer_options = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> command{"--signal=KILL", SECONDS_ALLOWED_TRACED, STRACE};
    command.insert(command.end(), strace_options.begin(), strace_options.end());
    command.insert(command.end(),
                   {"-E",
                    std::string("ASAN_OPTIONS=") +
                        (sanitizer_options != nullptr ? sanitizer_options : "") + ":detect_leaks=0",
                    TOOL_PATH});
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program("/usr/bin/timeout", command, directory, options);
}

// The calls of a trace that strace wrote to `trace` (of one process, with
// -o), in order, each as its name and how many calls of that name the
// process had made up to and including it: what strace's `when=` counts.
inline std::vector<std::pair<std::string, int>> calls_in_trace(const std::string& trace)
{
    static const std::regex CALL(R"re(^([a-z0-9_]+)\()re");
    std::vector<std::pair<std::string, int>> calls;
    std::map<std::string, int> counts;
    std::ifstream lines(trace);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, match, CALL)) {
            calls.emplace_back(match[1].str(), ++counts[match[1].str()]);
        }
    }
    return calls;
}

#endif
