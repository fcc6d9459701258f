// The file layer on Windows.  The handle is the identity: each file is
// opened with the sharing the tool can live with, and renamed or deleted
// through its handle (SetFileInformationByHandle), so that a name changed
// by someone else in between cannot make the tool touch the wrong file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "app/files.h"
#include "app/files_shared.h"
#include "app/files_windows.h"
#include "app/names.h"
#include "app/unpredictable_number.h"
#include "convert/naming.h"

namespace {

// Opens a file that keeps its data on a disk: never a device such as NUL or
// CON, nor a pipe, which GetFileType tells from the open handle; a folder
// does not open as a file at all.
HANDLE open_file_on_disk(const std::wstring& name, DWORD access, DWORD sharing, DWORD disposition,
                         DWORD flags = FILE_ATTRIBUTE_NORMAL)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!retry_while_held([&] {
            file = CreateFileW(name.c_str(), access, sharing, nullptr, disposition, flags, nullptr);
            return file != INVALID_HANDLE_VALUE;
        })) {
        return INVALID_HANDLE_VALUE;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(NOT_ON_DISK);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// The wide name of `name` in `folder`, for the functions that take a path.
std::wstring name_in(const Folder& folder, const std::string& name)
{
    return path_from_bytes(folder.path + name).wstring();
}

// A stream over the open `file`, which it then owns; nullptr, with `file`
// closed, if there is none.
std::FILE* stream_from(HANDLE file, int flags, const char* mode)
{
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // The run-time library takes a handle as an integer.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), flags);
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, mode);
    if (stream == nullptr) {
        _close(descriptor);
    }
    return unbuffered(stream);
}

std::uint64_t joined(DWORD high, DWORD low)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

HANDLE handle_of(std::FILE* file)
{
    // The run-time library gives a file's handle as an integer.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

std::optional<BY_HANDLE_FILE_INFORMATION> information_of(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (file == INVALID_HANDLE_VALUE || GetFileInformationByHandle(file, &information) == 0) {
        return std::nullopt;
    }
    return information;
}

FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& information)
{
    return {information.dwVolumeSerialNumber,
            joined(information.nFileIndexHigh, information.nFileIndexLow)};
}

// Marks the open `file` to be deleted once its last handle is closed; the
// file must have been opened with DELETE access.
bool mark_for_deletion(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return retry_while_held(
        [&] {
            return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                              sizeof disposition) != 0;
        },
        true);
}

// Shows the open `file` in listings again, keeping its other attributes
// (such as the archive bit that backups go by) and its times.  The file
// must have been opened with write access.
bool unhide(HANDLE file)
{
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = information_of(file);
    if (!information.has_value()) {
        return false;
    }
    FILE_BASIC_INFO basic{};
    // No attribute at all reads as "leave them as they are".
    basic.FileAttributes = information->dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN};
    if (basic.FileAttributes == 0) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Gives the open `file` the path `wide`, replacing what has that name.  The
// file must have been opened with DELETE access.
bool rename_open_file(HANDLE file, const std::wstring& wide)
{
    const std::size_t name_bytes = wide.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    // The record ends in a name of any length, so it lives in bytes.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    auto* const rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    // Windows' own record, whose first member is a union.
    rename->ReplaceIfExists = TRUE;  // NOLINT(cppcoreguidelines-pro-type-union-access)
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::copy(wide.begin(), wide.end(), static_cast<wchar_t*>(rename->FileName));
    return retry_while_held(
        [&] {
            return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                              static_cast<DWORD>(buffer.size())) != 0;
        },
        true);
}

// What the file at `name` itself is, a symbolic link not followed where
// `flags` say so: opened for its attributes alone, which no other program's
// hold refuses.
std::optional<BY_HANDLE_FILE_INFORMATION> information_at(const std::wstring& name, DWORD flags)
{
    HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr);
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = information_of(file);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return information;
}

