// Feeds arbitrary bytes to the line reader and both conversions, in memory,
// and checks on every input what must always hold:
//   - the line reader yields exactly the lines that splitting on line feeds
//     gives, after the on-disk rules, and then ends;
//   - when a read fails, the line reader reports it and ends, having
//     yielded only lines that were there, and a conversion does not finish;
//   - raw -> text -> raw gives back a raw file without "=" as the on-disk
//     rules read it;
//   - text -> raw -> text gives back the text that raw -> text made of it.
// The first two bytes choose the layout: whether a long line first pushes
// the rest of the input across the end of the line reader's buffer, by how
// much, how many bytes of a piece its caller hands back, and after how many
// bytes a read fails.

// open_memstream and fopencookie are POSIX and GNU, not C++.
#include <stdio.h>  // NOLINT(modernize-deprecated-headers)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "convert/test_helpers.h"

namespace {

using test::as_read_from_disk;
using test::as_written_to_disk;

constexpr std::size_t NEVER = std::string_view::npos;

using Conversion = ConversionResult (*)(LineSource&, TargetWriter&);

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", what);
        std::abort();
    }
}

// Bytes in memory behind a stream whose reads fail once `fail_after` bytes
// have been read.
struct MemoryInput {
    std::string_view bytes;
    std::size_t fail_after = NEVER;
    std::size_t position = 0;
};

ssize_t read_memory(void* cookie, char* buffer, std::size_t size)
{
    MemoryInput& input = *static_cast<MemoryInput*>(cookie);
    if (input.position == input.fail_after) {
        return -1;
    }
    const std::size_t count =
        std::min({size, input.bytes.size() - input.position, input.fail_after - input.position});
    std::memcpy(buffer, input.bytes.data() + input.position, count);
    input.position += count;
    return static_cast<ssize_t>(count);
}

std::FILE* open_memory(MemoryInput& input)
{
    std::FILE* file = fopencookie(&input, "rb", {read_memory, nullptr, nullptr, nullptr});
    require(file != nullptr, "a stream over the input opens");
    return file;
}

std::vector<std::string> split_on_line_feeds(std::string_view content)
{
    std::vector<std::string> lines;
    for (std::size_t feed = 0; (feed = content.find('\n')) != NEVER;
         content.remove_prefix(feed + 1)) {
        lines.emplace_back(content.substr(0, feed));
    }
    lines.emplace_back(content);
    return lines;
}

// Whether reading `bytes` meets the failure before the end of the input,
// which a 0x1A brings before the bytes after it are ever asked for.
bool read_fails(std::string_view bytes, std::size_t fail_after)
{
    return fail_after <= bytes.size() &&
           bytes.substr(0, fail_after).find(test::END_OF_INPUT) == NEVER;
}

// Reads the lines of `bytes`, handing back up to `hand_back` bytes of every
// piece that does not end its line, as a conversion that looks across
// pieces does.
void check_line_reader(std::string_view bytes, std::size_t fail_after, std::size_t hand_back)
{
    const std::vector<std::string> expected = split_on_line_feeds(as_read_from_disk(bytes));
    MemoryInput input{bytes, fail_after};
    std::FILE* file = open_memory(input);
    LineSource source(file);
    std::vector<std::string> lines;
    std::string line;
    while (!source.at_end()) {
        std::string_view piece = source.read_piece();
        if (source.failed()) {
            break;
        }
        require(piece.find('\n') == NEVER, "a piece holds no line feed");
        if (!source.line_ended()) {
            const std::size_t count = std::min(hand_back, piece.size());
            source.hand_back(count);
            piece.remove_suffix(count);
            line.append(piece);
            continue;
        }
        lines.push_back(line.append(piece));
        line.clear();
        require(lines.size() <= expected.size(), "the line reader ends after the last line");
    }
    std::fclose(file);

    const bool fails = read_fails(bytes, fail_after);
    require(source.failed() == fails, "the line reader fails exactly when a read fails");
    if (fails) {
        require(lines.size() < expected.size() &&
                    std::equal(lines.begin(), lines.end(), expected.begin()),
                "the line reader yields only lines that were there before a failed read");
    } else {
        require(lines == expected, "the line reader yields the lines between the line feeds");
    }
}

struct Converted {
    std::string bytes;
    bool finished = false;
};

Converted convert(Conversion conversion, std::string_view bytes, std::size_t fail_after = NEVER)
{
    MemoryInput input{bytes, fail_after};
    std::FILE* source_file = open_memory(input);
    char* output = nullptr;
    std::size_t output_size = 0;
    std::FILE* target_file = open_memstream(&output, &output_size);
    require(target_file != nullptr, "a stream for the output opens");
    LineSource source(source_file);
    TargetWriter target(target_file);
    const bool finished =
        conversion(source, target) == ConversionResult::Finished && target.flush();
    std::fclose(source_file);
    std::fclose(target_file);
    Converted converted{std::string(output, output_size), finished};
    std::free(output);  // NOLINT(cppcoreguidelines-no-malloc): open_memstream allocated it
    return converted;
}

void check_round_trips(std::string_view raw)
{
    const Converted text = convert(raw_to_text, raw);
    const Converted raw_again = convert(text_to_raw, text.bytes);
    const Converted text_again = convert(raw_to_text, raw_again.bytes);
    require(text.finished && raw_again.finished && text_again.finished,
            "conversions in memory finish");
    require(raw_again.bytes == as_written_to_disk(as_read_from_disk(raw)),
            "raw -> text -> raw gives back a raw file without \"=\"");
    require(text_again.bytes == text.bytes, "text -> raw -> text gives back what raw -> text made");
}

void check_failed_reads(std::string_view bytes, std::size_t fail_after, std::size_t hand_back)
{
    check_line_reader(bytes, fail_after, hand_back);
    if (read_fails(bytes, fail_after)) {
        require(!convert(raw_to_text, bytes, fail_after).finished &&
                    !convert(text_to_raw, bytes, fail_after).finished,
                "a conversion whose read fails does not finish");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes
    const std::string_view fuzz(reinterpret_cast<const char*>(data), size);
    const unsigned char layout = size > 0 ? data[0] : 0;
    const unsigned char failure = size > 1 ? data[1] : 0;

    // For one layout in eight, a long line first, so that the rest begins up
    // to 31 bytes before the end of the line reader's first buffer.  Such
    // inputs are slow, so they must not crowd out the small ones.
    std::string bytes;
    if ((layout & 7) == 7) {
        bytes.assign(IO_BUFFER_SIZE - (layout >> 3), 'x');
    }
    bytes += fuzz.substr(std::min<std::size_t>(size, 2));

    const std::size_t hand_back = (layout >> 3) % 3;
    check_line_reader(bytes, NEVER, hand_back);
    check_failed_reads(bytes, failure * (bytes.size() + 1) / 256, hand_back);

    std::string raw_without_equals = bytes;
    raw_without_equals.erase(std::remove(raw_without_equals.begin(), raw_without_equals.end(), '='),
                             raw_without_equals.end());
    check_round_trips(raw_without_equals);

    // Any bytes at all as a text file: no property to check but that the
    // conversion finishes, under the sanitizers.
    require(convert(text_to_raw, bytes).finished, "text -> raw of any bytes finishes");
    return 0;
}
