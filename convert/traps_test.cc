#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"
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
    // Only a " = " after it, or fields that do not pair up, tell it from a
    // path written the Windows way: on the last line a path reads as the
    // tool writes a value of several lines.
    {TEXT, "H\r\nK1 = A\\B\r\nK2\r\nV2", {{Kind::LineBreakInValue, 2, 2}}},
    {TEXT, "H\r\nK1 = V1\r\nK2 = Two lines.\\Of prose", {{Kind::LineBreakInValue, 3, 4}}},
    {TEXT, "H\r\nK1 = V1\r\nsound = fx\\fire.wav", {{Kind::LineBreakInValue, 3, 4}}},
    {TEXT,
     "H\r\nprintname = Gun\r\ndesc = Line one\\Line two\r\nurl\r\nhttp://x/?a=b",
     {{Kind::LineBreakInValue, 3, 4}}},
    // A key alone before the line break, as the tool writes a raw file
    // whose first line ends in a key.
    {TEXT, "H\r\nK1 = V1\r\nK2\\A\r\nV2", {{Kind::LineBreakInValue, 3, 3}}},
    // " = = " is a value that begins with "= ", as the tool writes one.
    {TEXT, "H\r\nsound = = V", {{Kind::EqualsBeginsValue, 2, 1}}},

    {TEXT, "H\r\nclip_size=30\r\nK2 = V2", {{Kind::NoPairSeparator, 2, 1}}},
    {TEXT, "H\r\nK1 = V1\r\nK2", {{Kind::NoPairSeparator, 3, 3}}},
    // The format has no comments: such a line is a field.
    {TEXT,
     "H\r\n# ammo\r\n; clip\r\n// note\r\nK = V",
     {{Kind::CommentLine, 2, 1}, {Kind::CommentLine, 3, 2}, {Kind::CommentLine, 4, 3}}},
    {TEXT, "H\r\n\r\nK1 = V1", {{Kind::EmptyLine, 2, 1}}},
    {TEXT, "H\r\nsound_empty =\r\nK2 = V2", {{Kind::DanglingEquals, 2, 1}}},
    {TEXT, "H\r\nsound = = = V", {{Kind::PairSeparatorTwice, 2, 2}}},
    {TEXT, "H\r\nK1 = V1\r\n", {{Kind::FinalLineBreak, 3, 3}}},
    {TEXT, "H\r\nK1 = V1\n\n", {{Kind::EmptyLine, 3, 3}, {Kind::FinalLineBreak, 4, 4}}},
    // A line break at the end is a finding of its own, and leaves the
    // reading of the rest as it is.
    {TEXT,
     "H\r\nK1 = V1\r\nsound = fx\\fire.wav\r\n",
     {{Kind::LineBreakInValue, 3, 4}, {Kind::FinalLineBreak, 4, 5}}},
    {TEXT, "H = X\r\nK1 = V1", {{Kind::HeaderHoldsPairSeparator, 1, 0}}},
    {TEXT, "H\r\nK1 = A = B\r\nK2 = V2", {{Kind::PairSeparatorTwice, 2, 2}}},
    {TEXT, "H\r\nK1 =  = V1", {{Kind::PairSeparatorTwice, 2, 2}}},
    {TEXT, "H\r\nK1 = V1\x1A\r\nK2 = V2", {{Kind::AfterEndMarker, 2, 2}}},
    // After a line that holds a backslash the fields stand one per line, as
    // the tool writes them after a raw line feed, an empty one too ...
    {TEXT,
     "H\r\nK1 = A\\B\r\nK2\r\n\r\nK3\r\nV3\r\n",
     {{Kind::LineBreakInValue, 2, 2}, {Kind::FinalLineBreak, 7, 7}}},
    // ... unless a " = " follows the backslash, or the fields do not pair
    // up: then the file is key = value lines throughout, and every line
    // after the backslash is checked.
    {TEXT,
     "H\r\nsound = C:\\fire.wav\r\nclip_size 30\r\n",
     {{Kind::Backslash, 2, 2}, {Kind::NoPairSeparator, 3, 3}, {Kind::FinalLineBreak, 4, 4}}},
    {TEXT,
     "H\r\nviewmodel = models\\v.mdl\r\nclip_size=40\r\n\r\nsound_empty =\r\nK = A = B",
     {{Kind::Backslash, 2, 2},
      {Kind::NoPairSeparator, 3, 3},
      {Kind::EmptyLine, 4, 4},
      {Kind::DanglingEquals, 5, 5},
      {Kind::PairSeparatorTwice, 6, 7}}},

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

