#include "app/driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "app/files.h"
#include "app/names.h"
#include "convert/convert.h"
#include "convert/failures.h"
#include "convert/naming.h"
#include "convert/shown.h"

namespace {

constexpr std::string_view BANNER = "Vardek Weapon file tool\n Author: Zorvane\n\n";
constexpr std::string_view NO_ARGUMENTS_MESSAGE =
    "Please, drop one or more files on the icon or give the file locations as arguments in the "
    "command line.\n\n";
constexpr std::string_view NOT_DELETED_MESSAGE = "Error deleting original file\n\n";
constexpr std::string_view NOT_CONVERTED_MESSAGE = "Error converting file\n\n";

// Every message is flushed at once, so the user sees how far the tool got
// even if it is stopped in the middle of a large file.  Parts written
// together reach the console in one piece.
void write_console(std::initializer_list<std::string_view> parts)
{
    std::string message;
    for (const std::string_view part : parts) {
        message += part;
    }
    write_output(message);
}

// Says why the conversion of `source` into `target` failed, then
// `message`, which scripts look for, and waits for the user.
AfterFile stop_with(const Failure& failure, const std::string& source, const std::string& target,
                    std::string_view message)
{
    const std::string system_text =
        failure.error == 0 ? std::string() : file_layer::system_text(failure.error);
    const std::string& file = concerns_the_source(failure.cause) ? source : target;
    write_console({failure_sentence(failure.cause, file, system_text), message});
    pause_console();
    return AfterFile::Stop;
}

// A folder, or a file that was only read, holds no pending data, so a
// failure to close it loses nothing and changes no decision.
void leave_folder(const Folder& folder)
{
    static_cast<void>(file_layer::close_folder(folder));
}

void leave_source_and_folder(std::FILE* source_file, const Folder& folder)
{
    static_cast<void>(file_layer::close_file(source_file));
    leave_folder(folder);
}

// The folder that `path` lies in, as a path that opens it.
std::string folder_of(const std::string& path)
{
    const std::string folder = path.substr(0, name_start(path));
    return folder.empty() ? "." : folder;
}

// True if one of `arguments` names the existing target `target` of
// `source`, or another existing file whose target is that one too: either
// conversion would replace what the other wrote, as a wildcard over both
// forms, or over "a" and "a.txt.txt", gives.  A target that does not exist
// yet is this conversion's by the time a later argument names it, and the
// source named once more is gone by then.
bool named_in(const std::string& source, const std::string& target,
              const std::vector<std::string>& arguments)
{
    const bool target_exists = file_layer::exists(target);
    std::vector<std::string> rival_names;
    for (const std::string& rival : sources_for_target(target)) {
        rival_names.push_back(rival.substr(name_start(rival)));
    }
    return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
        if (target_exists && file_layer::same_file(target, name_as_opened(argument))) {
            return true;
        }
        // Most names are no rival's, which their spelling alone tells, with
        // no copy made: a name as opened only lacks what may end the name
        // as written.
        const std::string_view written_name =
            std::string_view(argument).substr(name_start(argument));
        const auto may_be = [&](const std::string& rival_name) {
            return written_name.compare(0, rival_name.size(), rival_name) == 0;
        };
        if (std::none_of(rival_names.begin(), rival_names.end(), may_be)) {
            return false;
        }
        const std::string other = name_as_opened(argument);
        return std::find(rival_names.begin(), rival_names.end(), other.substr(name_start(other))) !=
                   rival_names.end() &&
               file_layer::exists(other) && !file_layer::same_file(other, source) &&
               file_layer::same_file(folder_of(other), folder_of(target));
    });
}

// Streams the source into the target and hands the result to the file.
// Why not, if any read or write failed.
Failure convert_file(Direction direction, std::FILE* source_file, std::FILE* target_file)
{
    LineSource source(source_file);
    TargetWriter target(target_file);
    const ConversionResult result = direction == Direction::RawToText ? raw_to_text(source, target)
                                                                      : text_to_raw(source, target);
    const bool flushed = target.flush();
    // The error of the read or the write that failed is the last one.
    const std::uint32_t error = file_layer::last_error();
    if (source.failed()) {
        return {FailureCause::ReadFailed, error};
    }
    if (!flushed || result != ConversionResult::Finished) {
        return {FailureCause::WriteFailed, error};
    }
    return {};
}

}  // namespace

