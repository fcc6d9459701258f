// A power cut at any moment of a run.  What a file system keeps of the
// tool's work depends on what the tool made durable, and in what order.
// A real run is traced with strace, and its calls become, for each object
// it touches (each file, and the folder), a stream of operations: a write,
// a change of mode, owner or attribute of a file; a link, a rename or a
// deletion in the folder.  After each call, every state that a file system
// may keep is built: of each object any prefix of its operations that
// holds all of them up to its last completed flush (fsync or fdatasync of
// that very object).  No other order between two objects is assumed.  In
// every state the source or the complete target must stand under its name,
// no partial file under a real name, an older target as long as the source
// stands, and no file the tool made with wider permissions, or another
// owner, than it ends with; and once the source's deletion has begun, the
// complete target must be in its place in every state.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"
#include "tests/run_program_posix.h"

namespace {

// One call of a traced run as strace wrote it with -yy: each descriptor
// followed by the path it leads to, in angle brackets.
struct TracedCall {
    std::string name;
    std::vector<std::string> arguments;
    std::string result;
    std::string text;  // the whole call, for the report
};

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Splits "PID name(argument, ...) = result"; nothing for strace's own lines,
// such as a process's exit.
std::optional<TracedCall> parse_call(const std::string& line)
{
    const std::size_t start = line.find_first_not_of("0123456789 ");
    const std::size_t open = line.find('(', start);
    if (start == std::string::npos || open == std::string::npos ||
        std::isalpha(static_cast<unsigned char>(line[start])) == 0) {
        return std::nullopt;
    }
    TracedCall call;
    call.text = line.substr(start);
    call.name = line.substr(start, open - start);
    int depth = 0;
    bool quoted = false;
    std::string argument;
    std::size_t at = open + 1;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (quoted) {
            argument += c;
            if (c == '\\' && at + 1 < line.size()) {
                argument += line[++at];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (depth == 0 && (c == ',' || c == ')')) {
            call.arguments.push_back(trimmed(argument));
            argument.clear();
            if (c == ')') {
                break;
            }
            continue;
        }
        quoted = c == '"';
        depth += static_cast<int>(c == '(' || c == '[' || c == '{' || c == '<') -
                 static_cast<int>(c == ')' || c == ']' || c == '}' || c == '>');
        argument += c;
    }
    const std::size_t equals = line.find('=', at);
    if (equals == std::string::npos) {
        return std::nullopt;
    }
    call.result = trimmed(line.substr(equals + 1));
    return call;
}

// The text of a quoted string argument; the names here are plain ASCII.
std::string unquoted(const std::string& argument)
{
    std::string text;
    for (std::size_t at = 1; at + 1 < argument.size(); ++at) {
        if (argument[at] == '\\') {
            ++at;
        }
        text += argument[at];
    }
    return text;
}

// A descriptor as -yy shows it, "5</path>" or "AT_FDCWD</path>", perhaps
// followed by "(deleted)".
struct Descriptor {
    int number = -1;
    std::string path;
};

Descriptor descriptor_in(const std::string& argument)
{
    const std::size_t open = argument.find('<');
    const std::size_t close = argument.rfind('>');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return {};
    }
    const std::string number = argument.substr(0, open);
    return {number == "AT_FDCWD" ? AT_FDCWD : std::atoi(number.c_str()),
            argument.substr(open + 1, close - open - 1)};
}

constexpr int FOLDER = -1;

enum class Act { Write, SetMode, SetOwner, SetAttribute, Flush, Link, Rename, Unlink };

// What one call did to one object: a file, by its number in the recording,
// or the folder.
struct Operation {
    Act act = Act::Flush;
    int object = FOLDER;
    std::string name;       // Link, Rename (from), Unlink
    std::string new_name;   // Rename
    int file = -1;          // Link: the file that the name leads to
    std::uint64_t end = 0;  // Write: where the bytes written end
    unsigned mode = 0;      // SetMode
    long long owner = -1;   // SetOwner; -1: unchanged
    long long group = -1;
    std::string call;  // as traced
};

// An operation `act` on `object`, the rest to be filled in.
Operation operation_on(Act act, int object = FOLDER)
{
    Operation made;
    made.act = act;
    made.object = object;
    return made;
}

// A file as a state holds it.
struct FileState {
    std::uint64_t size = 0;
    unsigned mode = 0;
    long long owner = 0;
    long long group = 0;
    int permission_changes = 0;  // how many changes of mode, owner or attribute it holds
};

struct RecordedFile {
    FileState first;             // before the run, or as the run created it
    bool made_by_run = false;    // else it was in the folder before the run
    int permission_changes = 0;  // how many the run makes to it in all
};

// The folder before a run, and what the run did to it, call by call.
struct Recording {
    std::map<std::string, int> names;  // before the run
    std::vector<RecordedFile> files;
    std::vector<Operation> operations;
    std::vector<std::string> not_understood;
    std::vector<int> writes_to_new_files;  // each one's place among all the run's writes, from 1
    bool failure_injected_into_new_file = false;
};

Recording folder_before_run(const fs::path& folder)
{
    Recording recording;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) != 0) {
            continue;
        }
        recording.names[entry.path().filename().string()] =
            static_cast<int>(recording.files.size());
        recording.files.push_back(
            {{static_cast<std::uint64_t>(status.st_size),
              static_cast<unsigned>(status.st_mode & 07777), status.st_uid, status.st_gid, 0},
             false,
             0});
    }
    return recording;
}

bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Calls that change nothing on disk.
const std::set<std::string> CALLS_THAT_ONLY_LOOK = {
    "read",      "pread64",    "readv",    "newfstatat", "fstat",      "statx",      "fcntl",
    "faccessat", "faccessat2", "access",   "readlink",   "readlinkat", "getdents64", "ioctl",
    "mmap",      "fgetxattr",  "getxattr", "lgetxattr",  "flistxattr", "listxattr",  "llistxattr",
    "fstatfs",   "statfs",     "execve",   "lseek"};

// What is known while a trace is read, call by call: the recording so
// far, the names in the folder, and what each open descriptor leads to.
struct TraceReader {
    Recording recording;
    std::string folder;
    unsigned file_creation_mask = 0;
    std::map<std::string, int> names;
    std::map<int, int> open_files;
    std::map<int, std::uint64_t> positions;
    std::set<int> open_folders;
    int writes = 0;
};

// The name in the folder that `path` leads to, if it leads into the folder.
std::optional<std::string> name_in_folder(const TraceReader& reader, const std::string& path)
{
    const std::string& folder = reader.folder;
    if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/' || path.find('/', folder.size() + 1) != std::string::npos) {
        return std::nullopt;
    }
    return path.substr(folder.size() + 1);
}

bool is_folder(const TraceReader& reader, const std::string& argument)
{
    const Descriptor descriptor = descriptor_in(argument);
    return descriptor.path == reader.folder &&
           (descriptor.number == AT_FDCWD || reader.open_folders.count(descriptor.number) > 0);
}

// The file that `descriptor` leads to, or -1.
int file_of(const TraceReader& reader, int descriptor)
{
    const auto found = reader.open_files.find(descriptor);
    return found == reader.open_files.end() ? -1 : found->second;
}

bool is_made_by_run(const TraceReader& reader, int file)
{
    return file >= 0 && reader.recording.files[static_cast<std::size_t>(file)].made_by_run;
}

void add(TraceReader& reader, Operation operation, const TracedCall& call)
{
    // Shown with the folder as a relative name, shorter to read.
    operation.call = call.text;
    for (std::size_t at = operation.call.find(reader.folder); at != std::string::npos;
         at = operation.call.find(reader.folder, at)) {
        operation.call.replace(at, reader.folder.size(), "files");
    }
    if (operation.act == Act::Link) {
        reader.names[operation.name] = operation.file;
    } else if (operation.act == Act::Rename) {
        reader.names[operation.new_name] = reader.names[operation.name];
        reader.names.erase(operation.name);
    } else if (operation.act == Act::Unlink) {
        reader.names.erase(operation.name);
    } else if (operation.act == Act::SetMode || operation.act == Act::SetOwner ||
               operation.act == Act::SetAttribute) {
        ++reader.recording.files[static_cast<std::size_t>(operation.object)].permission_changes;
    }
    reader.recording.operations.push_back(operation);
}

