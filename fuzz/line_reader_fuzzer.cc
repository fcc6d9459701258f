// The line reader yields exactly the lines of the model, with their line
// ends and at_end(), and then ends, whatever the buffer size and however
// much of each piece its caller hands back.
#include <cstddef>
#include <cstdint>

#include "convert/model_checks.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input = fuzz::fuzz_input_from(data, size);
    fuzz::require_nothing_broken(
        test::check_line_reader(input.bytes, input.buffer_size, input.hand_back));
    return 0;
}
