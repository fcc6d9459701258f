// Feeds arbitrary bytes to the line reader and both conversions, in memory,
// and checks on every input what must always hold:
//   - the line reader yields exactly the lines of the model, with their line
//     ends and at_end(), and then ends;
//   - both conversions write exactly what the model writes;
//   - when a read fails, the line reader reports it, having yielded only
//     what was there, and a conversion does not finish;
//   - raw -> text -> raw gives back a raw file without "=" as the on-disk
//     rules read it;
//   - text -> raw -> text gives back the text that raw -> text made of it;
//   - the trap report of the bytes, read as either form, is empty exactly
//     when the model says the file comes back as it is meant.
// The first two bytes choose the layout: the size of the buffers (mostly a
// few bytes, so that short inputs meet a refill at every place), how many
// bytes of a piece the line reader's caller hands back, and after how many
// bytes a read fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/convert.h"
#include "convert/model_checks.h"
#include "convert/test_helpers.h"

namespace {

using test::as_read_from_disk;
using test::as_written_to_disk;
using test::convert_in_memory;
using test::Converted;

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", what);
        std::abort();
    }
}

void require_nothing_broken(const std::string& broken)
{
    require(broken.empty(), broken.c_str());
}

// Fifteen layouts in sixteen give a buffer of a few bytes; the last, the
// tool's own.
std::size_t buffer_size_for(unsigned char layout)
{
    const std::size_t choice = layout & 0x0F;
    return choice == 0x0F ? IO_BUFFER_SIZE : LineSource::MIN_BUFFER_SIZE + choice;
}

void check_round_trips(std::string_view raw, std::size_t buffer_size)
{
    const Converted text = convert_in_memory(raw_to_text, raw, buffer_size);
    const Converted raw_again = convert_in_memory(text_to_raw, text.bytes, buffer_size);
    const Converted text_again = convert_in_memory(raw_to_text, raw_again.bytes, buffer_size);
    require(text.finished && raw_again.finished && text_again.finished,
            "conversions in memory finish");
    require(raw_again.bytes == as_written_to_disk(as_read_from_disk(raw)),
            "raw -> text -> raw gives back a raw file without \"=\"");
    require(text_again.bytes == text.bytes, "text -> raw -> text gives back what raw -> text made");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const unsigned char layout = size > 0 ? data[0] : 0;
    const unsigned char failure = size > 1 ? data[1] : 0;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view bytes = input.substr(std::min<std::size_t>(size, 2));
    const std::size_t buffer_size = buffer_size_for(layout);
    const std::size_t hand_back = (layout >> 4) % (LineSource::MAX_HAND_BACK + 1);
    const std::size_t fail_after = failure * (bytes.size() + 1) / 256;

    require_nothing_broken(test::check_line_reader(bytes, buffer_size, hand_back));
    require_nothing_broken(test::check_conversions(bytes, buffer_size));
    require_nothing_broken(test::check_line_reader(bytes, buffer_size, hand_back, fail_after));
    require_nothing_broken(test::check_conversions(bytes, buffer_size, fail_after));
    require_nothing_broken(test::check_traps(bytes));

    std::string raw_without_equals(bytes);
    raw_without_equals.erase(std::remove(raw_without_equals.begin(), raw_without_equals.end(), '='),
                             raw_without_equals.end());
    check_round_trips(raw_without_equals, buffer_size);
    return 0;
}
