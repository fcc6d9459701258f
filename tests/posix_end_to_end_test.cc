// What only a POSIX system shows end to end: permission bits.
#include <sys/stat.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"

namespace {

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
        EXPECT_EQ(run_tool({source}, options), BANNER + echo(source, target));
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
