// Feeds arbitrary bytes to the checks that weapon-file-check and the page
// report, read as either form, and checks on every input what must always
// hold:
//   - the exact traps among the findings are none exactly when the model
//     says the file comes back as it is meant;
//   - the findings are the same from the bytes read one at a time, in the
//     order of their lines, each at a place on the line it names, with the
//     excerpt of that one line and the column that the whole line gives,
//     whether cut in memory or read from a file;
//   - where every exact trap is a note, the file comes back from a trip
//     through the other form as it is meant, its line ends as CR LF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/model_checks.h"

namespace {

void require_nothing_broken(const std::string& broken)
{
    if (!broken.empty()) {
        std::fprintf(stderr, "Property broken: %s\n", broken.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    require_nothing_broken(test::check_findings(bytes));
    return 0;
}
