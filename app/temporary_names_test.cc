#include "app/temporary_names.h"

#include <cstddef>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(TemporaryNameTest, IsTheNameBetweenDotsAndSixLettersOrDigits)
{
    EXPECT_EQ(temporary_name("weapon.txt", 0), ".weapon.txt.AAAAAA");
    // The base-62 digits of the number, lowest first.
    EXPECT_EQ(temporary_name("weapon", 61 + 62 * 26), ".weapon.9aAAAA");
    EXPECT_EQ(temporary_name("", 1), "..BAAAAA");
}

TEST(TemporaryNameTest, LongNameIsCutToFitAtAWholeCharacter)
{
    const std::string long_name(300, 'a');
    const std::string cut = temporary_name(long_name, 0);
    EXPECT_EQ(cut, "." + std::string(247, 'a') + ".AAAAAA");

    // "é" (two bytes) across the place of the cut goes whole.
    const std::string accented = std::string(246, 'a') + "\xC3\xA9" + "rest";
    EXPECT_EQ(temporary_name(accented, 0), "." + std::string(246, 'a') + ".AAAAAA");
}

TEST(TemporaryNameTest, EachCallGivesAnotherName)
{
    constexpr std::size_t CALLS = 1000;
    std::set<std::string> names;
    for (std::size_t call = 0; call < CALLS; ++call) {
        names.insert(temporary_name("weapon", unpredictable_number()));
    }
    EXPECT_EQ(names.size(), CALLS);
}

}  // namespace
