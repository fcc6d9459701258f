// The text file the tool writes from a raw file without a warning holds no
// warning either: the checker knows the tool's own layout, whatever the
// fields hold.  The input is the raw file; the layout bytes mean nothing to
// the checks, which read the whole file at once.
#include <cstddef>
#include <cstdint>

#include "convert/model_checks.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::require_nothing_broken(test::check_own_text(fuzz::fuzz_input_from(data, size).bytes));
    return 0;
}
