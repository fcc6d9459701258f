// What only a POSIX system shows end to end: symbolic links, devices and
// FIFOs, permission bits, and what a Linux system offers besides: another
// user, and a limit on the address space.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"

namespace {

// Here, not beside the hard link, because Windows lets only a privileged
// user create a symbolic link.
TEST_F(EndToEndTest, TargetSymlinkedToItsOwnSourceLosesNothing)
{
    write_file("weapon", RAW_WEAPON);
    fs::create_symlink("weapon", files() / "weapon.txt");
    EXPECT_EQ(run_built_tool({"weapon"}),
              BANNER + echo("weapon", "weapon.txt") +
                  not_deleted(FailureCause::TargetIsTheSource, "weapon.txt"));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
    EXPECT_TRUE(fs::is_symlink(files() / "weapon.txt"));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
}

struct NonRegularTarget {
    std::string name;
    std::string source;
    std::string target;
    bool is_fifo = false;          // else a device node, the null device's
    bool read_by_someone = false;  // for a FIFO: whether a reader waits at its other end
};

void PrintTo(const NonRegularTarget& target, std::ostream* out)
{
    *out << target.name;
}

// A FIFO or a device at the target name is no file to replace: it is
// refused before a byte is written, and the source stays.
class NonRegularTargetTest : public EndToEndTest,
                             public ::testing::WithParamInterface<NonRegularTarget> {};

TEST_P(NonRegularTargetTest, IsRefusedAndTheSourceStays)
{
    const NonRegularTarget& target = GetParam();
    const std::string source_bytes = target.source == "weapon" ? RAW_WEAPON : TEXT_WEAPON;
    write_file(target.source, source_bytes);
    const fs::path target_path = files() / target.target;
    if (target.is_fifo) {
        ASSERT_EQ(mkfifo(target_path.c_str(), 0644), 0);
    } else if (mknod(target_path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "This process may not make a device node.";
    }
    const int reader =
        target.read_by_someone ? open(target_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    RunOptions options;
    options.seconds_allowed = 10;
    EXPECT_EQ(run_built_tool({target.source}, options),
              BANNER + echo(target.source, target.target) +
                  not_deleted(FailureCause::TargetNotAFile, target.target));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{target.source, target.target}));
    EXPECT_EQ(read_file(target.source), source_bytes);
    EXPECT_EQ(fs::symlink_status(target_path).type(),
              target.is_fifo ? fs::file_type::fifo : fs::file_type::character);
    if (reader >= 0) {
        char byte = 0;
        EXPECT_LE(read(reader, &byte, 1), 0) << "the reader got some of the converted form";
        close(reader);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, NonRegularTargetTest,
    ::testing::Values(NonRegularTarget{"raw_to_a_device", "weapon", "weapon.txt"},
                      NonRegularTarget{"text_to_a_device", "weapon.txt", "weapon"},
                      NonRegularTarget{"to_a_fifo_with_no_reader", "weapon", "weapon.txt", true},
                      NonRegularTarget{"to_a_fifo_with_a_reader", "weapon.txt", "weapon", true,
                                       true}),
    [](const ::testing::TestParamInfo<NonRegularTarget>& described) {
        return described.param.name;
    });

// A link at the target name is replaced by the converted file, as mv and an
// editor's save replace it; the device it leads to is not written to.
TEST_F(EndToEndTest, LinkToADeviceAtTheTargetNameIsReplaced)
{
    for (const std::string device : {"/dev/null", "/dev/full"}) {
        SCOPED_TRACE(device);
        write_file("weapon.txt", TEXT_WEAPON);
        fs::create_symlink(device, files() / "weapon");
        EXPECT_EQ(run_built_tool({"weapon.txt"}), BANNER + echo("weapon.txt", "weapon"));
        EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
        EXPECT_EQ(fs::symlink_status(files() / "weapon").type(), fs::file_type::regular);
        EXPECT_EQ(read_file("weapon"), RAW_WEAPON_AFTER_TRIP);
        fs::remove(files() / "weapon");
    }
}

// A large one-line file that another program appends to all the while the
// tool converts it: the source must stay, or else the target must hold every
// byte the source had when it went.  Never a deleted source with a short
// target.
TEST_F(EndToEndTest, SourceThatGrowsDuringTheConversionIsNotLost)
{
    const std::string first_fields = "WeaponData\\notes\\";
    write_file("weapon", first_fields + std::string(std::size_t{16} << 20, 'x'));
    const int appender = open(file("weapon").c_str(), O_RDWR | O_APPEND);
    ASSERT_GE(appender, 0);
    std::atomic<bool> tool_ended{false};
    std::thread appending([&] {
        const std::string chunk(4096, 'y');
        while (!tool_ended && write(appender, chunk.data(), chunk.size()) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::string output = run_built_tool({"weapon"});
    tool_ended = true;
    appending.join();

    // Everything the source ever held, also once its name is gone.
    std::string source_bytes(static_cast<std::size_t>(lseek(appender, 0, SEEK_END)), '\0');
    ASSERT_EQ(pread(appender, source_bytes.data(), source_bytes.size(), 0),
              static_cast<ssize_t>(source_bytes.size()));
    close(appender);
    if (fs::exists(file("weapon"))) {
        EXPECT_EQ(output, BANNER + echo("weapon", "weapon.txt") +
                              not_converted(FailureCause::SourceChanged, "weapon"));
        EXPECT_EQ(names_in_files(), std::set<std::string>{"weapon"});
    } else {
        // Compared whole, not printed: the files are megabytes long.
        const std::string target = read_file("weapon.txt");
        EXPECT_EQ(target.size(), source_bytes.size() + 3) << "the source went, the target is short";
        EXPECT_TRUE(target == "WeaponData\r\nnotes = " + source_bytes.substr(first_fields.size()));
    }
}

// The folders below are the test's (root's), the tool runs as another user.
class AnotherUsersFolderTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        if (geteuid() != 0) {
            GTEST_SKIP() << "Only root can run the tool as another user.";
        }
    }
};

// In a shared folder (sticky, as /tmp is), a file of another user may not
// be deleted: the source, which that user owns, stays beside its target.
TEST_F(AnotherUsersFolderTest, SourceThatCannotBeDeletedKeepsBothFiles)
{
    write_file("weapon", RAW_WEAPON);
    fs::permissions(files(), fs::perms::all | fs::perms::sticky_bit);
    RunOptions options;
    options.unprivileged = true;
    EXPECT_EQ(run_built_tool({"weapon"}, options),
              BANNER + echo("weapon", "weapon.txt") +
                  not_deleted(FailureCause::SourceNotDeleted, "weapon", std::strerror(EPERM)));
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

// Renaming over a file must not get round what protects it: a target the
// user may not write to stays as it is, even where the user may make and
// rename files; so does one that no one may write to, even when root, who
// could, runs the tool; and another user's file in a folder where only a
// file's owner may delete it (sticky, as /tmp is), even when anyone may
// write to it.  And where the user may make no file, no target can be
// written at all.  Each is refused before anything is written.
TEST_F(AnotherUsersFolderTest, TargetTheUserMayNotWriteIsNotReplaced)
{
    struct Protection {
        std::string name;
        fs::perms folder;
        fs::perms target;
        std::string reason;
        bool unprivileged = true;
    };
    const std::string denied = std::strerror(EACCES);
    for (const Protection& protection :
         {Protection{"a read-only target", fs::perms::all,
                     fs::perms::all & ~fs::perms::others_write,
                     not_deleted(FailureCause::TargetReadOnly, "weapon.txt", denied)},
          Protection{"a target no one may write, with root's run", fs::perms::all,
                     fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                     not_deleted(FailureCause::TargetReadOnly, "weapon.txt"), false},
          Protection{"another user's target in a shared folder",
                     fs::perms::all | fs::perms::sticky_bit, fs::perms::all,
                     not_deleted(FailureCause::TargetInStickyFolder, "weapon.txt")},
          Protection{"a folder the user may not write to",
                     fs::perms::all & ~fs::perms::others_write, fs::perms::all,
                     not_deleted(FailureCause::NoNewFile, "weapon.txt", denied)}}) {
        SCOPED_TRACE(protection.name);
        write_file("weapon", RAW_WEAPON);
        write_file("weapon.txt", "old text");
        fs::permissions(files() / "weapon.txt", protection.target);
        fs::permissions(files(), protection.folder);
        RunOptions options;
        options.unprivileged = protection.unprivileged;
        EXPECT_EQ(run_built_tool({"weapon"}, options),
                  BANNER + echo("weapon", "weapon.txt") + protection.reason);
        EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
        EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
        EXPECT_EQ(read_file("weapon.txt"), "old text");
    }
}

// A target that already exists keeps its owner and group, where the user
// may give them (root may).
TEST_F(AnotherUsersFolderTest, ExistingTargetKeepsItsOwnerAndGroup)
{
    write_file("weapon", RAW_WEAPON);
    write_file("weapon.txt", "old text");
    ASSERT_EQ(chown(file("weapon.txt").c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
    EXPECT_EQ(run_built_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt"));
    struct stat status {};
    ASSERT_EQ(stat(file("weapon.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, UNPRIVILEGED_ID);
    EXPECT_EQ(status.st_gid, UNPRIVILEGED_ID);
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

// A user who may write a target but not give the new file its group
// leaves the file in a group of their own; that group gets none of what
// the older target's group got, as careful editors do.
TEST_F(AnotherUsersFolderTest, TargetWhoseGroupCannotBeGivenOpensNoMoreToTheUsersGroup)
{
    write_file("weapon", RAW_WEAPON);
    write_file("weapon.txt", "old text");
    fs::permissions(files(), fs::perms::all);
    // The group may read and write, everyone else only write.
    fs::permissions(file("weapon.txt"), fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_write);
    RunOptions options;
    options.unprivileged = true;
    EXPECT_EQ(run_built_tool({"weapon"}, options), BANNER + echo("weapon", "weapon.txt"));
    struct stat status {};
    ASSERT_EQ(stat(file("weapon.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, UNPRIVILEGED_ID);
    EXPECT_EQ(status.st_gid, UNPRIVILEGED_ID);
    EXPECT_EQ(status.st_mode & 0777, 0602U);
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

TEST_F(EndToEndTest, AHugeLineConvertsInLittleMemory)
{
    if (BUILT_WITH_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space for itself than the limit "
                        "this test sets, so the tool could not even start.";
    }
    // A sparse file of zeros without a line feed: one line four times the
    // address space the tool is given, which it must stream through.
    constexpr std::uintmax_t HUGE_LINE = std::uintmax_t{256} << 20;
    write_file("huge", "");
    fs::resize_file(files() / "huge", HUGE_LINE);
    RunOptions options;
    options.address_space_limit = std::size_t{64} << 20;
    EXPECT_EQ(run_built_tool({"huge"}, options), BANNER + echo("huge", "huge.txt"));
    EXPECT_EQ(names_in_files(), std::set<std::string>{"huge.txt"});
    EXPECT_EQ(fs::file_size(files() / "huge.txt"), HUGE_LINE);
}

struct PermissionCase {
    std::string name;
    mode_t source_mode;
    int file_creation_mask;
    mode_t existing_target_mode;  // 0: no target before the run
    mode_t expected_target_mode;
};

void PrintTo(const PermissionCase& permission_case, std::ostream* out)
{
    *out << permission_case.name;
}

mode_t mode_of(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A new target may be read by no one who could not read its source: it is
// created with the source's permission bits, less the umask, as cp does.
class TargetPermissionsTest : public EndToEndTest,
                              public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(TargetPermissionsTest, NewTargetTakesTheSourcesBitsInBothDirections)
{
    const PermissionCase& permissions = GetParam();
    const std::string forms[2][2] = {{"weapon", "weapon.txt"}, {"weapon.txt", "weapon"}};
    const std::string contents[2] = {"Rifle\\ammo\\12", "Rifle\r\nammo = 12"};
    for (int direction = 0; direction < 2; ++direction) {
        const std::string& source = forms[direction][0];
        const std::string& target = forms[direction][1];
        // A trace, made twice per test: its temporaries cost nothing worth saving.
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
        SCOPED_TRACE(source + " -> " + target);
        write_file(source, contents[direction]);
        fs::remove(file(target));
        if (permissions.existing_target_mode != 0) {
            write_file(target, "old");
            ASSERT_EQ(chmod(file(target).c_str(), permissions.existing_target_mode), 0);
        }
        ASSERT_EQ(chmod(file(source).c_str(), permissions.source_mode), 0);
        RunOptions options;
        options.file_creation_mask = permissions.file_creation_mask;
        EXPECT_EQ(run_built_tool({source}, options), BANNER + echo(source, target));
        EXPECT_EQ(names_in_files(), std::set<std::string>{target});
        EXPECT_EQ(read_file(target), contents[1 - direction]);
        EXPECT_EQ(mode_of(file(target)), permissions.expected_target_mode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TargetPermissionsTest,
    ::testing::Values(PermissionCase{"private_under_022", 0600, 022, 0, 0600},
                      PermissionCase{"group_readable_under_002", 0640, 002, 0, 0640},
                      PermissionCase{"group_writable_under_022", 0664, 022, 0, 0644},
                      PermissionCase{"executable_under_077", 0700, 077, 0, 0700},
                      PermissionCase{"set_user_id_dropped", 04755, 022, 0, 0755},
                      PermissionCase{"existing_target_keeps_its_mode", 0600, 022, 0644, 0644}),
    [](const ::testing::TestParamInfo<PermissionCase>& described) { return described.param.name; });

}  // namespace
