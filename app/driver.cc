#include "app/driver.h"

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "app/files.h"
#include "app/platform.h"
#include "convert/convert.h"
#include "convert/naming.h"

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

AfterFile stop_with(std::string_view message)
{
    write_console({message});
    pause_console();
    return AfterFile::Stop;
}

// A file that was only read holds no pending data, so a failure to close it
// loses nothing and changes no decision.
void discard_source(std::FILE* source_file)
{
    static_cast<void>(file_layer::close_file(source_file));
}

// Streams the source into the target and hands the result to the file.
// False if any read or write failed.
bool convert_file(Direction direction, std::FILE* source_file, std::FILE* target_file)
{
    LineSource source(source_file);
    TargetWriter target(target_file);
    const ConversionResult result = direction == Direction::RawToText ? raw_to_text(source, target)
                                                                      : text_to_raw(source, target);
    return target.flush() && result == ConversionResult::Finished;
}

}  // namespace

AfterFile convert_one(const std::string& argument)
{
    write_console({argument, "\n"});
    // The direction follows the file that the name opens, which on Windows
    // is not always the name as written.
    const std::string source_path = name_as_opened(argument);
    const TargetChoice target = target_path_for(source_path);
    write_console({target.path, "\n\n"});

    // An empty target name (the argument ".txt") names no file at all.
    if (target.path.empty()) {
        return stop_with(NOT_DELETED_MESSAGE);
    }
    std::FILE* source_file = file_layer::open_source(source_path);
    if (source_file == nullptr) {
        return stop_with(NOT_DELETED_MESSAGE);
    }
    const std::optional<FileStamp> source_when_opened = file_layer::stamp_of(source_file);
    // Opening a target that is the source itself, through a link, would
    // empty the source before it is read, and then delete it.
    std::FILE* target_file =
        source_when_opened.has_value() && !file_layer::same_file(source_path, target.path)
            ? file_layer::open_target(target.path, source_file)
            : nullptr;
    if (target_file == nullptr) {
        discard_source(source_file);
        return stop_with(NOT_DELETED_MESSAGE);
    }
    // Through a link, the file written is the one to remove if this fails;
    // the link itself holds no content.
    const std::string written_path = file_layer::file_behind(target.path);

    const bool converted = convert_file(target.direction, source_file, target_file);
    const bool durable = converted && file_layer::flush_to_disk(target_file);
    const bool closed = file_layer::close_file(target_file);
    // Another program may still be writing the source: what it adds now
    // would be missing from the target, so such a source is left alone.
    const bool source_unchanged = file_layer::stamp_of(source_file) == source_when_opened;
    discard_source(source_file);
    if (!durable || !closed || !source_unchanged) {
        // A half-written weapon file must never pass for a finished one.
        // If even that fails, the message below still tells the user that
        // this conversion did not complete.
        static_cast<void>(file_layer::delete_file(written_path));
        return stop_with(NOT_CONVERTED_MESSAGE);
    }
    // Only now, with the other form complete and on disk, may the source go.
    if (!file_layer::delete_file(source_path)) {
        return stop_with(NOT_DELETED_MESSAGE);
    }
    return AfterFile::GoOn;
}

int run_tool(const std::vector<std::string>& arguments)
{
    write_console({BANNER});
    if (arguments.empty()) {
        write_console({NO_ARGUMENTS_MESSAGE});
        pause_console();
        return 0;
    }
    for (const std::string& argument : arguments) {
        if (convert_one(argument) == AfterFile::Stop) {
            break;
        }
    }
    return 0;
}
