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

// A name too long for a folder entry keeps as much of its start as fits in
// 255 bytes, splitting no UTF-8 character; bytes that are not UTF-8 are cut
// where the room ends, never down to nothing.
TEST(TemporaryNameTest, LongNameIsCutToFitAndKeepsItsStart)
{
    constexpr std::size_t ROOM = 247;  // 255, less the two dots and the mark
    const std::string a(300, 'a');
    const std::string before_the_cut(ROOM - 1, 'a');
    const std::string continuing(300, '\x80');
    const struct {
        const char* what;
        std::string name;
        std::string kept;
    } cases[] = {
        {"ASCII", a, a.substr(0, ROOM)},
        {"a name that just fits", a.substr(0, ROOM), a.substr(0, ROOM)},
        {"a two-byte character across the cut", before_the_cut + "\xC3\xA9rest", before_the_cut},
        {"a four-byte character with only its last byte past the cut",
         a.substr(0, ROOM - 3) + "\xF0\x9F\x94\xABrest", a.substr(0, ROOM - 3)},
        {"nothing but continuing bytes", continuing, continuing.substr(0, ROOM)},
        {"continuing bytes after a character", "a\xC3" + continuing,
         "a\xC3" + continuing.substr(0, ROOM - 2)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const std::string name = temporary_name(each.name, 0);
        EXPECT_LE(name.size(), 255U);
        EXPECT_EQ(name, "." + each.kept + ".AAAAAA");
    }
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