// A file the run creates with `mode`, less the umask, as its own.
int new_file(TraceReader& reader, const std::string& mode)
{
    const auto bits = static_cast<unsigned>(std::stoul(mode, nullptr, 8));
    reader.recording.files.push_back(
        {{0, bits & ~reader.file_creation_mask, geteuid(), getegid(), 0}, true, 0});
    return static_cast<int>(reader.recording.files.size()) - 1;
}

// Each read_* takes a successful call and tells whether it understood it.

bool read_open(TraceReader& reader, const TracedCall& call)
{
    const std::vector<std::string>& arguments = call.arguments;
    const Descriptor opened = descriptor_in(call.result);
    const std::optional<std::string> name = name_in_folder(reader, opened.path);
    const std::string flags = arguments.size() >= 3 ? arguments[2] : "";
    reader.positions[opened.number] = 0;
    if (opened.path == reader.folder) {
        reader.open_folders.insert(opened.number);
    } else if (holds(flags, "O_TMPFILE") && arguments.size() == 4) {
        reader.open_files[opened.number] = new_file(reader, arguments[3]);
    } else if (!name.has_value()) {
        return true;  // a file elsewhere, such as a library
    } else if (reader.names.count(*name) == 0 && holds(flags, "O_CREAT") && arguments.size() == 4) {
        Operation link = operation_on(Act::Link);
        link.name = *name;
        link.file = new_file(reader, arguments[3]);
        reader.open_files[opened.number] = link.file;
        add(reader, link, call);
    } else if (reader.names.count(*name) > 0 && !holds(flags, "O_TRUNC")) {
        reader.open_files[opened.number] = reader.names[*name];
    } else {
        return false;
    }
    return true;
}

bool read_write(TraceReader& reader, const TracedCall& call, int file)
{
    if (!is_made_by_run(reader, file)) {
        return false;
    }
    const std::uint64_t written = std::stoull(call.result);
    Operation write = operation_on(Act::Write, file);
    if (call.name == "write") {
        write.end = reader.positions[descriptor_in(call.arguments[0]).number] += written;
    } else {
        write.end = std::stoull(call.arguments.at(3)) + written;
    }
    reader.recording.writes_to_new_files.push_back(reader.writes);
    add(reader, write, call);
    return true;
}

bool read_link(TraceReader& reader, const TracedCall& call, int file)
{
    const std::vector<std::string>& arguments = call.arguments;
    if (arguments.size() != 5 || !is_folder(reader, arguments[2])) {
        return false;
    }
    const std::string from = unquoted(arguments[1]);
    const std::string proc_entry = "/proc/self/fd/";
    Operation link = operation_on(Act::Link);
    link.name = unquoted(arguments[3]);
    if (from.rfind(proc_entry, 0) == 0) {
        link.file = file_of(reader, std::atoi(from.c_str() + proc_entry.size()));
    } else if (holds(arguments[4], "AT_EMPTY_PATH")) {
        link.file = file;
    } else if (is_folder(reader, arguments[0]) && reader.names.count(from) > 0) {
        link.file = reader.names[from];
    }
    if (link.file < 0) {
        return false;
    }
    add(reader, link, call);
    return true;
}

bool read_rename(TraceReader& reader, const TracedCall& call)
{
    const std::vector<std::string>& arguments = call.arguments;
    if (arguments.size() < 4 || !is_folder(reader, arguments[0]) ||
        !is_folder(reader, arguments[2]) ||
        (arguments.size() == 5 && holds(arguments[4], "RENAME_EXCHANGE"))) {
        return false;
    }
    Operation rename = operation_on(Act::Rename);
    rename.name = unquoted(arguments[1]);
    rename.new_name = unquoted(arguments[3]);
    if (reader.names.count(rename.name) == 0) {
        return false;
    }
    add(reader, rename, call);
    return true;
}

bool read_unlink(TraceReader& reader, const TracedCall& call)
{
    const std::vector<std::string>& arguments = call.arguments;
    if (arguments.size() != 3 || !is_folder(reader, arguments[0]) || arguments[2] != "0") {
        return false;
    }
    Operation unlink = operation_on(Act::Unlink);
    unlink.name = unquoted(arguments[1]);
    add(reader, unlink, call);
    return true;
}

