// The driver's file layer with faults in it, for the build of the tool that
// the injected-fault tests run.  Every call goes on to the real file layer,
// which that build compiles a second time in the namespace real_file_layer,
// except where the environment variable WEAPON_FAULTS plans a fault.  It
// holds a comma-separated list of these; each one strikes once, at the first
// call it applies to, and reports a cause as the real layer does, with the
// error a real disk gives (EIO):
//
//   open_folder                     opening the source's folder fails
//   open_source, create_new_file    the open fails, or making the new file does
//   read:N                          reading the first source fails after N bytes
//   write:N                         writing the first target fails after N bytes
//   flush_to_disk                   making the target durable fails
//   put_in_place                    putting the new file in the target's place fails
//   sync_folder                     the new file takes the target's place, but making
//                                   that durable fails
//   close_source, close_target      the close fails (the file is closed all the same)
//   delete_source, delete_target    the delete fails and the file stays (for the
//                                   target: the new file, after a failure)
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <stdio.h>  // NOLINT(modernize-deprecated-headers): fopencookie is GNU, not C++

// The real layer, which every call goes on to: app/files.h read under the
// name that the real layer's second build gives its namespace
// (tests/CMakeLists.txt).  A header is read only once, so the functions of
// file_layer below meet their declarations in the driver's calls, at the
// link.
#define file_layer real_file_layer
#include "app/files.h"
#undef file_layer

namespace {

// The error every planted fault reports, as a disk that fails does.
constexpr std::uint32_t PLANTED_ERROR = EIO;

// Notes `cause` in `failure`, with the planted error, and gives false.
bool planted(FailureCause cause, Failure& failure)
{
    failure = {cause, PLANTED_ERROR};
    return false;
}

struct Fault {
    std::string operation;
    std::size_t bytes = 0;  // for read and write: how many pass before the failure
};

std::vector<Fault> faults_from_environment()
{
    std::vector<Fault> faults;
    const char* plan = std::getenv("WEAPON_FAULTS");
    std::string_view rest = plan == nullptr ? "" : plan;
    while (!rest.empty()) {
        const std::string_view item = rest.substr(0, rest.find(','));
        rest.remove_prefix(std::min(rest.size(), item.size() + 1));
        const std::size_t colon = item.find(':');
        Fault fault{std::string(item.substr(0, colon))};
        if (colon != std::string_view::npos) {
            fault.bytes = std::stoul(std::string(item.substr(colon + 1)));
        }
        faults.push_back(fault);
    }
    return faults;
}

// Takes the planned fault for `operation` out of the plan, so that it
// strikes only once.
bool fault_strikes(std::string_view operation, std::size_t* bytes = nullptr)
{
    static std::vector<Fault> planned = faults_from_environment();
    const auto found = std::find_if(planned.begin(), planned.end(), [&](const Fault& fault) {
        return fault.operation == operation;
    });
    if (found == planned.end()) {
        return false;
    }
    if (bytes != nullptr) {
        *bytes = found->bytes;
    }
    planned.erase(found);
    return true;
}

// A real file behind a stream that lets a number of bytes through and then
// fails, the way a disk fails in the middle of a file.
struct FileWithLimit {
    std::FILE* file = nullptr;
    std::size_t bytes_left = 0;
};

ssize_t read_up_to_limit(void* cookie, char* buffer, std::size_t size)
{
    FileWithLimit& limited = *static_cast<FileWithLimit*>(cookie);
    if (limited.bytes_left == 0) {
        errno = EIO;
        return -1;
    }
    const std::size_t count =
        std::fread(buffer, 1, std::min(size, limited.bytes_left), limited.file);
    limited.bytes_left -= count;
    return std::ferror(limited.file) != 0 ? -1 : static_cast<ssize_t>(count);
}

// A write that cannot take all of its bytes is short, which marks the stream
// as failed.
ssize_t write_up_to_limit(void* cookie, const char* buffer, std::size_t size)
{
    FileWithLimit& limited = *static_cast<FileWithLimit*>(cookie);
    const std::size_t count =
        std::fwrite(buffer, 1, std::min(size, limited.bytes_left), limited.file);
    limited.bytes_left -= count;
    if (count < size) {
        errno = ENOSPC;
    }
    return count == 0 && size > 0 ? -1 : static_cast<ssize_t>(count);
}

int close_limited(void* cookie)
{
    return real_file_layer::close_file(static_cast<FileWithLimit*>(cookie)->file) ? 0 : EOF;
}

// What the layer has handed out for one of the two files in hand.
struct OpenedFile {
    std::FILE* stream = nullptr;
    FileWithLimit limited;  // the real file behind a stream with a limit
};
// The layer's functions have the real layer's signatures, which hold no
// state, so what one call opens the next finds here.
OpenedFile source;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
OpenedFile target;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Opens `file` through `real_open`; if `limit_fault` strikes, the stream
// fails after its number of bytes.
std::FILE* open_with_limit(OpenedFile& file, const std::function<std::FILE*()>& real_open,
                           const char* limit_fault, const char* mode)
{
    file = {real_open(), {}};
    std::size_t bytes = 0;
    if (file.stream != nullptr && fault_strikes(limit_fault, &bytes)) {
        file.limited = {file.stream, bytes};
        file.stream = fopencookie(&file.limited, mode,
                                  {read_up_to_limit, write_up_to_limit, nullptr, close_limited});
    }
    return file.stream;
}

// A stream with a limit has no descriptor of its own, to make durable, to
// rename, or to take the permission bits, the identity or the stamp from;
// the real file behind it has.
std::FILE* real_file(std::FILE* stream)
{
    for (const OpenedFile* file : {&source, &target}) {
        if (stream == file->stream && file->limited.file != nullptr) {
            return file->limited.file;
        }
    }
    return stream;
}

}  // namespace

