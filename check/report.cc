#include "check/report.h"

#include <string>
#include <string_view>

#include "app/console.h"
#include "app/files.h"
#include "convert/convert.h"
#include "convert/shown.h"

namespace {

// What waits is written once it fills a buffer, so that a file of many
// findings costs neither a write for each nor its whole report in memory.
void write_if_full(Report& report)
{
    if (report.waiting.size() >= IO_BUFFER_SIZE) {
        flush_report(report);
    }
}

void add(Report& report, std::string_view bytes)
{
    report.waiting += bytes;
    write_if_full(report);
}

// Appends `text` to `out` as a workflow command of GitHub Actions holds
// it: its message with "%", CR and line feed percent-encoded, and a
// property's value (`property`) with ":" and "," too, which would end the
// value.
void append_for_github(std::string& out, std::string_view text, bool property)
{
    for (const char byte : text) {
        if (byte == '%') {
            out += "%25";
        } else if (byte == '\r') {
            out += "%0D";
        } else if (byte == '\n') {
            out += "%0A";
        } else if (property && byte == ':') {
            out += "%3A";
        } else if (property && byte == ',') {
            out += "%2C";
        } else {
            out += byte;
        }
    }
}

std::string_view without_line_break(std::string_view line)
{
    return line.substr(0, line.find('\n'));
}

}  // namespace

void start_report(Report& report)
{
    if (report.format == ReportFormat::Sarif) {
        add(report, sarif_start());
    }
}

std::string finding_message(const ReportedFinding& finding)
{
    return std::string(finding.facts.sentence) + ": \"" + std::string(finding.excerpt) + '"';
}

// A finding is appended piece by piece to what waits, with no string of its
// own: a file may hold millions of findings.
void report_finding(Report& report, const ReportedFinding& finding)
{
    std::string& out = report.waiting;
    const bool note = finding.facts.severity == Severity::Note;
    switch (report.format) {
        case ReportFormat::Compiler:
            out += finding.shown_path;
            out += ':';
            out += std::to_string(finding.line);
            out += ':';
            out += std::to_string(finding.column);
            out += ": ";
            out += severity_name(finding.facts.severity);
            out += ": ";
            out += finding.facts.sentence;
            out += ": \"";
            out += finding.excerpt;
            out += "\"\n";
            break;
        case ReportFormat::GitHub:
            out += note ? "::notice file=" : "::warning file=";
            append_for_github(out, finding.shown_path, true);
            out += ",line=";
            out += std::to_string(finding.line);
            out += ",col=";
            out += std::to_string(finding.column);
            out += "::";
            append_for_github(out, finding.facts.sentence, false);
            out += ": \"";
            append_for_github(out, finding.excerpt, false);
            out += "\"\n";
            break;
        case ReportFormat::Sarif:
            out += report.holds_result ? "," : "";
            out += sarif_result(finding);
            report.holds_result = true;
            break;
    }
    write_if_full(report);
}

void report_unreadable(Report& report, std::string_view path, std::string_view why)
{
    const std::string what = "the file cannot be read: ";
    switch (report.format) {
        case ReportFormat::Compiler:
            add(report, shown_name(path) + ": error: " + what + std::string(why));
            break;
        case ReportFormat::GitHub:
            report.waiting += "::error file=";
            append_for_github(report.waiting, shown_name(path), true);
            report.waiting += "::";
            append_for_github(report.waiting, what + std::string(without_line_break(why)), false);
            report.waiting += '\n';
            break;
        case ReportFormat::Sarif:
            report.notifications.push_back(
                sarif_notification(path, what + std::string(without_line_break(why))));
            break;
    }
}

void flush_report(Report& report)
{
    if (!report.failed && !report.waiting.empty() && !write_output(report.waiting)) {
        report.failed = true;
        report.error = file_layer::last_error();
    }
    report.waiting.clear();
}

void end_report(Report& report)
{
    if (report.format == ReportFormat::Sarif) {
        add(report, sarif_end(report.notifications));
    }
    flush_report(report);
}
