/*
 * Checks that temporary names built from successive unpredictable numbers differ.
 */
#include "app/unpredictable_number.h"

#include <cstddef>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "convert/naming.h"

namespace {

TEST(TemporaryNameTest, EachCallGivesAnotherName)
{
    constexpr std::size_t CALLS = 1000;
    std::set<std::string> names;
    for (std::size_t call = 0; call < CALLS; ++call) {
        names.insert(temporary_name("weapon", unpredictable_number()));
    }
    // The set drops duplicates, so a single repeated name leaves fewer than CALLS.
    EXPECT_EQ(names.size(), CALLS);
}

}  // namespace
