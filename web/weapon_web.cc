#include "web/weapon_web.h"

// fopencookie is the C library's extension, not C++'s.
#include <stdio.h>  // NOLINT(modernize-deprecated-headers)

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "convert/convert.h"
#include "convert/failures.h"
#include "convert/mends.h"
#include "convert/naming.h"
#include "convert/shown.h"
#include "convert/trap_scanner.h"
#include "convert/traps.h"

namespace {

// The last call's result.  Its bytes come from malloc, so that running out
// of memory is a result the caller sees, not the end of the module, and so
// that a growing result can grow where it lies.
struct Result {
    char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};
// The caller reads it after the call.
Result result;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
// Of the last check's findings, read by the caller after it.
std::size_t checked_warnings = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void release(Result& block)
{
    std::free(block.bytes);  // NOLINT(cppcoreguidelines-no-malloc): see Result
    block = Result{};
}

void clear_result()
{
    release(result);
}

bool reserve_result(std::size_t wanted)
{
    if (wanted <= result.capacity) {
        return true;
    }
    // Growing by half again keeps the copies few however the result grows;
    // near the end of the memory, just what is wanted may still fit.
    for (const std::size_t capacity :
         {std::max(wanted, result.capacity + result.capacity / 2), wanted}) {
        void* grown = std::realloc(result.bytes, capacity);  // NOLINT(cppcoreguidelines-no-malloc)
        if (grown != nullptr) {
            result.bytes = static_cast<char*>(grown);
            result.capacity = capacity;
            return true;
        }
    }
    return false;
}

bool append_to_result(std::string_view bytes)
{
    if (bytes.size() > SIZE_MAX - result.size || !reserve_result(result.size + bytes.size())) {
        return false;
    }
    std::memcpy(result.bytes + result.size, bytes.data(), bytes.size());
    result.size += bytes.size();
    return true;
}

bool set_result(std::string_view bytes)
{
    clear_result();
    return append_to_result(bytes);
}

std::string_view bytes_of(const char* data, std::size_t size)
{
    return size == 0 ? std::string_view() : std::string_view(data, size);
}

bool is_direction(int direction)
{
    return direction == 0 || direction == 1;
}

Direction direction_of(int direction)
{
    return direction == 0 ? Direction::RawToText : Direction::TextToRaw;
}

// Hands each finding of `source` to `take`, in the order of their lines,
// scanning a piece at a time so that few findings wait at once, however
// many the file holds: a line feed in a raw value is one each.
template <typename Take>
void each_finding(Direction direction, std::string_view source, Take take)
{
    TrapSurvey survey(direction);
    survey_piece(survey, source);
    TrapScanner scanner(survey);
    const auto take_found = [&] {
        for (const Trap& finding : scanner.found) {
            take(finding);
        }
        scanner.found.clear();
    };
    for (std::size_t at = 0; at < source.size(); at += IO_BUFFER_SIZE) {
        scan_piece(scanner, source.substr(at, IO_BUFFER_SIZE));
        take_found();
    }
    end_scan(scanner);
    take_found();
}

// A source file over bytes in memory.
struct MemoryInput {
    std::string_view bytes;
    std::size_t position = 0;
};

ssize_t read_memory(void* cookie, char* buffer, std::size_t size)
{
    MemoryInput& input = *static_cast<MemoryInput*>(cookie);
    const std::size_t count = std::min(size, input.bytes.size() - input.position);
    std::memcpy(buffer, input.bytes.data() + input.position, count);
    input.position += count;
    return static_cast<ssize_t>(count);
}

// A failed append reads as a short write, which the target writer reports.
ssize_t write_to_result(void* /*cookie*/, const char* bytes, std::size_t size)
{
    return append_to_result(std::string_view(bytes, size)) ? static_cast<ssize_t>(size) : 0;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Runs the conversion from `source` into the result, as the console tool
// does from a file into a file.  The target writer does the buffering, so
// neither stream keeps a buffer of its own.
bool convert_into_result(Direction direction, std::string_view source)
{
    clear_result();
    // The other form is about as long as the source: room for a little more
    // spares most files any copy, and a file near the end of the memory
    // takes as much as there is.
    if (!reserve_result(source.size() + source.size() / 4 + 1)) {
        static_cast<void>(reserve_result(source.size() + 1));
    }
    MemoryInput input{source};
    const FileHandle source_file(
        fopencookie(&input, "rb", {read_memory, nullptr, nullptr, nullptr}));
    const FileHandle target_file(
        fopencookie(nullptr, "wb", {nullptr, write_to_result, nullptr, nullptr}));
    if (!source_file || !target_file || setvbuf(source_file.get(), nullptr, _IONBF, 0) != 0 ||
        setvbuf(target_file.get(), nullptr, _IONBF, 0) != 0) {
        return false;
    }
    LineSource lines(source_file.get());
    TargetWriter target(target_file.get());
    const ConversionResult converted =
        direction == Direction::RawToText ? raw_to_text(lines, target) : text_to_raw(lines, target);
    return target.flush() && converted == ConversionResult::Finished;
}

// Appends a field's length, 4 bytes little-endian, at `at` in the result.
void put_length(std::size_t at, std::size_t length)
{
    for (int byte = 0; byte < 4; ++byte) {
        result.bytes[at + byte] = static_cast<char>((length >> (8 * byte)) & 0xFF);
    }
}

// Reads the raw file `raw` through the on-disk rules and puts its fields
// into the result, each behind its length.  Returns how many, or -1 when
// memory ran out.
int raw_fields_into_result(std::string_view raw)
{
    clear_result();
    MemoryInput input{raw};
    const FileHandle raw_file(fopencookie(&input, "rb", {read_memory, nullptr, nullptr, nullptr}));
    if (!raw_file || setvbuf(raw_file.get(), nullptr, _IONBF, 0) != 0) {
        return -1;
    }
    constexpr std::string_view LENGTH_TO_COME("\0\0\0\0", 4);
    // The room for every field and its length, taken at once: a result
    // that grew as it went would copy itself, and need room for both
    // copies, near the end of the memory.  The count is one more than the
    // separators, which is a little too many when a 0x1A ends the file
    // early.
    const auto separators =
        static_cast<std::size_t>(std::count(raw.begin(), raw.end(), FIELD_SEPARATOR));
    static_cast<void>(reserve_result(raw.size() + (separators + 1) * LENGTH_TO_COME.size()));
    int fields = 0;
    std::size_t field_begin = 0;
    const auto begin_field = [&] {
        ++fields;
        field_begin = result.size + LENGTH_TO_COME.size();
        return append_to_result(LENGTH_TO_COME);
    };
    const auto end_field = [&] {
        put_length(field_begin - LENGTH_TO_COME.size(), result.size - field_begin);
    };
    if (!begin_field()) {
        return -1;
    }
    LineSource lines(raw_file.get());
    while (!lines.at_end()) {
        std::string_view piece = lines.read_piece();
        for (std::size_t separator = 0;
             (separator = piece.find(FIELD_SEPARATOR)) != std::string_view::npos;
             piece.remove_prefix(separator + 1)) {
            if (!append_to_result(piece.substr(0, separator))) {
                return -1;
            }
            end_field();
            if (!begin_field()) {
                return -1;
            }
        }
        // A raw line feed lies inside a field.
        const bool line_feed_follows = lines.line_ended() && !lines.at_end();
        if (!append_to_result(piece) || (line_feed_follows && !append_to_result("\n"))) {
            return -1;
        }
    }
    end_field();
    return fields;
}

}  // namespace

// The caller's blocks are the C library's, as the interface promises.
void* wft_alloc(size_t size)
{
    return std::malloc(size);  // NOLINT(cppcoreguidelines-no-malloc)
}

void wft_free(void* block)
{
    std::free(block);  // NOLINT(cppcoreguidelines-no-malloc)
}

int wft_target_name(const char* name, size_t size)
{
    const TargetChoice choice = target_path_for(std::string(bytes_of(name, size)));
    set_result(choice.path);
    return choice.direction == Direction::RawToText ? 0 : 1;
}

void wft_shown_name(const char* name, size_t size)
{
    set_result(shown_name(bytes_of(name, size)));
}

int wft_is_leftover_name(const char* name, size_t size)
{
    return is_leftover_name(bytes_of(name, size)) ? 1 : 0;
}

void wft_temporary_name(const char* name, size_t size, uint64_t number)
{
    set_result(temporary_name(std::string(bytes_of(name, size)), number));
}

int wft_failure_sentence(int cause, const char* name, size_t size, const char* detail,
                         size_t detail_size)
{
    if (cause < 1 || cause > LAST_FAILURE_CAUSE) {
        clear_result();
        return 0;
    }
    return set_result(failure_sentence(static_cast<FailureCause>(cause), bytes_of(name, size),
                                       bytes_of(detail, detail_size)))
               ? 1
               : 0;
}

int wft_failure_concerns_source(int cause)
{
    return concerns_the_source(static_cast<FailureCause>(cause)) ? 1 : 0;
}

int wft_last_failure_cause(void)
{
    return LAST_FAILURE_CAUSE;
}

int wft_temporary_name_attempts(void)
{
    return TEMPORARY_NAME_ATTEMPTS;
}

int wft_convert(int direction, const char* data, size_t size)
{
    if (!is_direction(direction)) {
        clear_result();
        return 0;
    }
    // Part of the other form must never pass for all of it.
    if (!convert_into_result(direction_of(direction), bytes_of(data, size))) {
        clear_result();
        return 0;
    }
    return 1;
}

int wft_fields(int direction, const char* data, size_t size)
{
    if (!is_direction(direction)) {
        clear_result();
        return -1;
    }
    if (direction_of(direction) == Direction::RawToText) {
        return raw_fields_into_result(bytes_of(data, size));
    }
    if (!convert_into_result(Direction::TextToRaw, bytes_of(data, size))) {
        return -1;
    }
    // The raw file moves out of the result, which takes its fields.
    Result raw = result;
    result = Result{};
    const int fields = raw_fields_into_result(std::string_view(raw.bytes, raw.size));
    release(raw);
    return fields;
}

int wft_check(int direction, const char* data, size_t size, size_t most_shown)
{
    clear_result();
    checked_warnings = 0;
    if (!is_direction(direction)) {
        return -1;
    }
    const Direction form = direction_of(direction);
    const std::string_view source = bytes_of(data, size);
    std::size_t findings = 0;
    std::size_t warnings = 0;
    each_finding(form, source, [&](const Trap& finding) {
        ++findings;
        warnings += facts_of(finding.kind).severity == Severity::Warning ? 1 : 0;
    });
    const std::size_t note_room = most_shown - std::min(warnings, most_shown);
    std::size_t warnings_shown = 0;
    std::size_t notes_shown = 0;
    bool fits = true;
    ExcerptCursor excerpts{source};
    each_finding(form, source, [&](const Trap& finding) {
        const TrapFacts& facts = facts_of(finding.kind);
        const bool warning = facts.severity == Severity::Warning;
        if (!fits || (warning ? warnings_shown == most_shown : notes_shown == note_room)) {
            return;
        }
        ++(warning ? warnings_shown : notes_shown);
        std::string record(severity_name(facts.severity));
        const std::string& excerpt = line_excerpt(excerpts, finding);
        record +=
            '\t' + std::to_string(finding.line) + '\t' + std::to_string(excerpts.column) + '\t';
        record += facts.name;
        record += '\t';
        record += facts.sentence;
        record += '\t' + excerpt + '\n';
        fits = append_to_result(record);
    });
    if (!fits) {
        return -1;
    }
    checked_warnings = warnings;
    return static_cast<int>(findings);
}

int wft_checked_warnings(void)
{
    return static_cast<int>(checked_warnings);
}

int wft_mended(int direction, const char* data, size_t size)
{
    clear_result();
    if (!is_direction(direction)) {
        return -1;
    }
    const std::string_view source = bytes_of(data, size);
    const std::string fixed = mended(direction_of(direction), source);
    if (fixed == source) {
        return 0;
    }
    return append_to_result(fixed) ? 1 : -1;
}

const char* wft_result_data(void)
{
    return result.bytes;
}

size_t wft_result_size(void)
{
    return result.size;
}

void* wft_take_result(void)
{
    void* bytes = result.bytes;
    result = Result{};
    return bytes;
}
