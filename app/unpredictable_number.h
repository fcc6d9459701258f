// The numbers behind the marks of the tool's temporary names.
#ifndef WEAPON_APP_UNPREDICTABLE_NUMBER_H
#define WEAPON_APP_UNPREDICTABLE_NUMBER_H

#include <cstdint>

// A number that no two calls, in this run or another, are likely to share,
// and that another program cannot guess ahead.
std::uint64_t unpredictable_number();

#endif
