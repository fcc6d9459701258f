// Both conversions finish and write exactly what the model writes, whatever
// the buffer size.
#include <cstddef>
#include <cstdint>

#include "convert/model_checks.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input = fuzz::fuzz_input_from(data, size);
    fuzz::require_nothing_broken(test::check_conversions(input.bytes, input.buffer_size));
    return 0;
}
