#include "check/checker.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/files.h"
#include "app/names.h"
#include "check/fix.h"
#include "check/report.h"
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
constexpr int UNWRITTEN = 2;

constexpr std::string_view USAGE =
    "usage: weapon-file-check [--format=gcc|github|sarif] [--stdin-filename NAME] [--] FILE...\n"
    "       weapon-file-check --fix|--diff [--] FILE...\n"
    "       weapon-file-check --lsp\n"
    "Reports what will not come back as written, and likely mistakes, in weapon files.\n"
    "  -                      read standard input, named NAME, else \"-\" and read as text\n"
    "  --format=gcc           FILE:LINE:COLUMN: warning: ..., as compilers print (the default)\n"
    "  --format=github        GitHub Actions annotations, ::warning file=FILE,line=...\n"
    "  --format=sarif         one SARIF 2.1.0 log of the whole run, for code scanning\n"
    "  --stdin-filename NAME  the name that picks the form of standard input and is shown\n"
    "  --fix                  mend in place what has exactly one mend, then check\n"
    "  --diff                 show those mends as a unified diff, and change nothing\n"
    "  --lsp                  be a language server on standard input and output, alone\n"
    "  --                     what follows is files, even if it begins with \"-\"\n";

// The name of standard input among the files.
constexpr std::string_view STANDARD_INPUT = "-";

struct FormatName {
    std::string_view name;
    ReportFormat format;
};

constexpr FormatName FORMAT_NAMES[] = {
    {"gcc", ReportFormat::Compiler},
    {"github", ReportFormat::GitHub},
    {"sarif", ReportFormat::Sarif},
};

// What the arguments ask for.
struct Options {
    std::vector<std::string> files;
    // Standard input's name, which picks its form; without one it is shown
    // as "-" and read as the text form, the one a person types or pastes.
    std::optional<std::string> stdin_name;
    std::optional<std::string> format_name;
    ReportFormat format = ReportFormat::Compiler;
    // --fix mends the files before they are checked, --diff only shows how.
    bool fix = false;
    bool diff = false;
};

// The options that take a value, given as "--option=VALUE" or as
// "--option VALUE", and where in Options the value goes.
struct ValueOption {
    std::string_view name;
    std::optional<std::string> Options::*value;
};

const ValueOption VALUE_OPTIONS[] = {
    {"--format", &Options::format_name},
    {"--stdin-filename", &Options::stdin_name},
};

// Takes `arguments[index]` if it is an option with a value, and its value,
// into `options`, leaving `index` at the last argument taken: false if it
// is no such option, or, with what is wrong in `problem`, if its value is
// missing.
bool take_value_option(const std::vector<std::string>& arguments, std::size_t& index,
                       Options& options, std::string& problem)
{
    const std::string_view argument = arguments[index];
    for (const ValueOption& option : VALUE_OPTIONS) {
        if (argument == option.name) {
            if (index + 1 == arguments.size()) {
                problem = std::string(option.name) + " needs a value";
                return false;
            }
            options.*option.value = arguments[++index];
            return true;
        }
        if (argument.substr(0, option.name.size()) == option.name &&
            argument.substr(option.name.size(), 1) == "=") {
            options.*option.value = std::string(argument.substr(option.name.size() + 1));
            return true;
        }
    }
    return false;
}

// Reads the arguments into `options`: false, with what is wrong in
// `problem`, for an option the checker does not know or one without its
// value.  An argument that begins with "-" is an option, but "-" alone and
// everything after "--" are files.
bool read_options(const std::vector<std::string>& arguments, Options& options, std::string& problem)
{
    bool options_ended = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            options.files.push_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "--fix") {
            options.fix = true;
        } else if (argument == "--diff") {
            options.diff = true;
        } else if (!take_value_option(arguments, index, options, problem)) {
            if (problem.empty()) {
                problem = "no such option: " + shown_name(argument);
            }
            return false;
        }
    }
    if (options.format_name.has_value()) {
        const auto* const named = std::find_if(
            std::begin(FORMAT_NAMES), std::end(FORMAT_NAMES),
            [&](const FormatName& format) { return format.name == *options.format_name; });
        if (named == std::end(FORMAT_NAMES)) {
            problem = "no such format: " + shown_name(*options.format_name);
            return false;
        }
        options.format = named->format;
    }
    // The mends are told in lines of their own, and made to files alone.
    if ((options.fix || options.diff) &&
        (options.fix == options.diff || options.format != ReportFormat::Compiler ||
         options.stdin_name.has_value() ||
         std::find(options.files.begin(), options.files.end(), STANDARD_INPUT) !=
             options.files.end())) {
        problem = "--fix and --diff go alone, with files";
        return false;
    }
    return true;
}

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

// Reports the findings of the open file `file`, named `name`, a finding at
// a time as the scan finds them, each with its line's text and column,
// which `excerpt_file`, the same file opened again, gives.  The file is
// read twice, and the findings' lines once more, a buffer at a time, so
// that memory stays the same however large the file or long its lines.
Checked check_open_file(const std::string& name, Direction direction, std::FILE* file,
                        std::FILE* excerpt_file, Report& report)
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
    const std::string shown_path = shown_name(name);
    const auto report_found = [&] {
        for (const Trap& finding : scanner.found) {
            const TrapFacts& facts = facts_of(finding.kind);
            holds_warning = holds_warning || facts.severity == Severity::Warning;
            const std::string& excerpt = line_excerpt(excerpts, finding);
            report_finding(report,
                           {name, shown_path, facts, finding.line, excerpts.column, excerpt});
        }
        scanner.found.clear();
    };
    const bool read_to_end = read_pieces(file, buffer, [&](std::string_view piece) {
        scan_piece(scanner, piece);
        report_found();
    });
    end_scan(scanner);
    report_found();
    if (!read_to_end || excerpts.failed) {
        return Checked::Unreadable;
    }
    return holds_warning ? Checked::Warnings : Checked::Clean;
}