// The path of the open `file` from its volume's root, every link on the way
// resolved; empty if the file system cannot tell it.
std::wstring final_path_of(HANDLE file)
{
    const DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
    std::wstring path(size, L'\0');
    const DWORD length =
        size == 0 ? 0 : GetFinalPathNameByHandleW(file, path.data(), size, FILE_NAME_NORMALIZED);
    path.resize(length < size ? length : 0);
    return path;
}

// Whether the open `file` lies at `name` in `folder`, and not elsewhere, as
// a file opened through a symbolic link does: Wine opens a link as the
// file it leads to, even when asked for the link itself, and tells the two
// apart only this way.  A short 8.3 name counts as its long one.  Where the
// file system gives no final path, the folder's listing still tells a link
// from a file; nothing where it lists no such name.
std::optional<bool> opened_at(const Folder& folder, const std::string& name, HANDLE file)
{
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW(name_in(folder, name).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    FindClose(search);
    std::wstring expected = final_path_of(folder.handle);
    const std::wstring actual = final_path_of(file);
    if (expected.empty() || actual.empty()) {
        return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    }
    if (expected.back() != L'\\') {
        expected += L'\\';
    }
    expected += static_cast<const wchar_t*>(entry.cFileName);
    return CompareStringOrdinal(expected.data(), static_cast<int>(expected.size()), actual.data(),
                                static_cast<int>(actual.size()), TRUE) == CSTR_EQUAL;
}

// True if the name `name` of `folder` is the open `file` itself, and not a
// symbolic link that leads to it: deleting through the file's handle
// would delete the file the link leads to.  Where nothing tells where the
// file was opened (the folder cannot be listed), the answer is no: the
// source then stays, reported as not deleted, rather than have a file that
// a link leads to, in another folder, deleted in its stead.
bool is_the_file_itself(const Folder& folder, const std::string& name, HANDLE file)
{
    const std::optional<BY_HANDLE_FILE_INFORMATION> at_name =
        information_at(name_in(folder, name), FILE_FLAG_OPEN_REPARSE_POINT);
    const std::optional<BY_HANDLE_FILE_INFORMATION> opened = information_of(file);
    return at_name.has_value() && opened.has_value() &&
           identity_from(*at_name) == identity_from(*opened) &&
           opened_at(folder, name, file).value_or(false);
}

// Removes the symbolic link `name` of `folder` if it leads to the open
// `file`; the file itself stays as it is.
bool delete_link_to(const Folder& folder, const std::string& name, HANDLE file)
{
    const std::wstring wide = name_in(folder, name);
    // Held without sharing the right to delete, the link stays the one
    // checked until it is marked.
    HANDLE link =
        CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const std::optional<BY_HANDLE_FILE_INFORMATION> at_name = information_of(link);
    const std::optional<BY_HANDLE_FILE_INFORMATION> led_to = information_at(wide, 0);
    const std::optional<BY_HANDLE_FILE_INFORMATION> opened = information_of(file);
    const bool deleted = at_name.has_value() && led_to.has_value() && opened.has_value() &&
                         (at_name->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                         !(identity_from(*at_name) == identity_from(*opened)) &&
                         identity_from(*led_to) == identity_from(*opened) &&
                         mark_for_deletion(link);
    if (link != INVALID_HANDLE_VALUE) {
        CloseHandle(link);
    }
    return deleted;
}

// Deletes the closed file `name` of `folder` if that name still leads to
// the file `identity`; otherwise leaves everything as it is.
bool delete_if_same(const Folder& folder, const std::string& name, const FileIdentity& identity)
{
    HANDLE file =
        open_file_on_disk(name_in(folder, name), DELETE | FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = information_of(file);
    const bool deleted = information.has_value() && identity_from(*information) == identity &&
                         mark_for_deletion(file);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return deleted;
}

// A stream for reading over `file`, opened as `wide`, or nullptr with why
// in `failure`.
std::FILE* reading_stream(HANDLE file, const std::wstring& wide, Failure& failure)
{
    if (file == INVALID_HANDLE_VALUE) {
        failure = why_not_opened(wide, GetLastError(), false);
        return nullptr;
    }
    std::FILE* stream = stream_from(file, _O_RDONLY | _O_BINARY, "rb");
    if (stream == nullptr) {
        failed_for(FailureCause::SourceNotOpened, failure, GetLastError());
    }
    return stream;
}

}  // namespace

namespace file_layer {

std::optional<Folder> open_folder(const std::string& path, Failure& failure)
{
    // Held without sharing the right to delete, the folder cannot be
    // renamed, deleted or replaced until the tool is done in it.
    const std::wstring name = path.empty() ? L"." : path_from_bytes(path).wstring();
    HANDLE folder = INVALID_HANDLE_VALUE;
    if (!retry_while_held(
            [&] {
                folder = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
                return folder != INVALID_HANDLE_VALUE;
            },
            true)) {
        failure = why_not_opened(name, GetLastError(), false);
        return std::nullopt;
    }
    return Folder{path, folder};
}

bool close_folder(const Folder& folder)
{
    return CloseHandle(folder.handle) != 0;
}

// Others may read the source meanwhile, but no one may write, rename or
// delete it until the tool is done with it, so its name leads to it all
// along; the tool deletes it through this very handle.  A source the user
// may not delete is still converted, and the delete reports it.
std::FILE* open_source(const Folder& folder, const std::string& name, Failure& failure)
{
    const std::wstring wide = name_in(folder, name);
    HANDLE file = open_file_on_disk(wide, GENERIC_READ | DELETE, FILE_SHARE_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        file = open_file_on_disk(wide, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    }
    return reading_stream(file, wide, failure);
}

std::FILE* open_to_read(const Folder& folder, const std::string& name, Failure& failure)
{
    const std::wstring wide = name_in(folder, name);
    return reading_stream(
        open_file_on_disk(wide, GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING),
        wide, failure);
}

// The C run-time library's tmpfile() makes its file in the root of the
// current drive, where an ordinary user may not write.
std::FILE* open_scratch_file()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    std::wstring name(MAX_PATH + 1, L'\0');
    // The name is made unique by making the file under it.
    if (length == 0 || length > MAX_PATH ||
        GetTempFileNameW(folder.c_str(), L"wfc", 0, name.data()) == 0) {
        return nullptr;
    }
    HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(name.c_str());
        return nullptr;
    }
    return stream_from(file, _O_RDWR | _O_BINARY, "w+b");
}

std::optional<FileStamp> stamp_of(std::FILE* file)
{
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = information_of(handle_of(file));
    if (!information.has_value()) {
        return std::nullopt;
    }
    return FileStamp{joined(information->nFileSizeHigh, information->nFileSizeLow),
                     static_cast<std::int64_t>(joined(information->ftLastWriteTime.dwHighDateTime,
                                                      information->ftLastWriteTime.dwLowDateTime))};
}

// Windows has no permission bits to give a new file: it is created as an
// ordinary one.
// True when `name` is the very file open as `file`.
bool names_open_file(const std::wstring& name, std::FILE* file)
{
    HANDLE named =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = information_of(named);
    if (named != INVALID_HANDLE_VALUE) {
        CloseHandle(named);
    }
    const std::optional<BY_HANDLE_FILE_INFORMATION> opened = information_of(handle_of(file));
    return information.has_value() && opened.has_value() &&
           identity_from(*information) == identity_from(*opened);
}

NewFile create_new_file(const Folder& folder, const std::string& target_name, std::FILE* source,
                        Failure& failure)
{
    NewFile file;
    file.target_name = target_name;
    // A name Windows cannot hold would be found only at the rename, once
    // the whole file is written.
    if (path_from_bytes(target_name).wstring().size() > LONGEST_NAME) {
        failed_for(FailureCause::TargetNameTooLong, failure);
        return file;
    }
    // Renaming over a file must not get round what protects it, and must
    // not fail once the whole file is written: the file now at the target
    // name must be one the user could write and delete (not read-only), and
    // that no other program has open, even one that shares it in full,
    // since Windows replaces no open file.  A link there is replaced, not
    // followed.
    // A file mended in place is its own target (the checker's --fix): the
    // caller's own reading of it, shared in full, ends before the rename.
    const std::wstring wide_target = name_in(folder, target_name);
    const DWORD sharing = names_open_file(wide_target, source) ? FILE_SHARE_READ : 0;
    HANDLE existing = open_file_on_disk(wide_target, GENERIC_WRITE | DELETE, sharing, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (existing != INVALID_HANDLE_VALUE) {
        CloseHandle(existing);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        failure = why_not_opened(wide_target, GetLastError(), true);
        return file;
    }
    // No one else may write or delete the new file while the tool has it.
    // Hidden, as listings and wildcards hide it, until it is complete.
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS && created == INVALID_HANDLE_VALUE;
         ++attempt) {
        file.name = temporary_name(target_name, unpredictable_number());
        created = CreateFileW(name_in(folder, file.name).c_str(), GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    const std::optional<BY_HANDLE_FILE_INFORMATION> information = information_of(created);
    if (!information.has_value()) {
        failed_for(FailureCause::NoNewFile, failure, GetLastError());
        // A file this run made and cannot write goes again at once.
        if (created != INVALID_HANDLE_VALUE) {
            static_cast<void>(mark_for_deletion(created));
            CloseHandle(created);
        }
        return {};
    }
    file.identity = identity_from(*information);
    file.stream = stream_from(created, _O_WRONLY | _O_BINARY, "wb");
    if (file.stream == nullptr) {
        failed_for(FailureCause::NoNewFile, failure, GetLastError());
        static_cast<void>(delete_if_same(folder, file.name, file.identity));
        return {};
    }
    file.state = NewFile::State::Named;
    return file;
}

bool flush_to_disk(std::FILE* file, Failure& failure)
{
    return (std::fflush(file) == 0 && _commit(_fileno(file)) == 0) ||
           failed_for(FailureCause::WriteFailed, failure, GetLastError());
}

// No one could write, rename or delete the source while it was open, so its
// name still leads to it; only its stamp may tell of a change, made through
// a handle opened before the tool's.
bool source_unchanged(const Folder& /*folder*/, const std::string& /*name*/, std::FILE* source,
                      const FileStamp& when_opened, Failure& failure)
{
    return stamp_of(source) == when_opened || failed_for(FailureCause::SourceChanged, failure);
}

bool put_in_place(const Folder& folder, NewFile& file, Failure& failure)
{
    HANDLE handle = handle_of(file.stream);
    // The new file was hidden while it was written; in the target's place it
    // is an ordinary file.  It is shown just before the rename, so that a run
    // killed in between leaves a complete leftover that can be seen, never
    // the converted weapon file hidden under its own name.
    if (!unhide(handle)) {
        return failed_for(FailureCause::TargetNotReplaced, failure, GetLastError());
    }
    // The folder is held open, so that no one can rename or replace it: its
    // path still leads to it.
    if (!rename_open_file(handle, name_in(folder, file.target_name))) {
        return failed_for(FailureCause::TargetNotReplaced, failure, GetLastError());
    }
    file.state = NewFile::State::InPlace;
    file.name = file.target_name;
    // The new name is made durable with the file's own entry.
    return FlushFileBuffers(handle) != 0 ||
           failed_for(FailureCause::TargetNotDurable, failure, GetLastError());
}

bool delete_new_file(const Folder& folder, const NewFile& file)
{
    return file.state != NewFile::State::Named || delete_if_same(folder, file.name, file.identity);
}

bool delete_source(const Folder& folder, const std::string& name, std::FILE* source,
                   const FileStamp& when_opened, Failure& failure)
{
    HANDLE handle = handle_of(source);
    if (!(stamp_of(source) == when_opened)) {
        return failed_for(FailureCause::SourceNotDeleted, failure);
    }
    const bool deleted = is_the_file_itself(folder, name, handle)
                             ? mark_for_deletion(handle)
                             : delete_link_to(folder, name, handle);
    return deleted || failed_for(FailureCause::SourceNotDeleted, failure, GetLastError());
}

}  // namespace file_layer