// A change of a new file's mode, owner or attributes (an ACL).
bool read_permission_change(TraceReader& reader, const TracedCall& call, int file)
{
    const std::vector<std::string>& arguments = call.arguments;
    Operation change = operation_on(Act::SetAttribute, file);
    if (call.name == "fchmod" && arguments.size() == 2) {
        change.act = Act::SetMode;
        change.mode = static_cast<unsigned>(std::stoul(arguments[1], nullptr, 8));
    } else if (call.name == "fchown" && arguments.size() == 3) {
        change.act = Act::SetOwner;
        change.owner = std::stoll(arguments[1]);
        change.group = std::stoll(arguments[2]);
    }
    add(reader, change, call);
    return true;
}

// Reads one call that succeeded; false if it touches the folder or its
// files in a way not modelled here.
bool read_call(TraceReader& reader, const TracedCall& call)
{
    const std::string& name = call.name;
    const std::string first = call.arguments.empty() ? "" : call.arguments[0];
    const int file = file_of(reader, descriptor_in(first).number);
    if (name == "openat") {
        return read_open(reader, call);
    }
    if ((name == "write" || name == "pwrite64") && file >= 0) {
        return read_write(reader, call, file);
    }
    if ((name == "fsync" || name == "fdatasync") && (file >= 0 || is_folder(reader, first))) {
        add(reader, operation_on(Act::Flush, file >= 0 ? file : FOLDER), call);
        return true;
    }
    if ((name == "fchmod" || name == "fchown" || name == "fsetxattr" || name == "fremovexattr") &&
        file >= 0) {
        return read_permission_change(reader, call, file);
    }
    if (name == "linkat") {
        return read_link(reader, call, file);
    }
    if (name == "renameat" || name == "renameat2") {
        return read_rename(reader, call);
    }
    if (name == "unlinkat") {
        return read_unlink(reader, call);
    }
    if (CALLS_THAT_ONLY_LOOK.count(name) > 0) {
        return name != "lseek" || !is_made_by_run(reader, file);
    }
    return file < 0 && !holds(call.text, "<" + reader.folder);
}

// Turns the trace of a run in `folder` into operations on the files and the
// folder that `before` holds from before the run.  A call that touches the
// folder in a way not modelled here is listed as not understood, so that a
// change to the tool cannot slip past the check unseen.
Recording read_trace(const fs::path& trace, const fs::path& folder, unsigned file_creation_mask,
                     const Recording& before)
{
    TraceReader reader{before, folder.string(), file_creation_mask, before.names, {}, {}, {}, 0};
    std::ifstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        const std::optional<TracedCall> call = parse_call(line);
        if (!call.has_value()) {
            continue;
        }
        const int file = file_of(
            reader, call->arguments.empty() ? -1 : descriptor_in(call->arguments[0]).number);
        if (call->name == "write") {
            ++reader.writes;
            reader.recording.failure_injected_into_new_file |=
                is_made_by_run(reader, file) && holds(call->result, "INJECTED");
        }
        if (call->name == "close") {
            const int descriptor = descriptor_in(call->arguments.at(0)).number;
            reader.open_files.erase(descriptor);
            reader.open_folders.erase(descriptor);
            reader.positions.erase(descriptor);
        } else if (call->result.rfind("-1", 0) != 0 && !read_call(reader, *call)) {
            reader.recording.not_understood.push_back(call->text);
        }
    }
    return reader.recording;
}

// What a run promises about its folder.
struct Promise {
    std::string source;
    std::string target;
    std::uint64_t target_size = 0;  // of the complete target
    unsigned mode = 0;              // the target's final permission bits
    long long owner = 0;            // and its final owner and group
    long long group = 0;
};

// A name that the tool gives a file for a moment: ".NAME.XXXXXX".
bool is_temporary(const std::string& name)
{
    static const std::regex TEMPORARY(R"re(^\..+\.[A-Za-z0-9]{6}$)re");
    return std::regex_match(name, TEMPORARY);
}

