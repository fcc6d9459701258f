// The console the tool and the checker write to and pause in.
#ifndef WEAPON_APP_CONSOLE_H
#define WEAPON_APP_CONSOLE_H

#include <cstdio>
#include <string_view>

// Gets the console ready for the run: where it shows output in a code page
// of its own, file names in any script are shown as they are, and the
// console is put back as it was however the program ends.
void prepare_console();

// Writes bytes to standard output and flushes them, so that they are seen
// at once.
void write_output(std::string_view bytes);

// Standard input, made to pass its bytes as they are: on Windows it would
// otherwise drop each CR before a line feed and end at a 0x1A.
std::FILE* standard_input_as_bytes();

// Asks the user to press a key and waits for one key press.  Standard output
// is flushed first, so every message is visible during the wait.
void pause_console();

// True when the program's console window is its own and closes as the
// program ends, as when files are dropped onto its icon in Explorer; false
// in a terminal, a script or a pipe, and on platforms where a program is
// never started that way.
bool console_is_own();

#endif