// The form that the tool converts the file at `path` from: the name's, as
// the platform opens it.
Direction form_of(const std::string& path)
{
    return target_path_for(name_as_opened(path)).direction;
}

// Writes `piece` in full to each of `copies`; false when a write fails.
bool write_copies(std::string_view piece, std::FILE* const (&copies)[2])
{
    return std::all_of(std::begin(copies), std::end(copies), [piece](std::FILE* copy) {
        return std::fwrite(piece.data(), 1, piece.size(), copy) == piece.size();
    });
}

// Checks standard input, named `name`, in the form `direction`.
// A check reads its file twice and the findings' lines once more, on two
// handles, and standard input can be read only once: it is copied as it
// comes to two temporary files, which the system deletes as they close,
// so that memory stays the same however much it holds.
Checked check_standard_input(const std::string& name, Direction direction, Report& report,
                             Failure& failure)
{
    std::FILE* const copies[2] = {file_layer::open_scratch_file(), file_layer::open_scratch_file()};
    bool copied = copies[0] != nullptr && copies[1] != nullptr;
    if (copied) {
        std::string buffer(IO_BUFFER_SIZE, '\0');
        bool written = true;
        copied = read_pieces(standard_input_as_bytes(), buffer, [&](std::string_view piece) {
            written = written && write_copies(piece, copies);
        });
        copied = copied && written && std::fflush(copies[0]) == 0 && std::fflush(copies[1]) == 0 &&
                 std::fseek(copies[0], 0, SEEK_SET) == 0 && std::fseek(copies[1], 0, SEEK_SET) == 0;
    }
    Checked checked = Checked::Unreadable;
    if (copied) {
        checked = check_open_file(name, direction, copies[0], copies[1], report);
    }
    if (checked == Checked::Unreadable) {
        failure = {FailureCause::ReadFailed, file_layer::last_error()};
    }
    for (std::FILE* copy : copies) {
        if (copy != nullptr && std::fclose(copy) != 0) {
            checked = Checked::Unreadable;
        }
    }
    return checked;
}

// Checks the file at `path`: Unreadable when it cannot be opened or read to
// its end, or is no regular file, with why in `failure`.
Checked check_file(const std::string& path, Report& report, Failure& failure)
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
            checked = check_open_file(path, form_of(path), file, excerpt_file, report);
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

// Why a file could not be checked, in the tool's words for the same cause.
std::string why_unreadable(const std::string& path, const Failure& failure)
{
    const std::string system_text =
        failure.error == 0 ? std::string() : file_layer::system_text(failure.error);
    // A read file whose close fails has lost nothing but its reading.
    const FailureCause cause =
        failure.cause == FailureCause::None ? FailureCause::ReadFailed : failure.cause;
    return failure_sentence(cause, path, system_text);
}

// Checks the file that the argument `path` names, or standard input, and
// reports it, and why where it cannot be read.
Checked check_argument(const std::string& path, const Options& options, Report& report)
{
    Failure failure;
    const bool from_input = path == STANDARD_INPUT;
    const std::string name = from_input ? options.stdin_name.value_or(path) : path;
    const Checked checked =
        from_input
            ? check_standard_input(
                  name, options.stdin_name.has_value() ? form_of(name) : Direction::TextToRaw,
                  report, failure)
            : check_file(path, report, failure);
    if (checked == Checked::Unreadable) {
        report_unreadable(report, name, why_unreadable(name, failure));
    }
    return checked;
}

}  // namespace

std::string unreadable_line(const std::string& path, const Failure& failure)
{
    return shown_name(path) + ": error: the file cannot be read: " + why_unreadable(path, failure);
}

int run_checker(const std::vector<std::string>& arguments)
{
    // Dropped onto from Explorer, the program has a console window of its
    // own, which closes as it ends: the person must get to read it first.
    const bool wait_at_end = console_is_own();
    Options options;
    std::string problem;
    if (!read_options(arguments, options, problem) || options.files.empty()) {
        write_output(problem.empty() ? std::string(USAGE)
                                     : "weapon-file-check: " + problem + "\n" + std::string(USAGE));
        if (wait_at_end) {
            pause_console();
        }
        return UNREADABLE;
    }
    if (options.diff) {
        return diff_files(options.files);
    }
    Report report;
    report.format = options.format;
    start_report(report);
    int status = options.fix ? fix_files(options.files) : NO_WARNING;
    std::size_t files_with_warnings = 0;
    for (const std::string& path : options.files) {
        const Checked checked = check_argument(path, options, report);
        if (checked == Checked::Unreadable) {
            status = UNREADABLE;
        } else if (checked == Checked::Warnings) {
            ++files_with_warnings;
            if (status == NO_WARNING) {
                status = WARNINGS;
            }
        }
        // Each file's findings are seen once it is checked, and a report
        // that cannot be written ends the run.
        flush_report(report);
        if (report.failed) {
            break;
        }
    }
    end_report(report);
    if (report.failed) {
        // Standard error is the one channel left to say it on.
        const std::string message = "weapon-file-check: the report cannot be written: " +
                                    file_layer::system_text(report.error) + "\n";
        std::fputs(message.c_str(), stderr);
        return UNWRITTEN;
    }
    if (wait_at_end) {
        write_output("\n" + plural(options.files.size(), "file") + " checked, " +
                     plural(files_with_warnings, "file") + " with warnings.\n");
        pause_console();
    }
    return status;
}
