#include "check/checker.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/files.h"
#include "app/names.h"
#include "convert/convert.h"
#include "convert/naming.h"
#include "convert/traps.h"

namespace {

constexpr int NO_WARNING = 0;
constexpr int WARNINGS = 1;
constexpr int UNREADABLE = 2;

constexpr std::string_view USAGE =
    "usage: weapon-file-check FILE...\n"
    "Reports what will not come back as written, and likely mistakes, in weapon files.\n";

// The bytes of the file at `path`, or nothing when it cannot be opened or
// read to its end, or is no regular file.
std::optional<std::string> read_whole_file(const std::string& path)
{
    const std::size_t name_at = name_start(path);
    // The checker reports only that the file could not be read.
    Failure unreported;
    const std::optional<Folder> folder =
        file_layer::open_folder(path.substr(0, name_at), unreported);
    if (!folder.has_value()) {
        return std::nullopt;
    }
    std::optional<std::string> content;
    std::FILE* file = file_layer::open_source(*folder, path.substr(name_at), unreported);
    if (file != nullptr) {
        std::string bytes;
        std::string buffer(IO_BUFFER_SIZE, '\0');
        for (std::size_t count = 0;
             (count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
            bytes.append(buffer, 0, count);
        }
        const bool read_to_end = std::ferror(file) == 0;
        if (file_layer::close_file(file) && read_to_end) {
            content = std::move(bytes);
        }
    }
    if (!file_layer::close_folder(*folder)) {
        return std::nullopt;
    }
    return content;
}

std::string plural(std::size_t count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The report of the file at `path`, which holds `source`; `holds_warning`
// tells whether a finding is a warning.
std::string report_of(const std::string& path, std::string_view source, bool& holds_warning)
{
    holds_warning = false;
    std::string report;
    for (const Trap& finding : findings_in(target_path_for(path).direction, source)) {
        const Severity severity = severity_of(finding.kind);
        holds_warning = holds_warning || severity == Severity::Warning;
        report += path + ':' + std::to_string(finding.line) + ": ";
        report += severity_name(severity);
        report += ": ";
        report += sentence_of(finding.kind);
        report += ": \"" + line_excerpt(source, finding) + "\"\n";
    }
    return report;
}

}  // namespace

int run_checker(const std::vector<std::string>& arguments)
{
    // Dropped onto from Explorer, the program has a console window of its
    // own, which closes as it ends: the person must get to read it first.
    const bool wait_at_end = console_is_own();
    if (arguments.empty()) {
        write_output(USAGE);
        if (wait_at_end) {
            pause_console();
        }
        return UNREADABLE;
    }
    int status = NO_WARNING;
    std::size_t files_with_warnings = 0;
    for (const std::string& path : arguments) {
        const std::optional<std::string> source = read_whole_file(path);
        if (!source.has_value()) {
            write_output(path + ": error: the file cannot be read\n");
            status = UNREADABLE;
            continue;
        }
        bool holds_warning = false;
        write_output(report_of(path, *source, holds_warning));
        if (holds_warning) {
            ++files_with_warnings;
            if (status == NO_WARNING) {
                status = WARNINGS;
            }
        }
    }
    if (wait_at_end) {
        write_output("\n" + plural(arguments.size(), "file") + " checked, " +
                     plural(files_with_warnings, "file") + " with warnings.\n");
        pause_console();
    }
    return status;
}
