// What every fuzz target of the line reader and the conversions shares: the
// layout that the first two bytes of an input choose, and how a target
// stops on a broken property.  One input means the same file and layout to
// every target, so they share their seeds, and a finding of one replays in
// the others.
#ifndef WEAPON_FUZZ_FUZZ_INPUT_H
#define WEAPON_FUZZ_FUZZ_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/convert.h"

namespace fuzz {

// The file, and the layout it is read with: the size of the buffers (mostly
// a few bytes, so that short inputs meet a refill at every place), how many
// bytes of a piece the line reader's caller hands back, and after how many
// bytes a read fails.
struct FuzzInput {
    std::string_view bytes;
    std::size_t buffer_size = 0;
    std::size_t hand_back = 0;
    std::size_t fail_after = 0;
};

// Fifteen layouts in sixteen give a buffer of a few bytes; the last, the
// tool's own.
inline std::size_t buffer_size_for(unsigned char layout)
{
    const std::size_t choice = layout & 0x0F;
    return choice == 0x0F ? IO_BUFFER_SIZE : LineSource::MIN_BUFFER_SIZE + choice;
}

// The low four bits of the first byte choose the buffer size, its high four
// bits the hand-back, and the second byte after what fraction (n/256) of
// the file a read fails.
inline FuzzInput fuzz_input_from(const std::uint8_t* data, std::size_t size)
{
    const unsigned char layout = size > 0 ? data[0] : 0;
    const unsigned char failure = size > 1 ? data[1] : 0;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    FuzzInput fuzz_input;
    fuzz_input.bytes = input.substr(std::min<std::size_t>(size, 2));
    fuzz_input.buffer_size = buffer_size_for(layout);
    fuzz_input.hand_back = (layout >> 4) % (LineSource::MAX_HAND_BACK + 1);
    fuzz_input.fail_after = failure * (fuzz_input.bytes.size() + 1) / 256;
    return fuzz_input;
}

inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", what);
        std::abort();
    }
}

// For the model's checks, which say what they found broken, or nothing.
inline void require_nothing_broken(const std::string& broken)
{
    require(broken.empty(), broken.c_str());
}

}  // namespace fuzz

#endif
