#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "convert/naming.h"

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

TEST(IsLeftoverNameTest, KnowsTheFormOfTheToolsOwnTemporaryFiles)
{
    const std::pair<std::string, bool> cases[] = {
        {".weapon.txt.AbC123", true},
        {".weapon.zzzzzz", true},
        {"..BAAAAA", true},
        {".w\xE9\xFF.000000", true},
        {"weapon.txt.AbC123", false},  // no leading dot
        {".weapon.AbC12", false},      // a mark of five
        {".weapon.AbC1234", false},    // the mark's dot is one place off
        {".weapon.AbC-23", false},     // not a letter or digit
        {".weapon.txt", false},
        {".AbC123", false},  // the dot that starts the name is not the mark's
        {"", false},
    };
    for (const auto& [name, leftover] : cases) {
        EXPECT_EQ(is_leftover_name(name), leftover) << name;
    }
}

}  // namespace