AfterFile convert_one(const std::string& argument, const std::vector<std::string>& later_arguments,
                      const UnlistedPattern& unlisted)
{
    write_console({shown_name(argument), "\n"});
    // The direction follows the file that the name opens, which on Windows
    // is not always the name as written.
    const std::string source_path = name_as_opened(argument);
    const TargetChoice target = target_path_for(source_path);
    write_console({shown_name(target.path), "\n\n"});

    // The target lies in the source's folder, under a name of its own; an
    // empty one (the argument ".txt") names no file at all.
    const std::size_t name_start_at = name_start(source_path);
    const std::string source_name = source_path.substr(name_start_at);
    const std::string target_name = target.path.substr(name_start_at);
    Failure failure;
    if (!unlisted.pattern.empty() && argument == unlisted.pattern) {
        failure = {FailureCause::PatternNotListed, unlisted.error};
        return stop_with(failure, argument, target.path, NOT_DELETED_MESSAGE);
    }
    if (target_name.empty()) {
        failure.cause = FailureCause::EmptyTargetName;
        return stop_with(failure, source_path, target.path, NOT_DELETED_MESSAGE);
    }
    // A wildcard such as "*" may match the tool's own temporary files.  One
    // that a killed run left behind holds half a target, or a source set
    // aside: converting it would pass it off as a weapon file of its own.
    if (is_leftover_name(source_name)) {
        failure.cause = FailureCause::LeftoverName;
        return stop_with(failure, source_path, target.path, NOT_DELETED_MESSAGE);
    }
    const std::optional<Folder> folder =
        file_layer::open_folder(source_path.substr(0, name_start_at), failure);
    if (!folder.has_value()) {
        return stop_with(failure, source_path, target.path, NOT_DELETED_MESSAGE);
    }
    std::FILE* source_file = file_layer::open_source(*folder, source_name, failure);
    if (source_file == nullptr) {
        leave_folder(*folder);
        return stop_with(failure, source_path, target.path, NOT_DELETED_MESSAGE);
    }
    const std::optional<FileStamp> source_when_opened = file_layer::stamp_of(source_file);
    // A target that is the source itself, through a link, must not replace
    // it.  One that a later argument names, or has as its own target, would
    // be replaced here and converted back, or replaced, there: the edits
    // made to it, or this file's fields, would be lost.
    NewFile target_file;
    if (!source_when_opened.has_value()) {
        failure = {FailureCause::SourceNotOpened, file_layer::last_error()};
    } else if (file_layer::same_file(source_path, target.path)) {
        failure.cause = FailureCause::TargetIsTheSource;
    } else if (named_in(source_path, target.path, later_arguments)) {
        failure.cause = FailureCause::TargetNamedLater;
    } else {
        target_file = file_layer::create_new_file(*folder, target_name, source_file, failure);
    }
    if (target_file.state == NewFile::State::None) {
        leave_source_and_folder(source_file, *folder);
        return stop_with(failure, source_path, target.path, NOT_DELETED_MESSAGE);
    }

    failure = convert_file(target.direction, source_file, target_file.stream);
    const bool converted = failure.cause == FailureCause::None;
    const bool durable = converted && file_layer::flush_to_disk(target_file.stream, failure);
    // Another program may still be writing the source, or have put another
    // file in its place: what the target lacks would be lost with it, so
    // such a source is left alone.
    const bool source_unchanged =
        durable && file_layer::source_unchanged(*folder, source_name, source_file,
                                                *source_when_opened, failure);
    const bool in_place =
        source_unchanged && file_layer::put_in_place(*folder, target_file, failure);
    // Its content was on disk before it took the target's place, so a
    // failure to close it loses nothing either.
    static_cast<void>(file_layer::close_file(target_file.stream));
    if (!in_place) {
        // A half-written weapon file must never pass for a finished one.
        // If even that fails, the message below still tells the user that
        // this conversion did not complete.
        static_cast<void>(file_layer::delete_new_file(*folder, target_file));
        leave_source_and_folder(source_file, *folder);
        return stop_with(failure, source_path, target.path, NOT_CONVERTED_MESSAGE);
    }
    // Only now, with the other form complete and on disk in its place, may
    // the source go.
    const bool deleted =
        file_layer::delete_source(*folder, source_name, source_file, *source_when_opened, failure);
    leave_source_and_folder(source_file, *folder);
    if (!deleted) {
        return stop_with(failure, source_path, target.path, NOT_DELETED_MESSAGE);
    }
    return AfterFile::GoOn;
}

int run_tool(const std::vector<std::string>& arguments, const UnlistedPattern& unlisted)
{
    write_console({BANNER});
    if (arguments.empty()) {
        write_console({NO_ARGUMENTS_MESSAGE});
        pause_console();
        return 0;
    }
    // The arguments still to come, last first, so that each one in turn
    // leaves the list at its end.
    std::vector<std::string> later_arguments(arguments.rbegin(), arguments.rend());
    for (const std::string& argument : arguments) {
        later_arguments.pop_back();
        if (convert_one(argument, later_arguments, unlisted) == AfterFile::Stop) {
            break;
        }
    }
    return 0;
}
