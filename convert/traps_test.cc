#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/model.h"
#include "convert/traps.h"

// Found by argument-dependent lookup, beside Trap.
bool operator==(const Trap& a, const Trap& b)
{
    return a.kind == b.kind && a.line == b.line && a.field == b.field;
}

std::ostream& operator<<(std::ostream& out, const Trap& trap)
{
    return out << "{kind " << static_cast<int>(trap.kind) << ", line " << trap.line << ", field "
               << trap.field << "}";
}

namespace {

using Kind = TrapKind;

struct TrapCase {
    Direction direction;
    std::string source;  // the bytes on disk
    std::vector<Trap> traps;
};

constexpr Direction RAW = Direction::RawToText;
constexpr Direction TEXT = Direction::TextToRaw;

const TrapCase TRAP_CASES[] = {
    // Clean files, as the tool writes them, with CR LF line ends.
    {RAW, "", {}},
    {RAW, "H\\K1\\V1\\K2\\\r\nV2 =\\= K3\\", {}},
    {RAW, "H\\K1\\= V1\\K2 \\V2 =\\K3 =", {}},
    {TEXT, "", {}},
    {TEXT, "H\r\nK1 = V1\r\nK2 = \r\n = ", {}},
    {TEXT, "\r\nK1 = V1\r\nK2 = V2 =", {}},
    // What the tool writes for a value that holds a line feed: the
    // backslash stands for it, and the fields after it stand one per line.
    {TEXT, "H\r\nK1 = A\\B\r\nK2\r\nV2", {{Kind::Backslash, 2, 2}}},

    {TEXT, "H\r\nclip_size=30\r\nK2 = V2", {{Kind::NoPairSeparator, 2, 1}}},
    {TEXT, "H\r\nK1 = V1\r\nK2", {{Kind::NoPairSeparator, 3, 3}}},
    {TEXT, "H\r\n\r\nK1 = V1", {{Kind::EmptyLine, 2, 1}}},
    {TEXT, "H\r\nsound_empty =\r\nK2 = V2", {{Kind::DanglingEquals, 2, 1}}},
    {TEXT, "H\r\nsound = = V", {{Kind::DanglingEquals, 2, 1}}},
    {TEXT, "H\r\nK1 = V1\r\nsound = fx\\fire.wav", {{Kind::Backslash, 3, 4}}},
    {TEXT, "H\r\nK1 = V1\r\n", {{Kind::FinalLineBreak, 3, 3}}},
    {TEXT, "H\r\nK1 = V1\n\n", {{Kind::EmptyLine, 3, 3}, {Kind::FinalLineBreak, 4, 4}}},
    {TEXT, "H = X\r\nK1 = V1", {{Kind::PairSeparatorInField, 1, 0}}},
    {TEXT, "H\r\nK1 = A = B\r\nK2 = V2", {{Kind::PairSeparatorInField, 2, 2}}},
    {TEXT, "H\r\nK1 = V1\x1A\r\nK2 = V2", {{Kind::AfterEndMarker, 2, 2}}},
    // After a line that holds a backslash the fields stand one per line, as
    // the tool writes them after a raw line feed.
    {TEXT,
     "H\r\nK1 = A\\B\r\nK2\r\n\r\nK3 = A = B\r\n",
     {{Kind::Backslash, 2, 2}, {Kind::PairSeparatorInField, 5, 6}, {Kind::FinalLineBreak, 6, 8}}},

    {RAW, "H\\K1\\A = B\\K2\\V2", {{Kind::PairSeparatorInField, 1, 2}}},
    {RAW, "H = X\\K1\\V1", {{Kind::PairSeparatorInField, 1, 0}}},
    {RAW, "H\r\nA\\B = C = D", {{Kind::PairSeparatorInField, 2, 1}}},
    {RAW, "H\\K1 =\\V1", {{Kind::KeyEndsWithEquals, 1, 1}}},
    {RAW, "H\\K1\\V1\\ =\\", {{Kind::KeyEndsWithEquals, 1, 3}}},
    {RAW, "H\\K1\\V1\nA\r\nB\n", {{Kind::BareLineFeed, 1, 2}, {Kind::BareLineFeed, 3, 2}}},
    {RAW, "H\\K1\\V1\r\n\\\x1A\r\nmore\\", {{Kind::AfterEndMarker, 2, 3}}},
};

TEST(TrapsTest, FindsEachTrapWithItsLineAndField)
{
    for (const TrapCase& trap_case : TRAP_CASES) {
        EXPECT_EQ(traps_in(trap_case.direction, trap_case.source), trap_case.traps)
            << (trap_case.direction == RAW ? "raw" : "text") << " source: " << trap_case.source;
    }
}

// The cases above, read as the other form too, hold the report to the
// model: it is empty exactly for the files that come back as they are meant.
TEST(TrapsTest, ReportIsEmptyExactlyWhenTheModelSaysTheFileComesBack)
{
    for (const TrapCase& trap_case : TRAP_CASES) {
        EXPECT_EQ(traps_in(RAW, trap_case.source).empty(), test::raw_comes_back(trap_case.source))
            << "raw source: " << trap_case.source;
        EXPECT_EQ(traps_in(TEXT, trap_case.source).empty(),
                  test::text_says_its_fields(trap_case.source))
            << "text source: " << trap_case.source;
    }
}

}  // namespace
