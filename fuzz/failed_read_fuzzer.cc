// When a read fails, the line reader reports it, having yielded only what
// was there, and neither conversion finishes.  Where the failure lies
// beyond the file, everything must hold as if reads never failed.
#include <cstddef>
#include <cstdint>

#include "convert/model_checks.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input = fuzz::fuzz_input_from(data, size);
    fuzz::require_nothing_broken(
        test::check_line_reader(input.bytes, input.buffer_size, input.hand_back, input.fail_after));
    fuzz::require_nothing_broken(
        test::check_conversions(input.bytes, input.buffer_size, input.fail_after));
    return 0;
}
