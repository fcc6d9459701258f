// Feeds arbitrary bytes to the mends that weapon-file-check --fix makes,
// read as either form, and checks on every input what must always hold:
//   - the mends of a file stand in the order of their places, none
//     overlapping another;
//   - the mended file holds nothing more to mend, so that mending it again
//     gives it back unchanged;
//   - each of its lines comes from a line of the file, in their order;
//   - it holds none of the findings whose mend is never left undone: a
//     byte order mark, an empty or comment line among the pairs, a final
//     line break.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/mends.h"
#include "convert/naming.h"
#include "convert/traps.h"
#include "fuzz/fuzz_input.h"

namespace {

bool always_mended(TrapKind kind)
{
    const Mend mend = facts_of(kind).mend;
    return mend == Mend::DropLine || mend == Mend::DropFinalLineBreak ||
           mend == Mend::DropByteOrderMark;
}

void check_mends(Direction direction, std::string_view bytes)
{
    std::size_t last_end = 0;
    for (const SourceEdit& edit : mends_for(direction, bytes)) {
        fuzz::require(edit.begin >= last_end && edit.begin <= edit.end && edit.end <= bytes.size(),
                      "the mends stand in order, each within the file, none overlapping");
        fuzz::require(!edit.kinds.empty(), "each mend mends a finding");
        last_end = edit.end;
    }
    const MendedFile file = mended_file(direction, bytes);
    const std::string& once = file.text;
    fuzz::require(file.line_origins.size() ==
                      static_cast<std::size_t>(std::count(once.begin(), once.end(), '\n')) + 1,
                  "each line of the mended file comes from a line");
    for (std::size_t line = 1; line < file.line_origins.size(); ++line) {
        fuzz::require(file.line_origins[line - 1] < file.line_origins[line],
                      "the lines of the mended file come in the order of theirs");
    }
    fuzz::require(mends_for(direction, once).empty(), "the mended file holds nothing to mend");
    fuzz::require(mended(direction, once) == once, "mending a mended file changes nothing");
    for (const Trap& finding : findings_in(direction, once)) {
        fuzz::require(!always_mended(finding.kind), "the mended file holds no finding so mended");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_mends(Direction::TextToRaw, bytes);
    check_mends(Direction::RawToText, bytes);
    return 0;
}
