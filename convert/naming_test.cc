#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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

// Each source of a target has that target, and every name of the cases
// above is among the sources of its own target.
TEST(SourcesForTargetTest, AreEveryNameWithThatTarget)
{
    EXPECT_EQ(sources_for_target("a.txt"), (std::vector<std::string>{"a.txt.txt", "a"}));
    EXPECT_EQ(sources_for_target("a"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(sources_for_target("a.txt.txt"), std::vector<std::string>{"a.txt.txt.txt"});
    for (const NamingCase& named : NAMING_CASES) {
        const std::vector<std::string> sources = sources_for_target(named.target);
        EXPECT_NE(std::find(sources.begin(), sources.end(), named.source), sources.end())
            << named.source;
        for (const std::string& source : sources) {
            EXPECT_EQ(target_path_for(source).path, named.target) << source;
        }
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

TEST(TemporaryNameTest, IsTheNameBetweenDotsAndSixLettersOrDigits)
{
    EXPECT_EQ(temporary_name("weapon.txt", 0), ".weapon.txt.AAAAAA");
    // The base-62 digits of the number, lowest first.
    EXPECT_EQ(temporary_name("weapon", 61 + 62 * 26), ".weapon.9aAAAA");
    EXPECT_EQ(temporary_name("", 1), "..BAAAAA");
}

// The dots that begin a name are left out, so that the temporary name never
// begins with two dots; the rest of the name is kept as it is.
TEST(TemporaryNameTest, LeavesOutTheDotsThatBeginTheName)
{
    EXPECT_EQ(temporary_name(".hidden_gun.txt", 0), ".hidden_gun.txt.AAAAAA");
    EXPECT_EQ(temporary_name("...a.b", 0), ".a.b.AAAAAA");
    EXPECT_EQ(temporary_name("..", 0), "..AAAAAA");
    EXPECT_EQ(temporary_name("." + std::string(300, 'a'), 0),
              "." + std::string(LONGEST_NAME - 2 - LEFTOVER_MARK_LENGTH, 'a') + ".AAAAAA");
}

// A name too long for a folder entry keeps as much of its start as fits in
// 255 bytes, splitting no UTF-8 character; bytes that are not UTF-8 are cut
// where the room ends, never down to nothing.
TEST(TemporaryNameTest, LongNameIsCutToFitAndKeepsItsStart)
{
    constexpr std::size_t ROOM =
        LONGEST_NAME - 2 - LEFTOVER_MARK_LENGTH;  // less the two dots and the mark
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
        EXPECT_LE(name.size(), LONGEST_NAME);
        EXPECT_EQ(name, "." + each.kept + ".AAAAAA");
    }
}

// Whatever the name, the run that made the file, and every later one, knows
// it for a leftover.
TEST(TemporaryNameTest, IsKnownForALeftover)
{
    for (const std::string& name : {std::string(), std::string("weapon.txt"),
                                    std::string(".hidden"), std::string(300, 'a')}) {
        EXPECT_TRUE(is_leftover_name(temporary_name(name, 12345))) << name;
    }
}

}  // namespace
