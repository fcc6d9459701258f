#include "check/fix.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/console.h"
#include "app/files.h"
#include "app/names.h"
#include "check/checker.h"
#include "convert/convert.h"
#include "convert/failures.h"
#include "convert/mends.h"
#include "convert/naming.h"
#include "convert/shown.h"

namespace {

constexpr int NOTHING_TO_MEND = 0;
constexpr int MENDS = 1;
constexpr int FAILED = 2;
// The lines of context around each change, as diff -u gives them.
constexpr std::size_t CONTEXT = 3;

// Reads the rest of `file` into `bytes`; false when a read fails.
bool read_all(std::FILE* file, std::string& bytes)
{
    std::string buffer(IO_BUFFER_SIZE, '\0');
    for (;;) {
        const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file);
        bytes.append(buffer.data(), count);
        if (count < buffer.size()) {
            return std::ferror(file) == 0 && std::feof(file) != 0;
        }
    }
}

// The form the file at `path` holds: the one the tool converts it from.
Direction form_of(const std::string& path)
{
    return target_path_for(name_as_opened(path)).direction;
}

enum class Fixed { NothingToMend, Mended, NotReplaced, Link, Unreadable };

// Writes `bytes` in place of the file `name` of `folder`, open as `file`
// with the stamp `when_opened`, as the tool puts a target in place, and
// closes `file`.
bool replace_file(const Folder& folder, const std::string& name, std::FILE* file,
                  const FileStamp& when_opened, const std::string& bytes, Failure& failure)
{
    NewFile replacement = file_layer::create_new_file(folder, name, file, failure);
    bool unchanged = false;
    if (replacement.state != NewFile::State::None) {
        const bool written =
            std::fwrite(bytes.data(), 1, bytes.size(), replacement.stream) == bytes.size();
        if (!written) {
            failure = {FailureCause::WriteFailed, file_layer::last_error()};
        }
        // Another program may have written the file since it was read: its
        // changes would be lost, so such a file is left as it is.
        unchanged = written && file_layer::flush_to_disk(replacement.stream, failure) &&
                    file_layer::source_unchanged(folder, name, file, when_opened, failure);
    }
    // Windows replaces no open file, not even one the tool only reads.
    static_cast<void>(file_layer::close_file(file));
    if (replacement.state == NewFile::State::None) {
        return false;
    }
    const bool in_place = unchanged && file_layer::put_in_place(folder, replacement, failure);
    // Its content was on disk before it took the file's place, so a failure
    // to close it loses nothing.
    static_cast<void>(file_layer::close_file(replacement.stream));
    if (!in_place) {
        static_cast<void>(file_layer::delete_new_file(folder, replacement));
    }
    return in_place;
}

Fixed fix_file(const std::string& path, Failure& failure)
{
    // The mended file would take the link's place, and the file it leads
    // to would stay as it was.
    std::error_code error;
    if (std::filesystem::is_symlink(path_from_bytes(path), error)) {
        return Fixed::Link;
    }
    const std::size_t name_at = name_start(path);
    const std::string name = path.substr(name_at);
    const std::optional<Folder> folder = file_layer::open_folder(path.substr(0, name_at), failure);
    if (!folder.has_value()) {
        return Fixed::Unreadable;
    }
    // Shared in full, so that nothing keeps it from being replaced.
    std::FILE* file = file_layer::open_to_read(*folder, name, failure);
    Fixed fixed = Fixed::Unreadable;
    if (file != nullptr) {
        const std::optional<FileStamp> when_opened = file_layer::stamp_of(file);
        std::string bytes;
        const bool read = when_opened.has_value() && read_all(file, bytes);
        const std::string mended_bytes = read ? mended(form_of(path), bytes) : bytes;
        if (read && mended_bytes != bytes) {
            fixed = replace_file(*folder, name, file, *when_opened, mended_bytes, failure)
                        ? Fixed::Mended
                        : Fixed::NotReplaced;
        } else {
            fixed = read ? Fixed::NothingToMend : Fixed::Unreadable;
            // The file was only read.
            static_cast<void>(file_layer::close_file(file));
        }
    }
    static_cast<void>(file_layer::close_folder(*folder));
    return fixed;
}

// Reads the file at `path` whole; false, with why in `failure`, when it
// cannot be.
bool read_file(const std::string& path, std::string& bytes, Failure& failure)
{
    const std::size_t name_at = name_start(path);
    const std::optional<Folder> folder = file_layer::open_folder(path.substr(0, name_at), failure);
    if (!folder.has_value()) {
        return false;
    }
    bool read = false;
    std::FILE* file = file_layer::open_to_read(*folder, path.substr(name_at), failure);
    if (file != nullptr) {
        read = read_all(file, bytes);
        if (!read) {
            failure = {FailureCause::ReadFailed, file_layer::last_error()};
        }
        read = file_layer::close_file(file) && read;
    }
    return file_layer::close_folder(*folder) && read;
}

// The lines of `bytes` as diff reads them: each with its line feed, the
// last without one if the file does not end in one.
std::vector<std::string_view> lines_of(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    for (std::size_t begin = 0; begin < bytes.size();) {
        const std::size_t line_feed = bytes.find('\n', begin);
        const std::size_t end = line_feed == std::string_view::npos ? bytes.size() : line_feed + 1;
        lines.push_back(bytes.substr(begin, end - begin));
        begin = end;
    }
    return lines;
}

// One line of a diff: kept (' '), taken away ('-') or put in ('+').
struct DiffLine {
    char mark;
    std::string_view text;
};

