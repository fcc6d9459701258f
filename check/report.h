// The checker's report, in the format its reader asks for: the lines
// compilers print, for people, editors and problem matchers; GitHub
// Actions' workflow commands, which annotate the files of a pull request;
// or one SARIF 2.1.0 log, for code scanning and other SARIF readers.
// It goes to standard output a buffer at a time, as the findings come.
#ifndef WEAPON_CHECK_REPORT_H
#define WEAPON_CHECK_REPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/traps.h"

enum class ReportFormat { Compiler, GitHub, Sarif };

// One finding, as the report tells it.
struct ReportedFinding {
    std::string_view path;        // as given, or as --stdin-filename gives it
    std::string_view shown_path;  // as shown_name() shows it
    const TrapFacts& facts;
    std::size_t line;    // from 1
    std::size_t column;  // from 1, in characters
    std::string_view excerpt;
};

struct Report {
    ReportFormat format = ReportFormat::Compiler;
    // What is not yet written.
    std::string waiting;
    // SARIF: whether a result stands before the next, and the files that
    // could not be read, told at the end of the log.
    bool holds_result = false;
    std::vector<std::string> notifications;
    // Writing to standard output failed, with the system's error: nothing
    // more is written.
    bool failed = false;
    std::uint32_t error = 0;
};

// What begins the report: SARIF's log up to its first result.
void start_report(Report& report);

void report_finding(Report& report, const ReportedFinding& finding);

// What a finding says: its kind's sentence, and its line's text in double
// quotes.
std::string finding_message(const ReportedFinding& finding);

// A file that could not be read, and `why`, a sentence ending in a line
// break.
void report_unreadable(Report& report, std::string_view path, std::string_view why);

// Writes what waits.
void flush_report(Report& report);

// What ends the report: SARIF's log after its last result.  Flushes.
void end_report(Report& report);

// For the SARIF format (sarif.cc).
std::string sarif_start();
std::string sarif_result(const ReportedFinding& finding);
std::string sarif_notification(std::string_view path, std::string_view message);
std::string sarif_end(const std::vector<std::string>& notifications);

#endif