std::string octal(unsigned mode)
{
    std::ostringstream text;
    text << std::setfill('0') << std::setw(4) << std::oct << mode;
    return text.str();
}

// A folder and its files as a power cut may leave them.
struct State {
    std::map<std::string, int> names;
    std::vector<FileState> files;

    std::string key() const
    {
        std::string text;
        for (const auto& [name, file] : names) {
            const FileState& state = files[static_cast<std::size_t>(file)];
            text += name + ":" + std::to_string(file) + "," + std::to_string(state.size) + "," +
                    octal(state.mode) + "," + std::to_string(state.owner) + "," +
                    std::to_string(state.group) + "," + std::to_string(state.permission_changes) +
                    ";";
        }
        return text;
    }
};

// What `state` breaks of `promise`; `deletion_begun` once the run has begun
// to take the source's name away.
std::vector<std::string> broken_promises(const State& state, const Recording& recording,
                                         const Promise& promise, bool deletion_begun)
{
    std::vector<std::string> broken;
    const auto leads_to = [&](const std::string& name) {
        const auto found = state.names.find(name);
        return found == state.names.end() ? -1 : found->second;
    };
    const auto complete = [&](int file) {
        return file >= 0 && recording.files[static_cast<std::size_t>(file)].made_by_run &&
               state.files[static_cast<std::size_t>(file)].size == promise.target_size;
    };
    const int source = recording.names.at(promise.source);
    const auto older = recording.names.find(promise.target);
    const bool source_stands = leads_to(promise.source) == source;
    const bool target_stands = complete(leads_to(promise.target));
    if (!source_stands && !target_stands) {
        broken.push_back("neither " + promise.source + " nor the complete " + promise.target +
                         " stands");
    }
    if (older != recording.names.end() && source_stands && !target_stands &&
        leads_to(promise.target) != older->second) {
        broken.push_back("the older " + promise.target + " is gone while " + promise.source +
                         " stands");
    }
    if (deletion_begun && !target_stands) {
        broken.push_back("the deletion of " + promise.source + " has begun while " +
                         promise.target + " may not be complete in its place");
    }
    for (const auto& [name, file] : state.names) {
        const RecordedFile& recorded = recording.files[static_cast<std::size_t>(file)];
        const FileState& kept = state.files[static_cast<std::size_t>(file)];
        if (!recorded.made_by_run) {
            continue;
        }
        const std::string shown = is_temporary(name) ? "a temporary file" : name;
        if (!is_temporary(name) && !complete(file)) {
            broken.push_back("a partial file stands as " + name);
        }
        if ((kept.mode & ~promise.mode) != 0) {
            broken.push_back(shown + " has mode " + octal(kept.mode) + ", wider than its final " +
                             octal(promise.mode));
        }
        if (kept.size > 0 && (kept.owner != promise.owner || kept.group != promise.group ||
                              kept.permission_changes < recorded.permission_changes)) {
            broken.push_back(shown + " holds bytes before its final owner and permissions");
        }
    }
    return broken;
}

struct Verdict {
    std::size_t states = 0;
    // Each broken promise, with the call after which it first appears.
    std::map<std::string, std::string> broken;
};

// The operations of each object so far, the folder's first, and how many
// of each are durable: all those before its last completed flush.
struct Streams {
    std::vector<std::vector<const Operation*>> made;
    std::vector<std::size_t> durable;
};

void apply_to_folder(const Operation& operation, std::map<std::string, int>& names)
{
    if (operation.act == Act::Link) {
        names[operation.name] = operation.file;
    } else if (operation.act == Act::Rename) {
        names[operation.new_name] = names[operation.name];
        names.erase(operation.name);
    } else if (operation.act == Act::Unlink) {
        names.erase(operation.name);
    }
}

void apply_to_file(const Operation& operation, FileState& file)
{
    if (operation.act == Act::Write) {
        file.size = std::max(file.size, operation.end);
    } else if (operation.act == Act::SetMode) {
        file.mode = operation.mode;
    }
    file.owner = operation.owner >= 0 ? operation.owner : file.owner;
    file.group = operation.group >= 0 ? operation.group : file.group;
    file.permission_changes +=
        static_cast<int>(operation.act == Act::SetMode || operation.act == Act::SetOwner ||
                         operation.act == Act::SetAttribute);
}

