// Names for the files the tool makes for a moment beside a weapon file: the
// other form while it is written, and a source set aside to be deleted.
#ifndef WEAPON_APP_TEMPORARY_NAMES_H
#define WEAPON_APP_TEMPORARY_NAMES_H

#include <cstdint>
#include <string>

// The leftover form ".NAME.XXXXXX" (convert/naming.h), with the mark's six
// letters or digits taken from `number`.  A name too long for a folder entry
// is cut to its first 247 bytes, less a UTF-8 character that would be split,
// so that the result fits in 255 bytes; a name that is not UTF-8 there is
// cut at the 247th byte, so it too keeps a start that tells whose it is.
std::string temporary_name(const std::string& name, std::uint64_t number);

// How many fresh temporary names are tried before giving up: a name is
// passed over only when some other program has a file of that very name.
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

// A number that no two calls, in this run or another, are likely to share,
// and that another program cannot guess ahead.
std::uint64_t unpredictable_number();

#endif
