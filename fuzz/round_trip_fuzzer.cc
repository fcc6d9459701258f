// The file, with every "=" taken out, read as a raw file: raw -> text -> raw
// gives it back as the on-disk rules read it, and text -> raw -> text gives
// back the text that raw -> text made.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/model_checks.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input = fuzz::fuzz_input_from(data, size);
    std::string raw(input.bytes);
    raw.erase(std::remove(raw.begin(), raw.end(), '='), raw.end());

    const test::Converted text = test::convert_in_memory(raw_to_text, raw, input.buffer_size);
    const test::Converted raw_again =
        test::convert_in_memory(text_to_raw, text.bytes, input.buffer_size);
    const test::Converted text_again =
        test::convert_in_memory(raw_to_text, raw_again.bytes, input.buffer_size);
    fuzz::require(text.finished && raw_again.finished && text_again.finished,
                  "conversions in memory finish");
    fuzz::require(raw_again.bytes == test::as_written_to_disk(test::as_read_from_disk(raw)),
                  "raw -> text -> raw gives back a raw file without \"=\"");
    fuzz::require(text_again.bytes == text.bytes,
                  "text -> raw -> text gives back what raw -> text made");
    return 0;
}