// The lines of both files in diff's order, from where each mended line
// comes from: a source line that no mended line comes from is taken away,
// and a line mended otherwise than it was is taken away and put in anew.
std::vector<DiffLine> diff_lines(std::string_view source, const MendedFile& file)
{
    const std::vector<std::string_view> before = lines_of(source);
    const std::vector<std::string_view> after = lines_of(file.text);
    std::vector<DiffLine> lines;
    std::size_t next = 0;
    for (std::size_t line = 0; line < after.size(); ++line) {
        const std::size_t origin = file.line_origins[line];
        for (; next < origin; ++next) {
            lines.push_back({'-', before[next]});
        }
        if (before[origin] == after[line]) {
            lines.push_back({' ', after[line]});
        } else {
            lines.push_back({'-', before[origin]});
            lines.push_back({'+', after[line]});
        }
        next = origin + 1;
    }
    for (; next < before.size(); ++next) {
        lines.push_back({'-', before[next]});
    }
    return lines;
}

// "-START,COUNT" for one side of a hunk's header, as diff writes it: the
// count left out when it is 1, and for no lines the line before them.
std::string hunk_range(char side, std::size_t start, std::size_t count)
{
    std::string range(1, side);
    range += std::to_string(count == 0 ? start - 1 : start);
    if (count != 1) {
        range += ',' + std::to_string(count);
    }
    return range;
}

void add_line(std::string& diff, char mark, std::string_view text)
{
    diff += mark;
    diff += text;
    if (text.empty() || text.back() != '\n') {
        diff += "\n\\ No newline at end of file\n";
    }
}

// Writes the hunk of `lines` [begin, end): each run of changes as diff
// writes it, all its lines taken away before those put in.
void add_hunk(std::string& diff, const std::vector<DiffLine>& lines, std::size_t begin,
              std::size_t end)
{
    std::size_t old_start = 1;
    std::size_t new_start = 1;
    for (std::size_t index = 0; index < begin; ++index) {
        old_start += lines[index].mark != '+' ? 1 : 0;
        new_start += lines[index].mark != '-' ? 1 : 0;
    }
    const auto counted = [&](char skipped) {
        return static_cast<std::size_t>(
            std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                          lines.begin() + static_cast<std::ptrdiff_t>(end),
                          [&](const DiffLine& line) { return line.mark != skipped; }));
    };
    diff += "@@ " + hunk_range('-', old_start, counted('+')) + ' ' +
            hunk_range('+', new_start, counted('-')) + " @@\n";
    for (std::size_t index = begin; index < end;) {
        if (lines[index].mark == ' ') {
            add_line(diff, ' ', lines[index++].text);
            continue;
        }
        std::size_t run_end = index;
        while (run_end < end && lines[run_end].mark != ' ') {
            ++run_end;
        }
        for (const char mark : {'-', '+'}) {
            for (std::size_t line = index; line < run_end; ++line) {
                if (lines[line].mark == mark) {
                    add_line(diff, mark, lines[line].text);
                }
            }
        }
        index = run_end;
    }
}

// The unified diff from `source` to its mended `file`, named `path`.
std::string unified_diff(const std::string& path, std::string_view source, const MendedFile& file)
{
    const std::vector<DiffLine> lines = diff_lines(source, file);
    std::string diff = "--- " + shown_name("a/" + path) + "\n+++ " + shown_name("b/" + path) + "\n";
    const auto changed = [&](std::size_t index) {
        return lines[index].mark != ' ';
    };
    for (std::size_t index = 0; index < lines.size();) {
        if (!changed(index)) {
            ++index;
            continue;
        }
        // A hunk runs on while the next change is close enough for the
        // context after one and before the other to meet.
        const std::size_t begin = index > CONTEXT ? index - CONTEXT : 0;
        std::size_t last_change = index;
        for (std::size_t next = index + 1;
             next < lines.size() && next <= last_change + 2 * CONTEXT + 1; ++next) {
            if (changed(next)) {
                last_change = next;
            }
        }
        const std::size_t end = std::min(lines.size(), last_change + CONTEXT + 1);
        add_hunk(diff, lines, begin, end);
        index = end;
    }
    return diff;
}

}  // namespace

int fix_files(const std::vector<std::string>& paths)
{
    int status = NOTHING_TO_MEND;
    for (const std::string& path : paths) {
        Failure failure;
        const Fixed fixed = fix_file(path, failure);
        if (fixed == Fixed::Mended) {
            write_output(shown_name(path) + ": fixed\n");
        } else if (fixed == Fixed::Link) {
            write_output(shown_name(path) +
                         ": error: the file was not fixed: it is a symbolic link; fix the file it "
                         "leads to\n");
            status = FAILED;
        } else if (fixed == Fixed::NotReplaced) {
            const std::string system_text =
                failure.error == 0 ? std::string() : file_layer::system_text(failure.error);
            write_output(shown_name(path) + ": error: the file was not fixed: " +
                         failure_sentence(failure.cause, path, system_text));
            status = FAILED;
        }
    }
    return status;
}

int diff_files(const std::vector<std::string>& paths)
{
    int status = NOTHING_TO_MEND;
    for (const std::string& path : paths) {
        std::string bytes;
        Failure failure;
        if (!read_file(path, bytes, failure)) {
            write_output(unreadable_line(path, failure));
            status = FAILED;
            continue;
        }
        const MendedFile file = mended_file(form_of(path), bytes);
        if (file.text != bytes) {
            write_output(unified_diff(path, bytes, file));
            status = std::max(status, MENDS);
        }
    }
    return status;
}
