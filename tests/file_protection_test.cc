// What protects a file on Linux, and what the tool keeps of it when it
// replaces one: the access ACL, beside the permission bits; a group that
// the user cannot keep; and a folder the user may enter and write to but
// not list.  The test makes the files as root and runs the tool as root or
// as another user; it needs the acl package's getfacl and setfacl, and
// strace.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"
#include "tests/run_program_posix.h"

namespace {

// Groups that the unprivileged user of RunOptions is not in.
constexpr gid_t OLDER_TARGETS_GROUP = 50;
constexpr gid_t FOLDERS_GROUP = 100;

class FileProtectionTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        if (geteuid() != 0) {
            GTEST_SKIP() << "Only root can hand files to other users and run the tool as one.";
        }
        for (const char* tool : {"/usr/bin/getfacl", "/usr/bin/setfacl", "/usr/bin/strace"}) {
            ASSERT_TRUE(fs::exists(tool)) << tool << " is needed: tools/install-packages.sh test";
        }
    }

    // The access ACL of `name`, as getfacl lists it, with numeric ids.
    std::string acl_of(const std::string& name) const
    {
        const ProgramRun run =
            run_program("/usr/bin/getfacl", {"--omit-header", "--numeric", name}, files().string());
        EXPECT_EQ(run.errors, "");
        return run.output;
    }

    // Runs setfacl with `arguments` in the files' folder; false if the file
    // system keeps no ACLs.
    bool set_acl(const std::vector<std::string>& arguments) const
    {
        const ProgramRun run = run_program("/usr/bin/setfacl", arguments, files().string());
        return run.exited && run.exit_status == 0;
    }

    // An older target of root's, in group OLDER_TARGETS_GROUP, with mode 0640.
    void write_older_target() const
    {
        write_file("weapon.txt", "old text");
        ASSERT_EQ(chown(file("weapon.txt").c_str(), 0, OLDER_TARGETS_GROUP), 0);
        ASSERT_EQ(chmod(file("weapon.txt").c_str(), 0640), 0);
    }

    // Where a test's trace goes: beside the files, where the user that the
    // tool runs as may write.
    fs::path trace() const
    {
        const fs::path traces = files().parent_path() / "traces";
        fs::create_directories(traces);
        EXPECT_EQ(chown(traces.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
        return traces / "trace";
    }
};

struct ModeAndGroup {
    mode_t mode = 0;
    gid_t group = 0;
};

ModeAndGroup mode_and_group_of(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return {status.st_mode & 07777, status.st_gid};
}

struct AclCase {
    std::string name;
    std::vector<std::string> on_the_older_target;  // setfacl's arguments; empty for none
    std::vector<std::string> on_the_folder;        // likewise, for the folder's default ACL
};

void PrintTo(const AclCase& acl_case, std::ostream* out)
{
    *out << acl_case.name;
}

class AclTest : public FileProtectionTest, public ::testing::WithParamInterface<AclCase> {};

// An older target's access ACL is the new file's: no named user or group
// loses or gains a permission, and the owning group gains none, as it
// would if the mask were read as its permission bits.  Nor does the new
// file keep one that the folder's default ACL gave it.
TEST_P(AclTest, OlderTargetsAclIsCarriedOver)
{
    const AclCase& acl_case = GetParam();
    write_file("weapon", RAW_WEAPON);
    write_older_target();
    std::vector<std::string> on_the_target = acl_case.on_the_older_target;
    on_the_target.emplace_back("weapon.txt");
    std::vector<std::string> on_the_folder = acl_case.on_the_folder;
    on_the_folder.emplace_back(".");
    const bool acls_kept = (acl_case.on_the_older_target.empty() || set_acl(on_the_target)) &&
                           (acl_case.on_the_folder.empty() || set_acl(on_the_folder));
    if (!acls_kept) {
        GTEST_SKIP() << "The file system of " << files() << " keeps no ACLs.";
    }
    const std::string acl_before = acl_of("weapon.txt");
    const ModeAndGroup before = mode_and_group_of(file("weapon.txt"));

    EXPECT_EQ(run_built_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
    EXPECT_EQ(acl_of("weapon.txt"), acl_before);
    const ModeAndGroup after = mode_and_group_of(file("weapon.txt"));
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.group, before.group);
}

INSTANTIATE_TEST_SUITE_P(
    Acls, AclTest,
    ::testing::Values(AclCase{"named_user_and_a_mask_wider_than_the_group",
                              {"-m", "user:daemon:rw-,group::r--,mask::rw-"},
                              {}},
                      AclCase{
                          "none_where_the_folder_gives_one", {}, {"-d", "-m", "user:daemon:rw-"}}),
    [](const ::testing::TestParamInfo<AclCase>& described) { return described.param.name; });

// An ACL that cannot be given to the new file (here the system refuses it,
// as a file system without ACLs would) refuses the target before anything
// is written: the older target stays as it was, ACL and all.
TEST_F(FileProtectionTest, AclThatCannotBeCarriedOverRefusesTheTarget)
{
    write_file("weapon", RAW_WEAPON);
    write_older_target();
    if (!set_acl({"-m", "user:daemon:rw-", "weapon.txt"})) {
        GTEST_SKIP() << "The file system of " << files() << " keeps no ACLs.";
    }
    const std::string acl_before = acl_of("weapon.txt");
    const ProgramRun run =
        run_traced({"-f", "-qq", "-o", trace().string(), "-e", "trace=fsetxattr,setxattr", "-e",
                    "inject=fsetxattr,setxattr:error=EOPNOTSUPP"},
                   TOOL_PATH, {"weapon"}, files().string());
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, BANNER + echo("weapon", "weapon.txt") +
                              not_deleted(FailureCause::TargetProtectionNotKept, "weapon.txt",
                                          std::strerror(EOPNOTSUPP)));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
    EXPECT_EQ(read_file("weapon.txt"), "old text");
    EXPECT_EQ(acl_of("weapon.txt"), acl_before);
}

