// The pieces of the Windows file layer that files_windows.cc shares with
// the file beside it: waiting out another program's hold, and why a file
// did not open.
#ifndef WEAPON_APP_FILES_WINDOWS_H
#define WEAPON_APP_FILES_WINDOWS_H

#include <functional>
#include <string>

#include <windows.h>

#include "app/files.h"

// The error an open gives for a file that keeps no data on a disk: a device
// or a pipe, refused as the tool refuses a folder.
constexpr DWORD NOT_ON_DISK = ERROR_BAD_FILE_TYPE;

// An antivirus scan, an indexer or a backup may hold a file for a moment
// without sharing it; an open or a delete then fails with a sharing or lock
// violation.  Such an attempt is made again, after growing pauses, for
// about a second in all; any other failure is final at once.  Where
// `denied_too`, a refusal of access counts as a hold as well: a rename over
// a file, a mark for deletion, or an open of a folder fails so while
// another program has the file open even shared in full, as a scanner
// opens the older target the moment a new file appears beside it (git's
// mingw_rename and LLVM's rename_handle wait it out so).
bool retry_while_held(const std::function<bool()>& attempt, bool denied_too = false);

// Why the file at `name` did not open, for the source (`as_target` false)
// or an older target, from the error `error` of the open: what lies at the
// name tells a folder, or a read-only file, from other refusals.
Failure why_not_opened(const std::wstring& name, DWORD error, bool as_target);

#endif
