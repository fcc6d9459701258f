// What only a POSIX system shows end to end: symbolic links, permission
// bits, and what a Linux system offers besides: a device that is always
// full, another user, and a limit on the address space.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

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
    EXPECT_EQ(run_built_tool({"weapon"}), BANNER + echo("weapon", "weapon.txt") + NOT_DELETED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
    EXPECT_TRUE(fs::is_symlink(files() / "weapon.txt"));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
}

// The next three need a Linux system: a device that is always full, the
// permissions of a folder and another user, and a limit on the address
// space.

TEST_F(EndToEndTest, TargetThatCannotBeWrittenCompletelyKeepsTheSource)
{
    write_file("weapon", RAW_WEAPON);
    write_file("rifle", "Rifle\\ammo\\12");
    fs::create_symlink("/dev/full", files() / "weapon.txt");
    EXPECT_EQ(run_built_tool({"weapon", "rifle"}),
              BANNER + echo("weapon", "weapon.txt") + NOT_CONVERTED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "rifle"}));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
}

TEST_F(EndToEndTest, SourceThatCannotBeDeletedKeepsBothFiles)
{
    // Deleting needs write access to the folder, which the tool is denied
    // here; it may still replace the target, which it is allowed to write.
    write_file("weapon", RAW_WEAPON);
    write_file("weapon.txt", "old text");
    fs::permissions(files() / "weapon.txt", fs::perms::all);
    fs::permissions(files(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    RunOptions options;
    options.unprivileged = true;
    EXPECT_EQ(run_built_tool({"weapon"}, options),
              BANNER + echo("weapon", "weapon.txt") + NOT_DELETED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt"}));
    EXPECT_EQ(read_file("weapon"), RAW_WEAPON);
    EXPECT_EQ(read_file("weapon.txt"), TEXT_WEAPON);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool BUILT_WITH_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
constexpr bool BUILT_WITH_ADDRESS_SANITIZER = __has_feature(address_sanitizer);
#else
constexpr bool BUILT_WITH_ADDRESS_SANITIZER = false;
#endif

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
