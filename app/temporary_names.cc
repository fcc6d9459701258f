#include "app/temporary_names.h"

#include <chrono>
#include <cstddef>
#include <random>

#include "convert/naming.h"

namespace {

// The longest name most file systems take, in bytes (on Windows, in UTF-16
// units, of which a UTF-8 byte is never fewer).
constexpr std::size_t LONGEST_NAME = 255;

// A UTF-8 character is a leading byte and at most three that continue it.
constexpr std::size_t LONGEST_CONTINUATION = 3;

bool continues_a_character(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// How many bytes of `name` to keep in at most `room` bytes, more than one
// character takes: all of it if it fits, else as many as fit without
// splitting a UTF-8 character.  Bytes that are not UTF-8 there (a run of
// continuing bytes with no leading one) are cut where the room ends, so
// that the kept part never shrinks to nothing.
std::size_t bytes_to_keep(const std::string& name, std::size_t room)
{
    if (name.size() <= room) {
        return name.size();
    }
    for (std::size_t back = 0; back <= LONGEST_CONTINUATION; ++back) {
        if (!continues_a_character(name[room - back])) {
            return room - back;
        }
    }
    return room;
}

}  // namespace

std::string temporary_name(const std::string& name, std::uint64_t number)
{
    const std::size_t kept = bytes_to_keep(name, LONGEST_NAME - LEFTOVER_MARK_LENGTH - 2);
    std::string result = "." + name.substr(0, kept) + ".";
    constexpr std::uint64_t BASE = LEFTOVER_MARK_CHARACTERS.size();
    for (std::size_t place = 0; place < LEFTOVER_MARK_LENGTH; ++place) {
        result += LEFTOVER_MARK_CHARACTERS[number % BASE];
        number /= BASE;
    }
    return result;
}

std::uint64_t unpredictable_number()
{
    // The system's random source, stirred with the clock and a count, so
    // that even a source that repeats itself gives a new number each call.
    static std::uint64_t calls = 0;
    std::random_device device;
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::uint64_t mixed = (static_cast<std::uint64_t>(device()) << 32U) ^ device() ^ ticks ^
                          (++calls * 0x9E3779B97F4A7C15ULL);
    // The finishing steps of splitmix64: every bit of the input reaches
    // every bit of the result.
    mixed = (mixed ^ (mixed >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    mixed = (mixed ^ (mixed >> 27U)) * 0x94D049BB133111EBULL;
    return mixed ^ (mixed >> 31U);
}
