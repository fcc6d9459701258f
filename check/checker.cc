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
#include "check/fix.h"
#include "convert/convert.h"
#include "convert/failures.h"
#include "convert/naming.h"
#include "convert/shown.h"
#include "convert/trap_scanner.h"
#include "convert/traps.h"

namespace {

constexpr int NO_WARNING = 0;
constexpr int WARNINGS = 1;
constexpr int UNREADABLE = 2;

constexpr std::string_view USAGE =
    "usage: weapon-file-check FILE...\n"
    "       weapon-file-check --fix FILE...\n"
    "       weapon-file-check --diff FILE...\n"
    "Reports what will not come back as written, and likely mistakes, in weapon files;\n"
    "--fix mends in place what has exactly one mend, --diff shows those mends.\n";

std::string plural(std::size_t count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

enum class Checked { Clean, Warnings, Unreadable };

// Reads all of `file` into `take`, a piece of at most the buffer's size at
// a time; false when a read fails.  A short read means the end of the file
// or a failure: one that the run-time library reports as neither is taken
// for a failure, so that a file is never taken for shorter than it is.
template <typename Take>
bool read_pieces(std::FILE* file, std::string& buffer, Take take)
{
    for (;;) {
        const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file);
        take(std::string_view(buffer.data(), count));
        if (count < buffer.size()) {
            return std::ferror(file) == 0 && std::feof(file) != 0;
        }
    }
}

// Writes the findings of the open file `file`, named `name` as shown, a
// finding at a time as the scan finds them, each with its line's text,
// which `excerpt_file`, the same file opened again, gives.  The file is
// read twice, and the findings' lines once more, a buffer at a time, so
// that memory stays the same however large the file or long its lines.
// What is written waits in a buffer of bounded size, so that a file of
// many findings costs neither a write for each nor its whole report in
// memory.
Checked check_open_file(const std::string& name, Direction direction, std::FILE* file,
                        std::FILE* excerpt_file)
{
    std::string buffer(IO_BUFFER_SIZE, '\0');
    TrapSurvey survey(direction);
    if (!read_pieces(file, buffer, [&](std::string_view piece) { survey_piece(survey, piece); }) ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        return Checked::Unreadable;
    }
    TrapScanner scanner(survey);
    ExcerptReader excerpts;
    excerpts.file = excerpt_file;
    bool holds_warning = false;
    std::string waiting;
    const auto write_found = [&] {
        for (const Trap& finding : scanner.found) {
            const TrapFacts& facts = facts_of(finding.kind);
            holds_warning = holds_warning || facts.severity == Severity::Warning;
            waiting += name;
            waiting += ':';
            waiting += std::to_string(finding.line);
            waiting += ": ";
            waiting += severity_name(facts.severity);
            waiting += ": ";
            waiting += facts.sentence;
            waiting += ": \"";
            waiting += line_excerpt(excerpts, finding);
            waiting += "\"\n";
            if (waiting.size() >= IO_BUFFER_SIZE) {
                write_output(waiting);
                waiting.clear();
            }
        }
        scanner.found.clear();
    };
    const bool read_to_end = read_pieces(file, buffer, [&](std::string_view piece) {
        scan_piece(scanner, piece);
        write_found();
    });
    end_scan(scanner);
    write_found();
    write_output(waiting);
    if (!read_to_end || excerpts.failed) {
        return Checked::Unreadable;
    }
    return holds_warning ? Checked::Warnings : Checked::Clean;
}

// Checks the file at `path`: Unreadable when it cannot be opened or read to
// its end, or is no regular file, with why in `failure`.
Checked check_file(const std::string& path, Failure& failure)
{
    const std::size_t name_at = name_start(path);
    const std::optional<Folder> folder = file_layer::open_folder(path.substr(0, name_at), failure);
    if (!folder.has_value()) {
        return Checked::Unreadable;
    }
    Checked checked = Checked::Unreadable;
    std::FILE* file = file_layer::open_to_read(*folder, path.substr(name_at), failure);
    if (file != nullptr) {
        std::FILE* excerpt_file = file_layer::open_to_read(*folder, path.substr(name_at), failure);
        if (excerpt_file != nullptr) {
            // The form is the one the tool converts the file from: the name's,
            // as the platform opens it.
            checked =
                check_open_file(shown_name(path), target_path_for(name_as_opened(path)).direction,
                                file, excerpt_file);
            if (checked == Checked::Unreadable) {
                failure = {FailureCause::ReadFailed, file_layer::last_error()};
            }
            if (!file_layer::close_file(excerpt_file)) {
                checked = Checked::Unreadable;
            }
        }
        if (!file_layer::close_file(file)) {
            checked = Checked::Unreadable;
        }
    }
    if (!file_layer::close_folder(*folder)) {
        return Checked::Unreadable;
    }
    return checked;
}

}  // namespace

std::string unreadable_line(const std::string& path, const Failure& failure)
{
    const std::string system_text =
        failure.error == 0 ? std::string() : file_layer::system_text(failure.error);
    // A read file whose close fails has lost nothing but its reading.
    const FailureCause cause =
        failure.cause == FailureCause::None ? FailureCause::ReadFailed : failure.cause;
    return shown_name(path) +
           ": error: the file cannot be read: " + failure_sentence(cause, path, system_text);
}

int run_checker(const std::vector<std::string>& arguments)
{
    // Dropped onto from Explorer, the program has a console window of its
    // own, which closes as it ends: the person must get to read it first.
    const bool wait_at_end = console_is_own();
    // --fix mends the files before they are checked, --diff only shows how.
    const bool fix = !arguments.empty() && arguments.front() == "--fix";
    const bool diff = !arguments.empty() && arguments.front() == "--diff";
    const std::vector<std::string> paths(arguments.begin() + (fix || diff ? 1 : 0),
                                         arguments.end());
    if (paths.empty()) {
        write_output(USAGE);
        if (wait_at_end) {
            pause_console();
        }
        return UNREADABLE;
    }
    if (diff) {
        return diff_files(paths);
    }
    int status = fix ? fix_files(paths) : NO_WARNING;
    std::size_t files_with_warnings = 0;
    for (const std::string& path : paths) {
        Failure failure;
        const Checked checked = check_file(path, failure);
        if (checked == Checked::Unreadable) {
            write_output(unreadable_line(path, failure));
            status = UNREADABLE;
        } else if (checked == Checked::Warnings) {
            ++files_with_warnings;
            if (status == NO_WARNING) {
                status = WARNINGS;
            }
        }
    }
    if (wait_at_end) {
        write_output("\n" + plural(paths.size(), "file") + " checked, " +
                     plural(files_with_warnings, "file") + " with warnings.\n");
        pause_console();
    }
    return status;
}
