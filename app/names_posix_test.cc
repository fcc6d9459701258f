#include <string>

#include <gtest/gtest.h>

#include "app/names.h"

namespace {

// Names that Windows would shorten; here each opens the file it names.
const std::string NAMES_ENDING_IN_DOTS_OR_SPACES[] = {
    "weapon.txt.", "weapon.txt . ", "dir. /weapon.", "dir/weapon..", "...", "dir/. .",
};

TEST(NameAsOpenedTest, EveryNameOpensAsItIs)
{
    for (const std::string& name : NAMES_ENDING_IN_DOTS_OR_SPACES) {
        EXPECT_EQ(name_as_opened(name), name);
    }
}

}  // namespace