namespace {

struct MistakeCase {
    Direction direction;
    std::string source;
    std::vector<std::pair<TrapKind, std::size_t>> mistakes;  // each kind with its line
};

const MistakeCase MISTAKE_CASES[] = {
    // The space of " = " at the end of a line is an empty value's, which is
    // right, at its start an empty key's, which is a mistake of its own.
    {TEXT, "H\r\nK1 = V1\r\nK2 = \r\n = ", {{Kind::EmptyKey, 4}}},
    {TEXT, "\r\nK1 = V1", {{Kind::EmptyHeader, 1}}},
    // A key given twice, however far apart; an empty key too.
    {TEXT,
     "H\r\nclip = 8\r\ndamage = 2\r\nclip = 30\r\n = \r\n = x",
     {{Kind::DuplicateKey, 4}, {Kind::EmptyKey, 5}, {Kind::EmptyKey, 6}}},
    {TEXT, "", {}},
    // A no-break space at either end of a key, a value or the header.
    {TEXT,
     "\xC2\xA0H\r\nK1\xC2\xA0 = V\r\nK2 = \xC2\xA0V\r\nK3 = V\xC2\xA0\r\nK4 = V\xC2\xA0W",
     {{Kind::NoBreakSpace, 1},
      {Kind::NoBreakSpace, 2},
      {Kind::NoBreakSpace, 3},
      {Kind::NoBreakSpace, 4}}},
    // A CR without a line feed: a line end written twice, an old Mac file.
    {TEXT, "H\r\ndamage = 24\r\r\nK = V", {{Kind::LoneCarriageReturn, 2}}},
    {TEXT, "H\rK1 = V1\rK2 = V2\r", {{Kind::LoneCarriageReturn, 1}}},
    {RAW, "H\\K1\\V1\rK2\\V\r\n", {{Kind::LoneCarriageReturn, 1}, {Kind::KeyWithoutValue, 2}}},
    {TEXT, "\xEF\xBB\xBFH\r\nK1 = V1", {{Kind::ByteOrderMark, 1}}},
    {RAW, "\xEF\xBB\xBFH\\K1\\V1", {{Kind::ByteOrderMark, 1}}},
    {TEXT,
     "H\r\n damage = 30\r\n\tbucket = 2",
     {{Kind::SpaceAtLineStart, 2}, {Kind::SpaceAtLineStart, 3}}},
    {TEXT,
     "H\r\nbucket  =  2\r\nK = \tV\r\nK\t = V",
     {{Kind::SpaceAroundSeparator, 2},
      {Kind::SpaceAroundSeparator, 3},
      {Kind::SpaceAroundSeparator, 4}}},
    {TEXT,
     "H\r\ndamage = 30 \r\nK2 = V2\t",
     {{Kind::SpaceAtLineEnd, 2}, {Kind::SpaceAtLineEnd, 3}}},
    // Spaces after the separator's own are one mistake, not two.
    {TEXT, "H\r\nsound =  ", {{Kind::SpaceAroundSeparator, 2}}},
    {TEXT, " H \r\nK1 = V1", {{Kind::SpaceAtLineStart, 1}, {Kind::SpaceAtLineEnd, 1}}},
    {TEXT,
     "H\r\n damage  = 30 ",
     {{Kind::SpaceAtLineStart, 2}, {Kind::SpaceAroundSeparator, 2}, {Kind::SpaceAtLineEnd, 2}}},
    // Still key = value lines after a backslash, since a later line holds "=".
    {TEXT, "H\r\nK1 = a\\b\r\n K2 = V2", {{Kind::SpaceAtLineStart, 3}}},
    // The tool's own layout after a line break in a value holds single fields.
    {TEXT, "H\r\nK1 = A\\B\r\n K2 \r\nV2", {}},
    {TEXT, "WeaponData\\clip_size\\8", {{Kind::RawFormInTextName, 1}}},
    {TEXT, "WeaponData\r\nK1 = A\\B\\C", {}},
    {RAW, "WeaponData\r\nclip_size = 8", {{Kind::TextFormInRawName, 1}}},
    {RAW, "WeaponData\\sound\\a = b\r\nc = d", {}},
    // The fields of a raw file, as the text form's checks find them on the
    // lines of the text file the tool writes from it.
    {RAW, "H\\ K1 \\V1 ", {{Kind::SpaceAtFieldEdge, 1}, {Kind::SpaceAtFieldEdge, 1}}},
    {RAW,
     "\\K\\\xC2\xA0V\\K\\V\xC2\xA0\\\\V\\K2",
     {{Kind::EmptyHeaderOrKey, 1},
      {Kind::NoBreakSpace, 1},
      {Kind::DuplicateKey, 1},
      {Kind::NoBreakSpace, 1},
      {Kind::EmptyHeaderOrKey, 1},
      {Kind::KeyWithoutValue, 1}}},
    {RAW,
     "WeaponData\r\n\\K\\A\r\nB\\K2\\",
     {{Kind::HeaderHoldsLineBreak, 1}, {Kind::EmptyLastField, 3}}},
};

TEST(TrapsTest, FindsEachLikelyMistakeWithItsLine)
{
    for (const MistakeCase& mistake_case : MISTAKE_CASES) {
        std::vector<std::pair<TrapKind, std::size_t>> found;
        for (const Trap& mistake :
             likely_mistakes_in(mistake_case.direction, mistake_case.source)) {
            found.emplace_back(mistake.kind, mistake.line);
        }
        EXPECT_EQ(found, mistake_case.mistakes) << (mistake_case.direction == RAW ? "raw" : "text")
                                                << " source: " << mistake_case.source;
    }
}

// The likely mistakes say nothing about what comes back: each file above
// that the model says comes back has no exact trap, whatever mistakes it holds.
TEST(TrapsTest, LikelyMistakesAreNoTraps)
{
    const std::string spaced = "H \r\n damage  = 30 ";
    ASSERT_TRUE(test::text_says_its_fields(spaced));
    EXPECT_TRUE(traps_in(TEXT, spaced).empty());
    EXPECT_EQ(findings_in(TEXT, spaced).size(), 4U);
}

TEST(TrapsTest, FindingsComeInTheOrderOfTheirLines)
{
    const std::string source = "H\r\nK1 = a\\b\r\nK2=V2\r\n K3 = V3\r\n";
    std::vector<std::pair<TrapKind, std::size_t>> found;
    for (const Trap& finding : findings_in(TEXT, source)) {
        found.emplace_back(finding.kind, finding.line);
    }
    const std::vector<std::pair<TrapKind, std::size_t>> expected = {{Kind::Backslash, 2},
                                                                    {Kind::NoPairSeparator, 3},
                                                                    {Kind::SpaceAtLineStart, 4},
                                                                    {Kind::FinalLineBreak, 5}};
    EXPECT_EQ(found, expected);
}

struct ExcerptCase {
    std::string source;
    std::size_t at;
    std::string excerpt;
};

TEST(TrapsTest, ExcerptShowsTheLineAroundTheTrap)
{
    const std::string long_key(100, 'k');
    const std::string accents(60, 'a');
    std::string wide;  // two-byte characters
    for (int count = 0; count < 60; ++count) {
        wide += "\xC3\xA9";
    }
    const ExcerptCase cases[] = {
        {"H\r\nK\t= V\x1A\r\nnext", 5, "K<tab>= V<0x1A>"},
        {"H\r\n\r\nK = V", 3, ""},
        {"H\r\nK = V\r\n", 10, ""},
        {"\xEF\xBB\xBFH\r\nK = V", 0, "<BOM>H"},
        // A raw file is one line: only the part around the trap is shown.
        {long_key + "\\V", 100, "..." + long_key.substr(30) + "\\V"},
        {"H\\" + long_key, 0, "H\\" + long_key.substr(0, 70) + "..."},
        {long_key + "\\" + long_key, 100,
         "..." + long_key.substr(76) + "\\" + long_key.substr(0, 47) + "..."},
        // A cut never splits a character.
        {wide + "\\" + accents, 121,
         "..." + wide.substr(98) + "\\" + accents.substr(0, 48) + "..."},
    };
    for (const ExcerptCase& excerpt_case : cases) {
        const Trap trap{Kind::NoPairSeparator, 1, 0, excerpt_case.at};
        EXPECT_EQ(line_excerpt(excerpt_case.source, trap), excerpt_case.excerpt)
            << excerpt_case.source;
    }
}

}  // namespace