// The state in which each object holds the first `kept` of its operations.
State state_keeping(const Recording& recording, const Streams& streams,
                    const std::vector<std::size_t>& kept)
{
    State state{recording.names, {}};
    for (const RecordedFile& file : recording.files) {
        state.files.push_back(file.first);
    }
    for (std::size_t object = 0; object < kept.size(); ++object) {
        for (std::size_t at = 0; at < kept[object]; ++at) {
            const Operation& operation = *streams.made[object][at];
            if (object == 0) {
                apply_to_folder(operation, state.names);
            } else {
                apply_to_file(operation, state.files[object - 1]);
            }
        }
    }
    return state;
}

// Turns `kept` to the next combination of prefixes, as an odometer turns;
// false once every one has been seen.
bool next_prefixes(std::vector<std::size_t>& kept, const Streams& streams)
{
    for (std::size_t object = 0; object < kept.size(); ++object) {
        if (kept[object] < streams.made[object].size()) {
            ++kept[object];
            return true;
        }
        kept[object] = streams.durable[object];
    }
    return false;
}

// Builds every state that a power cut after each call of `recording` may
// leave, and checks each against `promise`.
Verdict check_every_state(const Recording& recording, const Promise& promise)
{
    const std::size_t objects = recording.files.size() + 1;
    Streams streams{std::vector<std::vector<const Operation*>>(objects),
                    std::vector<std::size_t>(objects, 0)};
    std::set<std::string> seen;
    // Once the deletion has begun, a state seen before may break a promise.
    std::set<std::string> checked;
    Verdict verdict;
    bool deletion_begun = false;
    const auto check_after = [&](const std::string& call) {
        std::vector<std::size_t> kept = streams.durable;
        do {
            const State state = state_keeping(recording, streams, kept);
            seen.insert(state.key());
            if (!checked.insert(state.key() + (deletion_begun ? "after" : "before")).second) {
                continue;
            }
            for (const std::string& broken :
                 broken_promises(state, recording, promise, deletion_begun)) {
                verdict.broken.emplace(broken, call);
            }
        } while (next_prefixes(kept, streams));
    };
    check_after("the start");
    for (const Operation& operation : recording.operations) {
        const std::size_t object =
            operation.object == FOLDER ? 0 : static_cast<std::size_t>(operation.object) + 1;
        if (operation.act == Act::Flush) {
            streams.durable[object] = streams.made[object].size();
        } else {
            streams.made[object].push_back(&operation);
        }
        deletion_begun |= (operation.act == Act::Rename || operation.act == Act::Unlink) &&
                          operation.name == promise.source;
        check_after(operation.call);
    }
    verdict.states = seen.size();
    return verdict;
}

// A mistake the tool could make, planted in a recorded run by editing its
// operations, and the broken promise that must show it.  Planting it in the
// recording, rather than in a build of the tool, puts each mistake exactly
// where it belongs in an otherwise real run, and keeps the tool as it is.
struct Mistake {
    const char* name;
    const char* shown_by;
    bool needs_older_target;  // only then does the tool change a new file's owner and mode
    std::function<bool(std::vector<Operation>&, int new_file)> plant;
};

bool is_permission_change(const Operation& operation)
{
    return operation.act == Act::SetMode || operation.act == Act::SetOwner ||
           operation.act == Act::SetAttribute;
}

// Moves the operations that `chosen` picks to just after the last one that
// `after` picks; false if there is nothing to move.
bool move_after(std::vector<Operation>& operations,
                const std::function<bool(const Operation&)>& chosen,
                const std::function<bool(const Operation&)>& after)
{
    std::vector<Operation> moved;
    std::copy_if(operations.begin(), operations.end(), std::back_inserter(moved), chosen);
    operations.erase(std::remove_if(operations.begin(), operations.end(), chosen),
                     operations.end());
    const auto last = std::find_if(operations.rbegin(), operations.rend(), after);
    if (moved.empty() || last == operations.rend()) {
        return false;
    }
    operations.insert(last.base(), moved.begin(), moved.end());
    return true;
}

