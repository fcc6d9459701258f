// The changes that mend a file's findings, as a quick fix takes them one
// by one: where each lies, what it writes, and which findings it mends.
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/mends.h"

// Found by argument-dependent lookup, beside SourceEdit.
bool operator==(const SourceEdit& a, const SourceEdit& b)
{
    return a.line == b.line && a.begin == b.begin && a.end == b.end &&
           a.replacement == b.replacement && a.kinds == b.kinds;
}

std::ostream& operator<<(std::ostream& out, const SourceEdit& edit)
{
    out << "{line " << edit.line << ", [" << edit.begin << ", " << edit.end << ") \""
        << edit.replacement << "\", kinds";
    for (const TrapKind kind : edit.kinds) {
        out << ' ' << static_cast<int>(kind);
    }
    return out << '}';
}

namespace {

using Kind = TrapKind;

struct MendCase {
    std::string source;
    std::vector<SourceEdit> edits;
};

const MendCase MEND_CASES[] = {
    // The spaces of one line are one change, which mends each of them.
    {"WeaponData\r\n a  = b \r\nc = d",
     {{2,
       12,
       20,
       "a = b",
       {Kind::SpaceAtLineStart, Kind::SpaceAroundSeparator, Kind::SpaceAtLineEnd}}}},
    // Behind a byte order mark, the header is mended apart from it.
    {"\xEF\xBB\xBFWeaponData \r\nk=v",
     {{1, 0, 3, "", {Kind::ByteOrderMark}},
      {1, 3, 14, "WeaponData", {Kind::SpaceAtLineEnd}},
      {2, 16, 19, "k = v", {Kind::NoPairSeparator}}}},
    // An empty line goes with its own line break, a last line with the
    // one before it.
    {"WeaponData\r\n\r\nk = v\r\n# end",
     {{2, 12, 14, "", {Kind::EmptyLine}}, {4, 19, 26, "", {Kind::CommentLine}}}},
    // The final line break takes the empty lines before it along.
    {"WeaponData\nk = v\n\n\n",
     {{5, 16, 19, "", {Kind::EmptyLine, Kind::EmptyLine, Kind::FinalLineBreak}}}},
    // A line read more than one way is the modder's.
    {"WeaponData\r\nk = v = w \r\nk=v=w", {}},
};

TEST(Mends, ChangeWhatEachFindingAsks)
{
    for (const MendCase& mend_case : MEND_CASES) {
        EXPECT_EQ(mends_for(Direction::TextToRaw, mend_case.source), mend_case.edits)
            << mend_case.source;
    }
}

TEST(Mends, TellWhichLineEachMendedLineComesFrom)
{
    const MendedFile file =
        mended_file(Direction::TextToRaw, "\xEF\xBB\xBF WeaponData\r\n\r\n\tk=v\r\n\r\nx = y\r\n");
    EXPECT_EQ(file.text, "WeaponData\r\nk = v\r\nx = y");
    EXPECT_EQ(file.line_origins, (std::vector<std::size_t>{0, 2, 4}));
}

}  // namespace
