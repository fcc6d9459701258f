// How the bytes of a file, or a file's name, are shown in a line of
// output, so that no file can forge that output: a control character
// (C0, DEL, C1 whether a raw byte or UTF-8) could move the terminal's
// cursor, clear its screen or end the line, and a bidirectional control
// (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) could reorder
// what a person reads, as in the "Trojan Source" attack.  Both are shown
// escaped; every other byte is shown as it is.
#ifndef WEAPON_CONVERT_SHOWN_H
#define WEAPON_CONVERT_SHOWN_H

#include <cstddef>
#include <string>
#include <string_view>

// A file's name, as the tool and the checker print it: as it is, unless
// it holds a character named above (a line feed and a tab among them).
// Then it is put in double quotes, as git's core.quotePath and GNU ls put
// such names: inside them a backslash and a double quote are escaped with
// a backslash, a control byte in C's way (\t, \n, \033), and each byte of
// any other such character in octal (U+202E as \342\200\256).
std::string shown_name(std::string_view name);

// A file's name as a sentence names it: in double quotes always, and
// within them as shown_name shows it.
std::string quoted_name(std::string_view name);

// Text of a file's line, as the checker prints it between double quotes:
// a tab as <tab>, any other control byte (also a C1 byte that is no part of
// a UTF-8 character) as <0xNN>, a C1 or bidirectional control written in
// UTF-8 as <U+NNNN>, and a double quote as \".
std::string shown_excerpt(std::string_view text);

// The same, appended to `shown`.
void append_shown_excerpt(std::string& shown, std::string_view text);

// UTF-8, as the checker counts characters and shows them: the bytes of a
// character that begins with `lead`, 1 for a byte that begins none; and
// whether `byte` can follow the `taken` bytes so far of one, where the
// second byte's range rules out overlong forms, surrogates and code points
// past U+10FFFF.
std::size_t utf8_character_size(unsigned char lead);
bool continues_utf8_character(unsigned char lead, std::size_t taken, unsigned char byte);

// The size of the whole UTF-8 character that begins at `at` in `bytes`;
// 0 where the byte there begins none, or where the bytes after it break it
// off.
std::size_t whole_character_size(std::string_view bytes, std::size_t at);

#endif
