/*
 * Checks target_path_for against a table: a name ending in ".txt" loses it and goes from text to
 * raw, the others gain it.
 */
#include <gtest/gtest.h>

#include "app/driver.h"

namespace {

struct NamingCase {
    std::string source;
    std::string target;
    Direction direction;
};

// The suffix counts only in lower case and at the very end, and just one comes off: "a.txt.txt"
// gives "a.txt", while "weapon.txt " with its trailing space gains another.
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

}  // namespace
