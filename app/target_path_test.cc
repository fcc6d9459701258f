#include <gtest/gtest.h>

#include "app/driver.h"
#include "app/platform.h"

namespace {

struct NamingCase {
    std::string source;
    std::string target;
    Direction direction;
};

const NamingCase NAMING_CASES[] = {
    {"weapon", "weapon.txt", Direction::RawToText},
    {"weapon.txt", "weapon", Direction::TextToRaw},
    {"dir/sub.d/weapon.txt", "dir/sub.d/weapon", Direction::TextToRaw},
    {"a.txt.txt", "a.txt", Direction::TextToRaw},
    {".txt", "", Direction::TextToRaw},
    {"weapon.TXT", "weapon.TXT.txt", Direction::RawToText},
    {"weapon.tXt", "weapon.tXt.txt", Direction::RawToText},
    {"txt", "txt.txt", Direction::RawToText},
    {"", ".txt", Direction::RawToText},
    {"weapon.txt ", "weapon.txt .txt", Direction::RawToText},
    {"w\xE9\xFF.txt", "w\xE9\xFF", Direction::TextToRaw},
};

TEST(TargetPathForTest, SuffixChoosesTheDirectionAndTheTarget)
{
    for (const NamingCase& naming : NAMING_CASES) {
        const TargetChoice choice = target_path_for(naming.source);
        EXPECT_EQ(choice.path, naming.target) << naming.source;
        EXPECT_EQ(choice.direction, naming.direction) << naming.source;
    }
}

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
