#include <string>

#include <gtest/gtest.h>

#include "app/names.h"

namespace {

struct OpenedNameCase {
    std::string argument;
    std::string opened;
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
        EXPECT_EQ(name_as_opened(name.argument), name.opened) << name.argument;
    }
}

}  // namespace
