#include "app/unpredictable_number.h"

#include <chrono>
#include <random>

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