namespace {

// The excerpts read from a file a buffer at a time are those cut from the
// whole file in memory: on lines longer than the buffer, at its edges, and
// on many short lines.
TEST(TrapsTest, ExcerptsReadFromTheFileAreThoseOfTheWholeFile)
{
    std::string long_line = "WeaponData";
    for (int field = 0; long_line.size() < 3 * IO_BUFFER_SIZE; ++field) {
        long_line += field % 7 == 0 ? "\\k = \xC3\xA9\xC3\xA9" : "\\ab\r\n";
    }
    std::string short_lines = "WeaponData\r\n";
    for (int line = 0; short_lines.size() < 2 * IO_BUFFER_SIZE; ++line) {
        short_lines += line % 5 == 0 ? " k=v \r\n" : "key = value\r\n";
    }
    const std::string lone_finding =
        "WeaponData\r\n" + std::string(IO_BUFFER_SIZE + 10, 'x') + "\r\nk = v";
    for (const std::string& source : {long_line, short_lines, lone_finding}) {
        for (const Direction direction : {RAW, TEXT}) {
            std::FILE* file = std::tmpfile();
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(std::fwrite(source.data(), 1, source.size(), file), source.size());
            ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
            ExcerptReader reader;
            reader.file = file;
            ExcerptCursor cursor{source};
            const std::vector<Trap> findings = findings_in(direction, source);
            EXPECT_FALSE(findings.empty());
            for (const Trap& finding : findings) {
                ASSERT_EQ(line_excerpt(reader, finding), line_excerpt(cursor, finding))
                    << "at " << finding.at;
            }
            EXPECT_FALSE(reader.failed);
            EXPECT_EQ(std::fclose(file), 0);
        }
    }
}

}  // namespace
