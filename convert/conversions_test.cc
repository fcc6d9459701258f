#include <random>
#include <string>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/test_helpers.h"

namespace {

using test::as_read_from_disk;
using test::as_written_to_disk;
using test::FileHandle;

using Conversion = ConversionResult (*)(LineSource&, TargetWriter&);

// Converts `bytes` as a source file and returns what the target file holds.
std::string convert(Conversion conversion, const std::string& bytes)
{
    FileHandle source_file = test::file_holding(bytes);
    FileHandle target_file(std::tmpfile());
    LineSource source(source_file.get());
    TargetWriter target(target_file.get());
    EXPECT_EQ(conversion(source, target), ConversionResult::Finished);
    EXPECT_TRUE(target.flush());
    return test::contents_of(target_file.get());
}

struct ConversionCase {
    std::string source;  // as it reads through the on-disk rules
    std::string target;  // before its line feeds become CR LF
};

const ConversionCase RAW_TO_TEXT_CASES[] = {
    {"", ""},
    {"H", "H"},
    {"H\\K1", "H\nK1"},
    {"H\\K1\\V1", "H\nK1 = V1"},
    {"H\\K1\\V1\\K2", "H\nK1 = V1\nK2"},
    {"H\\K1\\V1\\K2\\V2", "H\nK1 = V1\nK2 = V2"},
    {"H\\K1\\\\K2\\V2", "H\nK1 = \nK2 = V2"},
    {"H\\K1\\V1\\", "H\nK1 = V1\n"},
    {"H\\K1\\V1\n", "H\nK1 = V1\\"},
    {"H\\K1\\A\nB\\K2\\V2", "H\nK1 = A\\B\nK2\nV2"},
    {"\\K1\\V1", "\nK1 = V1"},
    {"\n", "\\"},
    {"plain header\nK1\\V1", "plain header\\K1\nV1"},
    {"H\\K1\\V1\n\n", "H\nK1 = V1\\\\"},
    {"H\\\xE9t\xE9\\\x80\xFF", "H\n\xE9t\xE9 = \x80\xFF"},
};

const ConversionCase TEXT_TO_RAW_CASES[] = {
    {"", ""},
    {"H", "H"},
    {"H\nK1 = V1", "H\\K1\\V1"},
    {"H\nK1 = V1\n", "H\\K1\\V1\\"},
    {"H\nK1 = V1\nK2 = V2", "H\\K1\\V1\\K2\\V2"},
    {"H\nK1 = \nK2 = V2", "H\\K1\\\\K2\\V2"},
    {"H\nK1 = A = B", "H\\K1\\A\\B"},
    {"H\nK1 = A\\B\nK2\nV2", "H\\K1\\A\nB\\K2\\V2"},
    {"H\nK1 = V1\\", "H\\K1\\V1\n"},
    {"\n", "\\"},
    {"H\nK1=V1", "H\\K1=V1"},
    {"H\nK1 =V1", "H\\K1 =V1"},
    {"H\nK1  =  V1", "H\\K1 \\ V1"},
    {"H\n = ", "H\\\\"},
    {"H\n = = ", "H\\\\= "},
    {"H\n=  = =", "H\\= \\="},
};

TEST(RawToTextTest, TurnsRawFieldsIntoLines)
{
    for (const ConversionCase& conversion_case : RAW_TO_TEXT_CASES) {
        EXPECT_EQ(convert(raw_to_text, conversion_case.source),
                  as_written_to_disk(conversion_case.target))
            << "raw source: " << conversion_case.source;
    }
}

TEST(TextToRawTest, TurnsLinesBackIntoRawFields)
{
    for (const ConversionCase& conversion_case : TEXT_TO_RAW_CASES) {
        EXPECT_EQ(convert(text_to_raw, conversion_case.source),
                  as_written_to_disk(conversion_case.target))
            << "text source: " << conversion_case.source;
    }
}

TEST(ConversionTest, CrLfSourceGivesTheSameTargetAsLf)
{
    EXPECT_EQ(convert(text_to_raw, "H\r\nK1 = A\\B\r\nK2 = V2\r\n"),
              as_written_to_disk("H\\K1\\A\nB\\K2\\V2\\"));
    EXPECT_EQ(convert(raw_to_text, "H\\K1\\A\r\nB\\K2\\V2"),
              as_written_to_disk("H\nK1 = A\\B\nK2\nV2"));
}

TEST(ConversionTest, LinesLongerThanTheReadBufferConvertAcrossItsEnd)
{
    // The line reader hands out a long line in pieces of its buffer: a " = "
    // or a CR LF may lie across two of them, and the fields of the first raw
    // line stay paired across them.
    for (std::size_t length = IO_BUFFER_SIZE - 8; length <= IO_BUFFER_SIZE + 1; ++length) {
        const std::string key(length, 'k');
        EXPECT_EQ(convert(text_to_raw, key + " =  = V\r\nK2 = V2"),
                  as_written_to_disk(key + "\\\\V\\K2\\V2"))
            << "key length " << length;
        EXPECT_EQ(convert(raw_to_text, "H\\" + key + "\\V\\K2\\V2\r\nA\\B"),
                  as_written_to_disk("H\n" + key + " = V\nK2 = V2\\A\nB"))
            << "key length " << length;
    }
}

TEST(ConversionTest, WriteErrorEndsTheConversionAsNotFinished)
{
    // The first write fails, and it comes before the end: the line is
    // longer than the write buffer.
    const test::OneWayStream read_only = test::stream_whose_writes_fail();
    ASSERT_TRUE(read_only.get());
    FileHandle source_file =
        test::file_holding(std::string(3 * IO_BUFFER_SIZE, 'x') + "\\K\\V\nmore\nlines\n");
    LineSource source(source_file.get());
    TargetWriter target(read_only.get());
    EXPECT_EQ(raw_to_text(source, target), ConversionResult::NotFinished);
    EXPECT_FALSE(target.flush());
}

// Raw content made of the bytes that matter to the forms and their on-disk
// rules, except the equals sign, which may legitimately not survive the trip.
std::string random_raw_content(std::mt19937& random)
{
    static const char ALPHABET[] = {'a', 'b', ' ', '\\', '\\', '\n', '\r', '\x80', '\xFF', '\t'};
    std::uniform_int_distribution<std::size_t> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof ALPHABET - 1);
    std::string bytes(length(random), '\0');
    for (char& byte : bytes) {
        byte = ALPHABET[pick(random)];
    }
    return bytes;
}

TEST(RoundTripTest, RawWithoutEqualsSignsComesBack)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 3000; ++round) {
        const std::string raw = random_raw_content(random);
        const std::string text = convert(raw_to_text, raw);
        ASSERT_EQ(convert(text_to_raw, text), as_written_to_disk(as_read_from_disk(raw)))
            << "raw: " << raw;
        ASSERT_EQ(convert(raw_to_text, convert(text_to_raw, text)), text) << "raw: " << raw;
    }
}

}  // namespace