// In a folder that hands its own group to every new file (set-group-ID), a
// user who is not in an older target's group cannot keep that group: the
// folder's group must not get what the older group had, neither through
// the permission bits nor through an ACL, whose named entries stay.
TEST_F(FileProtectionTest, GroupThatCannotBeKeptGetsNoPermissions)
{
    for (const bool with_acl : {false, true}) {
        SCOPED_TRACE(with_acl ? "with an ACL" : "without an ACL");
        for (const std::string& name : names_in_files()) {
            fs::remove(file(name));
        }
        ASSERT_EQ(chown(files().c_str(), UNPRIVILEGED_ID, FOLDERS_GROUP), 0);
        ASSERT_EQ(chmod(files().c_str(), 02775), 0);
        write_file("weapon", RAW_WEAPON);
        write_older_target();
        ASSERT_EQ(chown(file("weapon.txt").c_str(), UNPRIVILEGED_ID, OLDER_TARGETS_GROUP), 0);
        if (with_acl && !set_acl({"-m", "user:daemon:r--", "weapon.txt"})) {
            GTEST_SKIP() << "The file system of " << files() << " keeps no ACLs.";
        }

        RunOptions options;
        options.unprivileged = true;
        EXPECT_EQ(run_built_tool({"weapon"}, options), BANNER + echo("weapon", "weapon.txt"));
        EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
        EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
        const ModeAndGroup after = mode_and_group_of(file("weapon.txt"));
        EXPECT_EQ(after.group, FOLDERS_GROUP);
        if (with_acl) {
            EXPECT_EQ(acl_of("weapon.txt"),
                      "user::rw-\nuser:1:r--\ngroup::---\nmask::r--\nother::---\n\n");
        } else {
            EXPECT_EQ(after.mode, 0600U);
        }
    }
}

// A folder that the user may write to and enter but not list (0300) cannot
// be opened for reading, nor flushed by itself: the tool works through it
// as a path, and once the new file has its name there, flushes the whole
// file system the folder lies on, the most that such a folder allows.
TEST_F(FileProtectionTest, FolderThatCannotBeListedConvertsDurably)
{
    write_file("weapon", RAW_WEAPON);
    ASSERT_EQ(chown(files().c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
    ASSERT_EQ(chmod(files().c_str(), 0300), 0);
    RunOptions options;
    options.unprivileged = true;
    const fs::path trace_file = trace();
    const ProgramRun run = run_traced(
        {"-qq", "-o", trace_file.string(), "-e", "trace=linkat,renameat,renameat2,syncfs"},
        tool(options), {"weapon"}, files().string(), options);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, BANNER + echo("weapon", "weapon.txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon.txt"});
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);

    // The new file linked or renamed into place, then at once a flush of
    // the file system.
    std::vector<std::string> calls;
    std::ifstream lines(trace_file);
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line);
    }
    const auto into_place = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.find("\"weapon.txt\"") != std::string::npos;
    });
    ASSERT_LT(into_place + 1, calls.end()) << "nothing put in place, and a call after it";
    static const std::regex FLUSH_OF_THE_FILE_SYSTEM(R"(^syncfs\(\d+\)\s+= 0$)");
    EXPECT_TRUE(std::regex_match(*(into_place + 1), FLUSH_OF_THE_FILE_SYSTEM)) << *(into_place + 1);
}

}  // namespace
