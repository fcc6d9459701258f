// The trap report of the file, read as either form, is empty exactly when
// the model says the file comes back as it is meant.  The report reads the
// whole file at once, so the layout bytes mean nothing to it.
#include <cstddef>
#include <cstdint>

#include "convert/model_checks.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::require_nothing_broken(test::check_traps(fuzz::fuzz_input_from(data, size).bytes));
    return 0;
}
