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
void add(Report& report, std::string_view bytes)
{
    report.waiting += bytes;
    if (report.waiting.size() >= IO_BUFFER_SIZE) {
        flush_report(report);
    }
}

// `text` as a workflow command of GitHub Actions holds it: its message with
// "%", CR and line feed percent-encoded, and a property's value
// (`property`) with ":" and "," too, which would end the value.
std::string escaped_for_github(std::string_view text, bool property)
{
    std::string escaped;
    for (const char byte : text) {
        if (byte == '%') {
            escaped += "%25";
        } else if (byte == '\r') {
            escaped += "%0D";
        } else if (byte == '\n') {
            escaped += "%0A";
        } else if (property && byte == ':') {
            escaped += "%3A";
        } else if (property && byte == ',') {
            escaped += "%2C";
        } else {
            escaped += byte;
        }
    }
    return escaped;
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

void report_finding(Report& report, const ReportedFinding& finding)
{
    const std::string message = finding_message(finding);
    const std::string line = std::to_string(finding.line);
    const std::string column = std::to_string(finding.column);
    const bool note = finding.facts.severity == Severity::Note;
    switch (report.format) {
        case ReportFormat::Compiler:
            add(report, shown_name(finding.path) + ':' + line + ':' + column + ": " +
                            std::string(severity_name(finding.facts.severity)) + ": " + message +
                            '\n');
            break;
        case ReportFormat::GitHub:
            add(report, std::string(note ? "::notice" : "::warning") + " file=" +
                            escaped_for_github(shown_name(finding.path), true) + ",line=" + line +
                            ",col=" + column + "::" + escaped_for_github(message, false) + '\n');
            break;
        case ReportFormat::Sarif:
            add(report, report.holds_result ? "," : "");
            add(report, sarif_result(finding));
            report.holds_result = true;
            break;
    }
}

void report_unreadable(Report& report, std::string_view path, std::string_view why)
{
    const std::string what = "the file cannot be read: ";
    switch (report.format) {
        case ReportFormat::Compiler:
            add(report, shown_name(path) + ": error: " + what + std::string(why));
            break;
        case ReportFormat::GitHub:
            add(report, "::error file=" + escaped_for_github(shown_name(path), true) + "::" +
                            escaped_for_github(what + std::string(without_line_break(why)), false) +
                            '\n');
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