bool drop(std::vector<Operation>& operations, const std::function<bool(const Operation&)>& chosen)
{
    const auto first_dropped = std::remove_if(operations.begin(), operations.end(), chosen);
    const bool any = first_dropped != operations.end();
    operations.erase(first_dropped, operations.end());
    return any;
}

const Mistake MISTAKES[] = {
    {"the new file's owner and mode set after its flush", "before its final owner and permissions",
     true,
     [](std::vector<Operation>& operations, int new_file) {
         return move_after(
             operations,
             [&](const Operation& o) { return o.object == new_file && is_permission_change(o); },
             [&](const Operation& o) { return o.object == new_file && o.act == Act::Flush; });
     }},
    {"no flush of the new file", "a partial file stands", false,
     [](std::vector<Operation>& operations, int new_file) {
         return drop(operations, [&](const Operation& o) {
             return o.object == new_file && o.act == Act::Flush;
         });
     }},
    {"no flush of the folder", "has begun while", false,
     [](std::vector<Operation>& operations, int /*new_file*/) {
         return drop(operations,
                     [](const Operation& o) { return o.object == FOLDER && o.act == Act::Flush; });
     }},
    {"the source deleted before the folder's flush", "has begun while", false,
     [](std::vector<Operation>& operations, int /*new_file*/) {
         return move_after(
             operations,
             [](const Operation& o) { return o.object == FOLDER && o.act == Act::Flush; },
             [](const Operation& o) { return o.act == Act::Unlink; });
     }},
};

struct Scenario {
    std::string name;
    bool raw_source = true;  // else the text form is converted to the raw one
    bool older_target = false;
    bool unnamed_files = true;  // else the file system seems to lack O_TMPFILE
    bool fails_half_way = false;
};

void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

std::string describe(const Verdict& verdict)
{
    std::string text;
    for (const auto& [broken, call] : verdict.broken) {
        text.append("  ").append(broken).append(", after ").append(call).append("\n");
    }
    return text;
}

class PowerCutTest : public EndToEndTest, public ::testing::WithParamInterface<Scenario> {
protected:
    // Puts the scenario's files in place and gives the promise of its run.
    Promise prepare(const Scenario& scenario, const WeaponForms& weapon) const
    {
        Promise promise;
        promise.source = scenario.raw_source ? "weapon" : "weapon.txt";
        promise.target = scenario.raw_source ? "weapon.txt" : "weapon";
        write_file(promise.source, scenario.raw_source ? weapon.raw : weapon.text);
        fs::remove(file(promise.target));
        fs::permissions(file(promise.source), fs::perms(0644));
        promise.target_size = (scenario.raw_source ? weapon.text : weapon.raw).size();
        promise.mode = 0644;
        promise.owner = geteuid();
        promise.group = getegid();
        if (scenario.older_target) {
            // Private, and where the test may, another user's: the new file
            // takes both.
            write_file(promise.target, "WeaponData\r\nclip_size = 31");
            fs::permissions(file(promise.target), fs::perms(0600));
            if (geteuid() == 0 &&
                chown(file(promise.target).c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID) == 0) {
                promise.owner = UNPRIVILEGED_ID;
                promise.group = UNPRIVILEGED_ID;
            }
            promise.mode = 0600;
        }
        return promise;
    }

    // Runs the tool on `source` under strace, with `injection` (strace's
    // -e inject=...) if not empty, and records what it did.
    Recording traced_run(const Scenario& scenario, const std::string& source,
                         const std::string& injection, ProgramRun& run) const
    {
        const Recording before = folder_before_run(files());
        const fs::path trace = files().parent_path() / "trace";
        std::vector<std::string> strace_options = {"-f",           "-yy", "-o",
                                                   trace.string(), "-e",  "trace=%file,%desc"};
        if (!injection.empty()) {
            strace_options.insert(strace_options.end(), {"-e", injection});
        }
        RunOptions options;
        options.without_unnamed_files = !scenario.unnamed_files;
        options.file_creation_mask = FILE_CREATION_MASK;
        run = run_traced(strace_options, TOOL_PATH, {source}, files().string(), options);
        return read_trace(trace, files(), FILE_CREATION_MASK, before);
    }

