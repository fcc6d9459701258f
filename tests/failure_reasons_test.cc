// Every cause that stops a run on Linux, made for real in a scratch folder:
// the line that says why, word for word, then the message that scripts look
// for, unchanged; and every file that was there before is still there, byte
// for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/naming.h"
#include "tests/end_to_end_fixture.h"
#include "tests/open_files_linux.h"
#include "tests/run_program.h"
#include "tests/run_program_posix.h"
#include "tests/traced_run_linux.h"

namespace {

// Describes one cause as data: how to set the folder up, what to pass to the tool, and the two
// closing lines expected of it. The parameterised test below writes a raw weapon file, lets the
// entry change the folder, records the regular files, runs the tool plainly or under strace, and
// compares the whole output. It then checks that the recorded files kept their bytes. A new cause
// therefore needs only a new table entry, unless it calls for a condition that the fields cannot
// express.
struct FailureReason {
    std::string name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the folder
    // reaches them as the argument.
    void (*prepare)(const fs::path& files);  // beside the raw file "weapon"
    // The first argument is the one whose echo and failure the test expects; later ones matter
    // only through their names.
    std::vector<std::string> arguments;
    // Ends with its own newline, because the test joins it directly to the message.
    std::string reason;   // the line that says why
    std::string message;  // NOT_DELETED or NOT_CONVERTED
    // Runs the tool as another user, for causes that root's privileges would override; skipped
    // unless the test itself runs as root.
    bool unprivileged = false;
    // Empty means a run without strace. Otherwise these follow the test's own options:
    // "inject=fsync:error=ENOSPC:when=1", for example, makes the first fsync fail with ENOSPC and
    // leaves later ones alone.
    std::vector<std::string> strace_options{};  // a system call made to fail
    bool written_meanwhile = false;             // another program has "weapon" open for writing
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without
// it, the struct would be printed as raw bytes.
void PrintTo(const FailureReason& failure, std::ostream* out)
{
    *out << failure.name;
}

void write(const fs::path& path, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before a caller changes its permissions.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes of every regular file in `folder`, by name.
std::map<std::string, std::string> regular_files_in(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // is_regular_file() follows links, hence the second test: the "memory" link would
        // otherwise lead to this process's own memory. Skipping FIFOs also matters, since opening
        // one to read waits for a writer.
        if (entry.is_regular_file() && !entry.is_symlink()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>()};
        }
    }
    return files;
}

// Starts with a space because the table puts a quoted name before it. It must stay above the
// table, whose initialisers read it: within a source file such objects are initialised in order of
// definition.
const std::string NAMED_LATER_REASON =
    " is named later in this run, or is a later file's target too: one conversion would replace "
    "the other, so nothing was written.\n";
const std::string NOT_REPLACED_KIND =
    "\"weapon.txt\" is a folder, a device, a FIFO or a socket, which the tool does not replace.\n";

// The entries are initialised by position, and omitted trailing fields keep their defaults. To set
// a late field, the earlier ones must be spelled out, as "source_being_written" does with false
// and {}.
const FailureReason FAILURE_REASONS[] = {
    {"missing",
     [](const fs::path&) {},
     {"missing"},
     "There is no file \"missing\".\n",
     NOT_DELETED},
    {"a_folder",
     [](const fs::path& files) { fs::create_directory(files / "folder"); },
     {"folder"},
     "\"folder\" is a folder, not a weapon file.\n",
     NOT_DELETED},
    {"a_fifo",
     [](const fs::path& files) { mkfifo((files / "fifo").c_str(), 0600); },
     {"fifo"},
     "\"fifo\" is a device, a FIFO or a socket, not a weapon file.\n",
     NOT_DELETED},
    {"not_readable",
     [](const fs::path& files) { fs::permissions(files / "weapon", fs::perms::owner_read); },
     {"weapon"},
     "\"weapon\" could not be opened (Permission denied).\n",
     NOT_DELETED,
     true},
    {"leftover_name",
     [](const fs::path& files) { write(files / ".weapon.txt.BgymUL", "H\\k\\v"); },
     {".weapon.txt.BgymUL"},
     "This is a temporary file that an interrupted run of the tool left behind, not a weapon "
     "file; it may be deleted.\n",
     NOT_DELETED},
    {"empty_target_name",
     [](const fs::path& files) { write(files / ".txt", "H\r\nk = v"); },
     {".txt"},
     "\".txt\" names no weapon file: without \".txt\" no name is left.\n",
     NOT_DELETED},
    {"target_a_folder",
     [](const fs::path& files) { fs::create_directory(files / "weapon.txt"); },
     {"weapon"},
     NOT_REPLACED_KIND,
     NOT_DELETED},
    {"target_a_fifo",
     [](const fs::path& files) { mkfifo((files / "weapon.txt").c_str(), 0600); },
     {"weapon"},
     NOT_REPLACED_KIND,
     NOT_DELETED},
    {"target_the_source_itself",
     [](const fs::path& files) { fs::create_hard_link(files / "weapon", files / "weapon.txt"); },
     {"weapon"},
     "\"weapon.txt\" is the file itself under another name, which converting it would lose.\n",
     NOT_DELETED},
    {"read_only_target",
     [](const fs::path& files) {
         write(files / "weapon.txt", "older");
         // Mode 0404, with no write bit for anyone. The same refusal is expected when the test
         // runs as root, whom the mode alone would not keep from writing.
         fs::permissions(files / "weapon.txt", fs::perms::owner_read | fs::perms::others_read);
     },
     {"weapon"},
     "\"weapon.txt\" is read-only, or you may not write to it, so the tool does not replace it.\n",
     NOT_DELETED},
    {"another_users_target_in_a_sticky_folder",
     [](const fs::path& files) {
         write(files / "weapon.txt", "older");
         // Mode 0777 rules out missing write permission as the cause, so that only the folder's
         // sticky bit and the file's owner are left to explain the refusal.
         fs::permissions(files / "weapon.txt", fs::perms::all);
         fs::permissions(files, fs::perms::all | fs::perms::sticky_bit);
     },
     {"weapon"},
     "\"weapon.txt\" belongs to another user, in a folder where only a file's owner may delete "
     "it, so the tool does not replace it.\n",
     NOT_DELETED,
     true},
    {"later_argument_names_the_target",
     [](const fs::path& files) { write(files / "weapon.txt", "H\r\nedited = 1"); },
     {"weapon", "weapon.txt"},
     "\"weapon.txt\"" + NAMED_LATER_REASON,
     NOT_DELETED},
    {"later_argument_names_the_source",
     [](const fs::path& files) { write(files / "weapon.txt", "H\r\nedited = 1"); },
     {"weapon.txt", "weapon"},
     "\"weapon\"" + NAMED_LATER_REASON,
     NOT_DELETED},
    {"later_argument_has_the_same_target",
     [](const fs::path& files) { write(files / "weapon.txt.txt", "H\r\nother = 2"); },
     {"weapon", "weapon.txt.txt"},
     "\"weapon.txt\"" + NAMED_LATER_REASON,
     NOT_DELETED},
    {"no_new_file_in_the_folder",
     [](const fs::path& files) {
         // 0777 without 0002 is 0775: other users can still enter the folder and read "weapon", so
         // the run gets as far as making the new file.
         fs::permissions(files, fs::perms::all & ~fs::perms::others_write);
     },
     {"weapon"},
     "No new file could be made in the folder of \"weapon.txt\" (Permission denied).\n",
     NOT_DELETED,
     true},
    {"read_fails",
     [](const fs::path& files) { fs::create_symlink("/proc/self/mem", files / "memory"); },
     {"memory"},
     "\"memory\" could not be read in full (Input/output error).\n",
     NOT_CONVERTED},
    {"disk_full",
     [](const fs::path&) {},
     {"weapon"},
     "\"weapon.txt\" could not be written in full, as when the disk is full (No space left on "
     "device).\n",
     NOT_CONVERTED,
     false,
     {"-e", "trace=fsync", "-e", "inject=fsync:error=ENOSPC:when=1"}},
    {"source_being_written",
     [](const fs::path&) {},
     {"weapon"},
     "\"weapon\" changed while it was converted, or another program is writing it, so it is left "
     "as it is.\n",
     NOT_CONVERTED,
     false,
     {},
     true},
    // The second sync is the folder's, once the new file is in its place.
    {"target_not_durable",
     [](const fs::path&) {},
     {"weapon"},
     "\"weapon.txt\" is in place but could not be made safe on disk: keep its source until it is "
     "(Input/output error).\n",
     NOT_CONVERTED,
     false,
     {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=2"}},
    {"source_cannot_be_deleted",
     [](const fs::path& files) { fs::permissions(files, fs::perms::all | fs::perms::sticky_bit); },
     {"weapon"},
     "\"weapon\" is converted but could not be deleted (Operation not permitted).\n",
     NOT_DELETED,
     true},
};

// WithParamInterface adds only GetParam(); TestWithParam would bring in a second ::testing::Test
// base beside the fixture's.
class FailureReasonTest : public EndToEndTest,
                          public ::testing::WithParamInterface<FailureReason> {};

TEST_P(FailureReasonTest, SaysWhyBeforeTheMessageAndKeepsEveryFile)
{
    const FailureReason& failure = GetParam();
    if (failure.unprivileged && geteuid() != 0) {
        GTEST_SKIP() << "Only root can run the tool as another user.";
    }
    // Linux refuses a read lease on a file that is open for writing, which is how an open writer
    // can be noticed; without leases this cause cannot be shown.
    if (failure.written_meanwhile && !grants_leases(files())) {
        GTEST_SKIP() << "The file system of " << files() << " grants no leases.";
    }
    write_file("weapon", RAW_WEAPON);
    // Mode 0775 whatever the umask, so another user can read the file. It has to come before
    // prepare, which narrows the mode to 0400 in "not_readable".
    fs::permissions(file("weapon"), fs::perms::all & ~fs::perms::others_write);
    failure.prepare(files());
    // Taken after prepare, so that older targets and other files it made are covered too.
    const std::map<std::string, std::string> before = regular_files_in(files());
    // Without O_TRUNC the contents stay as recorded, and O_CLOEXEC keeps the tool from inheriting
    // the descriptor. It stays open until the run is over; -1 stands for no writer.
    const int writer =
        failure.written_meanwhile ? open(file("weapon").c_str(), O_WRONLY | O_CLOEXEC) : -1;

    RunOptions options;
    options.unprivileged = failure.unprivileged;
    // Bounds a run that blocks, as a plain open of "fifo" for reading would, since no writer ever
    // comes.
    options.seconds_allowed = 10;
    std::string output;
    if (failure.strace_options.empty()) {
        output = run_built_tool(failure.arguments, options);
    } else {
        ASSERT_TRUE(fs::exists(STRACE)) << "strace is needed: tools/install-packages.sh test";
        // With -qq and a trace file, strace adds nothing of its own to standard error, which is
        // expected to be empty below. The trace lies beside the scratch folder, not in it.
        std::vector<std::string> strace_options{"-qq", "-o", (files().parent_path() / "trace")};
        strace_options.insert(strace_options.end(), failure.strace_options.begin(),
                              failure.strace_options.end());
        const ProgramRun run =
            run_traced(strace_options, TOOL_PATH, failure.arguments, files().string(), options);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.errors, "");
        output = run.output;
    }
    if (writer >= 0) {
        close(writer);
    }

    // Each run stops at its first file.
    const std::string& first = failure.arguments.front();
    // An exact match, so any further output fails the test. For {"weapon.txt", "weapon"} only
    // "weapon.txt" is echoed, with its target "weapon", and then come the reason and the message.
    EXPECT_EQ(output,
              BANNER + echo(first, target_path_for(first).path) + failure.reason + failure.message);
    // Not const, because operator[] inserts an empty string for a name that is gone, which then
    // differs from the recorded bytes. Only recorded names are compared, so a new file, such as
    // the target in "target_not_durable", is allowed.
    std::map<std::string, std::string> after = regular_files_in(files());
    for (const auto& [name, bytes] : before) {
        EXPECT_EQ(after[name], bytes) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, FailureReasonTest, ::testing::ValuesIn(FAILURE_REASONS),
                         [](const ::testing::TestParamInfo<FailureReason>& described) {
                             // Becomes the last part of the test's name, so each entry's name must
                             // be unique and hold only letters, digits and underscores.
                             return described.param.name;
                         });

}  // namespace
