#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/test_helpers.h"

namespace {

using test::file_holding;
using test::FileHandle;

// Reads the next whole line, joining its pieces.
std::string read_whole_line(LineSource& source)
{
    std::string line;
    do {
        line += source.read_piece();
    } while (!source.line_ended());
    return line;
}

// Runs the conversions' loop over `bytes` and collects the lines it sees.
std::vector<std::string> lines_read_from(const std::string& bytes)
{
    FileHandle file = file_holding(bytes);
    LineSource source(file.get());
    std::vector<std::string> lines;
    while (!source.at_end() && lines.size() <= bytes.size() + 1) {
        lines.push_back(read_whole_line(source));
    }
    EXPECT_FALSE(source.failed());
    return lines;
}

struct LineCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
};

// Lines of 'a' as long as the buffer, one byte shorter, and several buffer
// fills long (but no whole number of them).
const std::string a_buffer(IO_BUFFER_SIZE, 'a');
const std::string a_buffer_less_one(IO_BUFFER_SIZE - 1, 'a');
const std::string a_several_fills(3 * IO_BUFFER_SIZE + IO_BUFFER_SIZE / 2, 'a');

const LineCase LINE_CASES[] = {
    {"empty file", "", {""}},
    {"one line without line feed", "A", {"A"}},
    {"two lines", "A\nB", {"A", "B"}},
    {"final line feed yields a final empty line", "A\nB\n", {"A", "B", ""}},
    {"lone line feed", "\n", {"", ""}},
    {"CR LF reads as one line feed", "A\r\nB\r\n", {"A", "B", ""}},
    {"lone CR inside and at the end is kept", "A\rB\r", {"A\rB\r"}},
    {"CR before CR LF is kept", "A\r\r\nB", {"A\r", "B"}},
    {"LF CR is not a pair", "A\n\rB", {"A", "\rB"}},
    {"0x1A ends the input", std::string("AB\x1A") + "CD\nE", {"AB"}},
    {"0x1A right after a line feed", std::string("A\n\x1A\n"), {"A", ""}},
    {"high bytes pass unchanged", "\x80\xC3\xA9\xFF\n\x7F", {"\x80\xC3\xA9\xFF", "\x7F"}},
    {"CR at the end of one buffer fill, LF at the start of the next",
     a_buffer_less_one + "\r\nB",
     {a_buffer_less_one, "B"}},
    {"line exactly one buffer long", a_buffer + "\r\nB", {a_buffer, "B"}},
    {"line spanning several fills",
     a_several_fills + "\nB\n" + a_several_fills,
     {a_several_fills, "B", a_several_fills}},
    {"short line after a long one", a_several_fills + "\nB\nC", {a_several_fills, "B", "C"}},
    {"0x1A in a later fill", a_several_fills + "\x1A" + "tail", {a_several_fills}},
};

TEST(LineSourceTest, YieldsTheLinesThatTheOnDiskRulesGive)
{
    for (const LineCase& line_case : LINE_CASES) {
        EXPECT_EQ(lines_read_from(line_case.bytes), line_case.lines) << line_case.what;
    }
}

TEST(LineSourceTest, HandsOutALongLineInPiecesOfBoundedSize)
{
    FileHandle file = file_holding(a_several_fills + "\nB");
    LineSource source(file.get());
    std::size_t pieces = 0;
    std::size_t total = 0;
    do {
        const std::string_view piece = source.read_piece();
        EXPECT_LE(piece.size(), IO_BUFFER_SIZE);
        total += piece.size();
        ++pieces;
    } while (!source.line_ended());
    EXPECT_EQ(total, a_several_fills.size());
    EXPECT_GT(pieces, 2U);
    EXPECT_EQ(read_whole_line(source), "B");
}

struct HandBackCase {
    const char* what;
    std::string bytes;  // the first piece is the whole first buffer fill
    std::size_t count;  // bytes of it handed back
    std::string next;   // the piece that follows
    bool next_ends_line;
    bool next_at_end;
};

const HandBackCase HAND_BACK_CASES[] = {
    {"joined to the bytes after them", a_buffer + "bc\nD", 2, "aabc", true, false},
    {"given again at the end of the input", a_buffer, 2, "aa", true, true},
    {"given again before a CR LF", a_buffer_less_one + "\r\nD", 1, "a", true, false},
    {"joined to a long line's next piece", a_buffer + a_several_fills, 1, "a" + a_buffer_less_one,
     false, false},
};

TEST(LineSourceTest, BytesHandedBackComeAgainInTheNextPiece)
{
    for (const HandBackCase& hand_back : HAND_BACK_CASES) {
        FileHandle file = file_holding(hand_back.bytes);
        LineSource source(file.get());
        const std::string_view first = source.read_piece();
        ASSERT_FALSE(source.line_ended()) << hand_back.what;
        ASSERT_GE(first.size(), hand_back.count) << hand_back.what;
        source.hand_back(hand_back.count);
        EXPECT_EQ(source.read_piece(), hand_back.next) << hand_back.what;
        EXPECT_EQ(source.line_ended(), hand_back.next_ends_line) << hand_back.what;
        EXPECT_EQ(source.at_end(), hand_back.next_at_end) << hand_back.what;
    }
}

TEST(LineSourceTest, IsNotAtEndBeforeTheFirstRead)
{
    FileHandle file = file_holding("");
    LineSource source(file.get());
    EXPECT_FALSE(source.at_end());
    EXPECT_EQ(read_whole_line(source), "");
    EXPECT_TRUE(source.at_end());
}

TEST(LineSourceTest, FinalLineFeedDoesNotSetAtEnd)
{
    FileHandle file = file_holding("A\n");
    LineSource source(file.get());
    EXPECT_EQ(read_whole_line(source), "A");
    EXPECT_FALSE(source.at_end());
    EXPECT_EQ(read_whole_line(source), "");
    EXPECT_TRUE(source.at_end());
}

TEST(LineSourceTest, ReadErrorEndsTheInputAndIsReported)
{
    const test::OneWayStream write_only = test::stream_whose_reads_fail();
    ASSERT_TRUE(write_only.get());
    LineSource source(write_only.get());
    EXPECT_EQ(read_whole_line(source), "");
    EXPECT_TRUE(source.at_end());
    EXPECT_TRUE(source.failed());
}

}  // namespace