    static constexpr unsigned FILE_CREATION_MASK = 022;
};

TEST_P(PowerCutTest, LeavesNothingLostOrExposed)
{
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "Under an emulator strace sees the emulator's calls, not the tool's; a "
                        "native build runs this test.";
    }
    ASSERT_TRUE(fs::exists("/usr/bin/strace"))
        << "strace is needed: tools/install-packages.sh test";
    const Scenario& scenario = GetParam();
    // A file of several writes, where a run fails half-way.
    const WeaponForms weapon = scenario.fails_half_way ? weapon_of_about(std::size_t{200} * 1024)
                                                       : WeaponForms{RAW_WEAPON, TEXT_WEAPON};
    Promise promise = prepare(scenario, weapon);
    ProgramRun run;
    std::string injection;
    if (scenario.fails_half_way) {
        // The second write of the new file fails, as on a full disk.
        const Recording whole = traced_run(scenario, promise.source, "", run);
        ASSERT_GE(whole.writes_to_new_files.size(), 2U);
        injection =
            "inject=write:error=ENOSPC:when=" + std::to_string(whole.writes_to_new_files[1]);
        promise = prepare(scenario, weapon);
    }
    Recording recording = traced_run(scenario, promise.source, injection, run);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(recording.not_understood, std::vector<std::string>{});

    if (scenario.fails_half_way) {
        EXPECT_TRUE(recording.failure_injected_into_new_file);
        EXPECT_EQ(run.output, BANNER + echo(promise.source, promise.target) +
                                  not_converted(FailureCause::WriteFailed, promise.target,
                                                std::strerror(ENOSPC)));
    } else {
        const std::string converted = scenario.raw_source ? TEXT_WEAPON : RAW_WEAPON_AFTER_TRIP;
        promise.target_size = converted.size();
        EXPECT_EQ(run.output, BANNER + echo(promise.source, promise.target));
        EXPECT_EQ(names_in_files(), std::set<std::string>{promise.target});
        EXPECT_EQ(read_file(promise.target), converted);
    }

    const Verdict verdict = check_every_state(recording, promise);
    std::cout << scenario.name << ": " << recording.operations.size() << " operations, "
              << verdict.states << " states a power cut may leave\n";
    EXPECT_TRUE(verdict.broken.empty()) << describe(verdict);
    if (scenario.fails_half_way) {
        return;
    }

    // The check must see each mistake in this very run.
    int new_file = -1;
    for (const Operation& operation : recording.operations) {
        new_file = operation.act == Act::Link ? operation.file : new_file;
    }
    for (const Mistake& mistake : MISTAKES) {
        SCOPED_TRACE(mistake.name);
        if (mistake.needs_older_target && !scenario.older_target) {
            continue;
        }
        Recording planted = recording;
        ASSERT_TRUE(mistake.plant(planted.operations, new_file));
        const Verdict seen = check_every_state(planted, promise);
        const bool shown = std::any_of(seen.broken.begin(), seen.broken.end(), [&](const auto& b) {
            return holds(b.first, mistake.shown_by);
        });
        EXPECT_TRUE(shown) << describe(seen);
        std::cout << "  planted " << mistake.name << ": " << seen.states << " states\n"
                  << describe(seen);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PowerCutTest,
    ::testing::Values(Scenario{"raw_to_text", true, false, true},
                      Scenario{"raw_to_text_over_older", true, true, true},
                      Scenario{"raw_to_text_named", true, false, false},
                      Scenario{"raw_to_text_named_over_older", true, true, false},
                      Scenario{"text_to_raw", false, false, true},
                      Scenario{"text_to_raw_over_older", false, true, true},
                      Scenario{"text_to_raw_named", false, false, false},
                      Scenario{"text_to_raw_named_over_older", false, true, false},
                      Scenario{"failing_half_way_over_older", true, true, true, true},
                      Scenario{"failing_half_way_named_over_older", true, true, false, true}),
    [](const ::testing::TestParamInfo<Scenario>& described) { return described.param.name; });

}  // namespace