namespace file_layer {

std::optional<Folder> open_folder(const std::string& path, Failure& failure)
{
    if (fault_strikes("open_folder")) {
        planted(FailureCause::SourceNotOpened, failure);
        return std::nullopt;
    }
    return real_file_layer::open_folder(path, failure);
}

bool close_folder(const Folder& folder)
{
    return real_file_layer::close_folder(folder);
}

std::FILE* open_source(const Folder& folder, const std::string& name, Failure& failure)
{
    if (fault_strikes("open_source")) {
        planted(FailureCause::SourceNotOpened, failure);
        return nullptr;
    }
    return open_with_limit(
        source, [&] { return real_file_layer::open_source(folder, name, failure); }, "read", "rb");
}

NewFile create_new_file(const Folder& folder, const std::string& name, std::FILE* source_file,
                        Failure& failure)
{
    if (fault_strikes("create_new_file")) {
        planted(FailureCause::NoNewFile, failure);
        return {};
    }
    NewFile file;
    file.stream = open_with_limit(
        target,
        [&] {
            file = real_file_layer::create_new_file(folder, name, real_file(source_file), failure);
            return file.stream;
        },
        "write", "wb");
    return file;
}

std::optional<FileStamp> stamp_of(std::FILE* file)
{
    return real_file_layer::stamp_of(real_file(file));
}

bool same_file(const std::string& first, const std::string& second)
{
    return real_file_layer::same_file(first, second);
}

bool exists(const std::string& path)
{
    return real_file_layer::exists(path);
}

bool flush_to_disk(std::FILE* file, Failure& failure)
{
    if (fault_strikes("flush_to_disk")) {
        return planted(FailureCause::WriteFailed, failure);
    }
    if (std::fflush(file) != 0) {
        failure = {FailureCause::WriteFailed, static_cast<std::uint32_t>(errno)};
        return false;
    }
    return real_file_layer::flush_to_disk(real_file(file), failure);
}

bool source_unchanged(const Folder& folder, const std::string& name, std::FILE* source_file,
                      const FileStamp& when_opened, Failure& failure)
{
    return real_file_layer::source_unchanged(folder, name, real_file(source_file), when_opened,
                                             failure);
}

bool put_in_place(const Folder& folder, NewFile& file, Failure& failure)
{
    if (fault_strikes("put_in_place")) {
        return planted(FailureCause::TargetNotReplaced, failure);
    }
    NewFile real = file;
    real.stream = real_file(file.stream);
    const bool placed = real_file_layer::put_in_place(folder, real, failure);
    file.state = real.state;
    file.name = real.name;
    if (placed && fault_strikes("sync_folder")) {
        return planted(FailureCause::TargetNotDurable, failure);
    }
    return placed;
}

bool close_file(std::FILE* file)
{
    const bool fails = (file == source.stream && fault_strikes("close_source")) ||
                       (file == target.stream && fault_strikes("close_target"));
    return real_file_layer::close_file(file) && !fails;
}

bool delete_new_file(const Folder& folder, const NewFile& file)
{
    if (fault_strikes("delete_target")) {
        return false;
    }
    return real_file_layer::delete_new_file(folder, file);
}

bool delete_source(const Folder& folder, const std::string& name, std::FILE* source_file,
                   const FileStamp& when_opened, Failure& failure)
{
    if (fault_strikes("delete_source")) {
        return planted(FailureCause::SourceNotDeleted, failure);
    }
    return real_file_layer::delete_source(folder, name, real_file(source_file), when_opened,
                                          failure);
}

std::uint32_t last_error()
{
    return real_file_layer::last_error();
}

std::string system_text(std::uint32_t error)
{
    return real_file_layer::system_text(error);
}

}  // namespace file_layer
