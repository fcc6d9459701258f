// Runs the line reader and both conversions over bytes in memory, with
// buffers of a given size, and the trap checks, and compares what they give
// with the model in model.h.  The exhaustive check and the fuzzer share it.  A check
// returns what it found broken, or nothing when everything holds.
//
// The input is a glibc stream over memory (fopencookie), so that a read can
// be made to fail at any byte.
#ifndef WEAPON_CONVERT_MODEL_CHECKS_H
#define WEAPON_CONVERT_MODEL_CHECKS_H

// fopencookie is glibc's, not C++'s.
#include <stdio.h>  // NOLINT(modernize-deprecated-headers)

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "convert/model.h"
#include "convert/shown.h"
#include "convert/trap_scanner.h"
#include "convert/traps.h"

namespace test {

inline constexpr std::size_t NEVER = std::string_view::npos;

// Bytes in memory behind a stream whose reads fail once `fail_after` bytes
// have been read.
struct MemoryInput {
    MemoryInput(std::string_view input_bytes, std::size_t fail_after_bytes)
        : bytes(input_bytes), fail_after(fail_after_bytes)
    {
    }

    std::string_view bytes;
    std::size_t fail_after;
    std::size_t position = 0;
    char stream_buffer[256] = {};  // spares the stream a buffer of its own
};

inline ssize_t read_memory(void* cookie, char* buffer, std::size_t size)
{
    MemoryInput& input = *static_cast<MemoryInput*>(cookie);
    if (input.position == input.fail_after) {
        return -1;
    }
    const std::size_t count =
        std::min(size, std::min(input.bytes.size(), input.fail_after) - input.position);
    std::memcpy(buffer, input.bytes.data() + input.position, count);
    input.position += count;
    return static_cast<ssize_t>(count);
}

inline FileHandle open_memory(MemoryInput& input)
{
    FileHandle file(fopencookie(&input, "rb", {read_memory, nullptr, nullptr, nullptr}));
    if (file) {
        setvbuf(file.get(), input.stream_buffer, _IOFBF, sizeof input.stream_buffer);
    }
    return file;
}

inline ssize_t append_to_string(void* cookie, const char* bytes, std::size_t size)
{
    static_cast<std::string*>(cookie)->append(bytes, size);
    return static_cast<ssize_t>(size);
}

// A stream that appends what is written to `output`.  It is unbuffered, as
// the tool's targets are: the target writer does the buffering.
inline FileHandle open_string_output(std::string& output)
{
    FileHandle file(fopencookie(&output, "wb", {nullptr, append_to_string, nullptr, nullptr}));
    if (file) {
        setvbuf(file.get(), nullptr, _IONBF, 0);
    }
    return file;
}

// Whether reading `bytes` meets the failure before the end of the input,
// which a 0x1A brings before the bytes after it are ever asked for.
inline bool read_fails(std::string_view bytes, std::size_t fail_after)
{
    return fail_after <= bytes.size() && bytes.substr(0, fail_after).find(END_OF_INPUT) == NEVER;
}

using Conversion = ConversionResult (*)(LineSource&, TargetWriter&);

struct Converted {
    std::string bytes;
    bool finished = false;
};

inline Converted convert_in_memory(Conversion conversion, std::string_view bytes,
                                   std::size_t buffer_size, std::size_t fail_after = NEVER)
{
    MemoryInput input{bytes, fail_after};
    Converted converted;
    const FileHandle source_file = open_memory(input);
    const FileHandle target_file = open_string_output(converted.bytes);
    if (!source_file || !target_file) {
        std::abort();
    }
    LineSource source(source_file.get(), buffer_size);
    TargetWriter target(target_file.get(), buffer_size);
    converted.finished = conversion(source, target) == ConversionResult::Finished && target.flush();
    return converted;
}

// Reads `bytes` line by line, as the conversions do, handing back up to
// `hand_back` bytes of every piece that does not end its line, and checks
// the pieces, the line ends, at_end() and failed() against the lines of the
// model.  When a read fails, all it may yield before it says so is lines,
// and the beginning of a line, that are there.
inline std::string check_line_reader(std::string_view bytes, std::size_t buffer_size,
                                     std::size_t hand_back, std::size_t fail_after = NEVER)
{
    const std::string read = as_read_from_disk(bytes);
    const std::vector<std::string_view> expected = lines_of(read);
    const bool fails = read_fails(bytes, fail_after);
    MemoryInput input{bytes, fail_after};
    const FileHandle file = open_memory(input);
    if (!file) {
        std::abort();
    }
    LineSource source(file.get(), buffer_size);
    if (source.at_end()) {
        return "the line reader is at its end before the first read";
    }
    std::size_t lines_read = 0;
    std::string line;
    // Every piece but the last of a line brings at least one new byte.
    std::size_t pieces_left = 2 * bytes.size() + 1;
    while (!source.at_end()) {
        if (pieces_left-- == 0) {
            return "the line reader hands out more pieces than there are bytes";
        }
        std::string_view piece = source.read_piece();
        if (source.failed()) {
            if (!fails) {
                return "the line reader fails where no read fails";
            }
            if (lines_read == expected.size() ||
                expected[lines_read].compare(0, line.size(), line) != 0) {
                return "before a failed read, the line reader yields bytes that are not there";
            }
            return {};
        }
        if (piece.find('\n') != NEVER) {
            return "a piece holds a line feed";
        }
        if (!source.line_ended()) {
            const std::size_t count = std::min(hand_back, piece.size());
            source.hand_back(count);
            piece.remove_suffix(count);
            line.append(piece);
            continue;
        }
        line.append(piece);
        if (lines_read == expected.size() || line != expected[lines_read]) {
            return "the line reader yields a line that the model does not";
        }
        line.clear();
        ++lines_read;
        if (source.at_end() != (lines_read == expected.size())) {
            return "at_end() is not true exactly after the last line";
        }
    }
    if (fails) {
        return "the line reader does not report a failed read";
    }
    return {};
}

// Converts `bytes` both ways and compares the targets with the model's; when
// a read fails, neither conversion may finish.
inline std::string check_conversions(std::string_view bytes, std::size_t buffer_size,
                                     std::size_t fail_after = NEVER)
{
    const bool fails = read_fails(bytes, fail_after);
    const struct {
        const char* name;
        Conversion conversion;
        std::string (*model)(std::string_view);
    } directions[] = {
        {"raw -> text", raw_to_text, text_file_from_raw},
        {"text -> raw", text_to_raw, raw_file_from_text},
    };
    for (const auto& direction : directions) {
        const Converted converted =
            convert_in_memory(direction.conversion, bytes, buffer_size, fail_after);
        if (fails && converted.finished) {
            return std::string(direction.name) + " finishes though a read fails";
        }
        if (!fails && !converted.finished) {
            return std::string(direction.name) + " does not finish";
        }
        if (!fails && converted.bytes != direction.model(bytes)) {
            return std::string(direction.name) + " writes what the model does not";
        }
    }
    return {};
}

// Checks that `traps`, the exact traps of `bytes` read as `direction`
// converts it, are none exactly when the model says the file comes back as
// it is meant.
inline std::string check_trap_report(Direction direction, std::string_view bytes,
                                     const std::vector<Trap>& traps)
{
    if (direction == Direction::RawToText) {
        const bool comes_back = raw_comes_back(bytes);
        if (traps.empty() != comes_back) {
            return comes_back ? "the raw form's trap report flags a file that comes back"
                              : "the raw form's trap report misses a file that changes";
        }
        return {};
    }
    const bool says_its_fields = text_says_its_fields(bytes);
    if (traps.empty() != says_its_fields) {
        return says_its_fields
                   ? "the text form's trap report flags a file that says its fields"
                   : "the text form's trap report misses a file that does not say its fields";
    }
    return {};
}

// Checks that the trap report of `bytes`, read as either form, is empty
// exactly when the model says the file comes back as it is meant.
inline std::string check_traps(std::string_view bytes)
{
    for (const Direction direction : {Direction::RawToText, Direction::TextToRaw}) {
        std::string broken = check_trap_report(direction, bytes, traps_in(direction, bytes));
        if (!broken.empty()) {
            return broken;
        }
    }
    return {};
}

// The column of the place `at` on the line that begins at `begin`, from 1,
// counted from the whole line as an editor counts it: a UTF-8 character
// counts one, and so does a byte that is no part of a whole one; a
// character that `at` cuts short, one for each of its bytes before `at`; a
// byte order mark that begins the file, none.
inline std::size_t column_of(std::string_view bytes, std::size_t begin, std::size_t at)
{
    std::size_t place = begin;
    if (begin == 0 && at >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        place = 3;
    }
    std::size_t column = 1;
    while (place < at) {
        if (static_cast<unsigned char>(bytes[place]) < 0x80) {
            ++column;
            ++place;
            continue;
        }
        const std::size_t size = std::max<std::size_t>(1, whole_character_size(bytes, place));
        if (place + size > at) {
            return column + (at - place);
        }
        ++column;
        place += size;
    }
    return column;
}

// Puts in `excerpt` the excerpt of `finding`, cut from the whole of
// `bytes`, and gives its column: its line runs from the line feed before
// its place to the one at or after it, and a CR before that line feed is
// no part of its text.
inline std::size_t cut_alone(std::string& excerpt, std::string_view bytes, const Trap& finding)
{
    const std::size_t at = std::min(finding.at, bytes.size());
    const std::size_t line_feed_before = at == 0 ? NEVER : bytes.find_last_of('\n', at - 1);
    const std::size_t begin = line_feed_before == NEVER ? 0 : line_feed_before + 1;
    const std::size_t line_feed = std::min(bytes.find('\n', at), bytes.size());
    std::size_t end = line_feed;
    if (line_feed < bytes.size() && end > begin && bytes[end - 1] == '\r') {
        --end;
    }
    cut_excerpt(excerpt, bytes, 0, begin, end, at);
    return column_of(bytes, begin, at);
}

// Checks that `findings` of `bytes` come in the order of their lines, each
// at a place on the line it names (`line_at` gives the line of each place),
// with an excerpt of that one line and a column on it, cut in the order of
// the findings, from memory and from a file, as from the whole line alone.
inline std::string check_finding_places(std::string_view bytes, const std::vector<Trap>& findings,
                                        const std::vector<std::size_t>& line_at)
{
    ExcerptCursor excerpts{bytes};
    MemoryInput input(bytes, NEVER);
    const FileHandle file = open_memory(input);
    ExcerptReader reader;
    reader.file = file.get();
    std::string alone;
    for (std::size_t index = 0; index < findings.size(); ++index) {
        const Trap& finding = findings[index];
        if (index > 0 && findings[index - 1].line > finding.line) {
            return "the findings are not in the order of their lines";
        }
        if (finding.at > bytes.size() || line_at[finding.at] != finding.line) {
            return "a finding names a place that is not on its line";
        }
        const std::size_t column = cut_alone(alone, bytes, finding);
        if (alone.find_first_of("\r\n") != NEVER) {
            return "an excerpt holds a line end";
        }
        if (line_excerpt(excerpts, finding) != alone || excerpts.column != column) {
            return "an excerpt cut after the others differs from the same cut alone";
        }
        if (line_excerpt(reader, finding) != alone || reader.failed || reader.column != column) {
            return "an excerpt read from the file differs from the same cut in memory";
        }
    }
    return {};
}

// The findings of `bytes` found from pieces of one byte each, as a file
// read in pieces gives them; the same as from the whole, whatever the
// pieces.
inline std::vector<Trap> findings_byte_by_byte(Direction direction, std::string_view bytes)
{
    TrapSurvey survey(direction);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        survey_piece(survey, bytes.substr(at, 1));
    }
    TrapScanner scanner(survey);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        scan_piece(scanner, bytes.substr(at, 1));
    }
    end_scan(scanner);
    return std::move(scanner.found);
}

