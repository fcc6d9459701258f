#include <string>

#include <windows.h>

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

// Bytes that are no character in the program's code page name no file,
// rather than one whose name holds U+FFFD in their place.
TEST(PathFromBytesTest, GivesNoNameForBytesThatAreNoCharacter)
{
    if (GetACP() != CP_UTF8) {
        GTEST_SKIP() << "The program's code page is " << GetACP() << ", not UTF-8.";
    }
    EXPECT_EQ(path_from_bytes("w\xC3\xA9.txt").wstring(), L"w\u00E9.txt");
    for (const char* const bytes : {"w\xC3", "w\xFF.txt", "\xED\xA0\x80"}) {
        EXPECT_TRUE(path_from_bytes(bytes).empty()) << bytes;
    }
}

}  // namespace
