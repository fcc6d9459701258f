// What the Windows file layer makes of the errors the system gives: which
// it waits out, what it tells the user, and in the system's own words.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include <windows.h>

#include "app/files.h"
#include "app/files_windows.h"
#include "app/names.h"

bool retry_while_held(const std::function<bool()>& attempt, bool denied_too)
{
    constexpr DWORD PATIENCE_MS = 1000;
    DWORD waited_ms = 0;
    DWORD pause_ms = 10;
    while (!attempt()) {
        const DWORD error = GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                          (denied_too && error == ERROR_ACCESS_DENIED);
        if (!held || waited_ms >= PATIENCE_MS) {
            // The pauses between the attempts leave the attempt's own error.
            SetLastError(error);
            return false;
        }
        pause_ms = std::min(pause_ms, PATIENCE_MS - waited_ms);
        Sleep(pause_ms);
        waited_ms += pause_ms;
        pause_ms *= 2;
    }
    return true;
}

Failure why_not_opened(const std::wstring& name, DWORD error, bool as_target)
{
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool is_folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool is_read_only =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (error == NOT_ON_DISK) {
        return {as_target ? FailureCause::TargetNotAFile : FailureCause::SourceNotAFile, 0};
    }
    if (error == ERROR_ACCESS_DENIED && is_folder) {
        return {as_target ? FailureCause::TargetNotAFile : FailureCause::SourceIsAFolder, 0};
    }
    if (!as_target) {
        // A name Windows cannot hold, such as a pattern that matched
        // nothing, names no file either.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_INVALID_NAME
                   ? Failure{FailureCause::SourceMissing, 0}
                   : Failure{FailureCause::SourceNotOpened, error};
    }
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return {FailureCause::TargetHeld, 0};
    }
    if (error == ERROR_ACCESS_DENIED) {
        return {FailureCause::TargetReadOnly, is_read_only ? 0 : error};
    }
    return {FailureCause::NoNewFile, error};
}

namespace file_layer {

std::uint32_t last_error()
{
    return GetLastError();
}

std::string system_text(std::uint32_t error)
{
    wchar_t* text = nullptr;
    // The system allocates the text, whose address it writes where the
    // buffer's would be.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text),  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        0, nullptr);
    if (length == 0) {
        return "error " + std::to_string(error);
    }
    std::wstring wide(text, length);
    LocalFree(text);
    // The system's text ends in a full stop and a line break.
    wide.erase(std::min(wide.size(), wide.find_last_not_of(L" .\r\n") + 1));
    return bytes_from_wide(wide);
}

}  // namespace file_layer
