// Reading what strace shows of the tool's system calls, for the tests that
// fail any of them or kill the tool at one, where no scratch folder could
// make that happen (run_traced runs it so).
#ifndef WEAPON_TESTS_TRACED_RUN_LINUX_H
#define WEAPON_TESTS_TRACED_RUN_LINUX_H

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

inline const std::string STRACE = "/usr/bin/strace";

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