inline bool same_findings(const std::vector<Trap>& first, const std::vector<Trap>& second)
{
    return std::equal(
        first.begin(), first.end(), second.begin(), second.end(), [](const Trap& a, const Trap& b) {
            return a.kind == b.kind && a.line == b.line && a.field == b.field && a.at == b.at;
        });
}

// Checks what the checker reports for `bytes`, read as either form: its
// exact traps, as check_trap_report() says; the findings in the order of
// their lines, as check_finding_places() says, and the same from the bytes
// read one at a time; and where every exact trap is a note, the file comes
// back from a trip through the other form as it is meant, its line ends
// written as CR LF.
inline std::string check_findings(std::string_view bytes)
{
    // The line that each place of the file lies on, from 1; and one past the end.
    std::vector<std::size_t> line_at(bytes.size() + 1, 1);
    for (std::size_t at = 1; at <= bytes.size(); ++at) {
        line_at[at] = line_at[at - 1] + (bytes[at - 1] == '\n' ? 1 : 0);
    }
    for (const Direction direction : {Direction::RawToText, Direction::TextToRaw}) {
        const std::vector<Trap> findings = findings_in(direction, bytes);
        std::vector<Trap> traps;
        traps.reserve(findings.size());
        std::copy_if(findings.begin(), findings.end(), std::back_inserter(traps),
                     [](const Trap& finding) { return is_exact(finding.kind); });
        std::string broken = check_trap_report(direction, bytes, traps);
        if (!broken.empty()) {
            return broken;
        }
        if (!same_findings(findings_byte_by_byte(direction, bytes), findings)) {
            return "the findings of the bytes read one at a time are not those of the whole";
        }
        broken = check_finding_places(bytes, findings, line_at);
        if (!broken.empty()) {
            return broken;
        }
        const bool notes_only =
            !traps.empty() && std::all_of(traps.begin(), traps.end(), [](const Trap& trap) {
                return facts_of(trap.kind).severity == Severity::Note;
            });
        if (!notes_only) {
            continue;
        }
        const std::string meant = as_written_to_disk(as_read_from_disk(bytes));
        const std::string back = direction == Direction::RawToText
                                     ? raw_file_from_text(text_file_from_raw(bytes))
                                     : text_file_from_raw(raw_file_from_text(bytes));
        if (back != meant || bytes.find(END_OF_INPUT) != NEVER) {
            return "a note stands for a difference that is not harmless";
        }
    }
    return {};
}

inline bool holds_warning(Direction direction, std::string_view bytes)
{
    const std::vector<Trap> findings = findings_in(direction, bytes);
    return std::any_of(findings.begin(), findings.end(), [](const Trap& finding) {
        return facts_of(finding.kind).severity == Severity::Warning;
    });
}

// Checks that the text file the tool writes from `bytes`, read as a raw
// file, holds no warning where the raw file holds none: the checker never
// takes the tool's own layout for a slip.
inline std::string check_own_text(std::string_view bytes)
{
    if (holds_warning(Direction::RawToText, bytes)) {
        return {};
    }
    const Converted text = convert_in_memory(raw_to_text, bytes, IO_BUFFER_SIZE);
    if (!text.finished) {
        std::abort();
    }
    return holds_warning(Direction::TextToRaw, text.bytes)
               ? "the text file the tool writes from a raw file without a warning holds one"
               : std::string();
}

}  // namespace test

#endif
