#include <gtest/gtest.h>

#include "app/platform.h"

namespace {

struct OpenedNameCase {
    std::string argument;
    std::string opened_on_windows;  // elsewhere every name opens as it is
};

const OpenedNameCase OPENED_NAME_CASES[] = {
    {"weapon.txt", "weapon.txt"},
    {"weapon.txt.", "weapon.txt"},
    {"weapon.txt . ", "weapon.txt"},
    {"dir. \\weapon.", "dir. \\weapon"},
    {"dir/weapon..", "dir/weapon"},
    {"C:weapon.txt ", "C:weapon.txt"},
    // A name of dots and spaces alone leads to a folder: it stays as it is,
    // to be refused when it opens no file.
    {"...", "..."},
    {"dir\\. .", "dir\\. ."},
    {"dir\\", "dir\\"},
    // Windows takes such a path as it is written.
    {"\\\\?\\C:\\weapon.txt.", "\\\\?\\C:\\weapon.txt."},
};

TEST(NameAsOpenedTest, DropsWhatWindowsDropsAtTheEndOfAName)
{
    for (const OpenedNameCase& name : OPENED_NAME_CASES) {
#ifdef _WIN32
        EXPECT_EQ(name_as_opened(name.argument), name.opened_on_windows) << name.argument;
#else
        EXPECT_EQ(name_as_opened(name.argument), name.argument);
#endif
    }
}

}  // namespace
