// Starting the program in this process's console, for tests that look at
// the console window itself.
#ifndef WEAPON_TESTS_RUN_PROGRAM_WINDOWS_H
#define WEAPON_TESTS_RUN_PROGRAM_WINDOWS_H

#include <windows.h>

#include <string>
#include <vector>

// Starts `program` with `arguments` in `directory`, with this process's
// console as its standard input, output and error, and returns at once.  False if it could not
// start; the caller closes both handles of a started one.  With
// CREATE_NEW_CONSOLE among `creation_flags` it gets a console window of its
// own instead, as a program that files are dropped on does.
bool start_in_console(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, PROCESS_INFORMATION& process,
                      DWORD creation_flags = 0);

#endif
