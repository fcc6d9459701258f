#include <random>
#include <string>

#include <gtest/gtest.h>

#include "convert/byte_files_for_tests.h"
#include "convert/convert.h"

namespace {

using Conversion = ConversionResult (*)(LineSource&, TargetWriter&);

// Converts `bytes` as a source file and returns what the target file holds.
std::string convert(Conversion conversion, const std::string& bytes)
{
    FileHandle source_file = file_holding(bytes);
    FileHandle target_file(std::tmpfile());
    LineSource source(source_file.get());
    TargetWriter target(target_file.get());
    EXPECT_EQ(conversion(source, target), ConversionResult::Finished);
    EXPECT_TRUE(target.flush());
    return contents_of(target_file.get());
}

// The bytes that reach the disk for `text`: every line feed as CR LF.
std::string on_disk(const std::string& text)
{
    std::string bytes;
    for (char byte : text) {
        bytes += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    }
    return bytes;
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
        EXPECT_EQ(convert(raw_to_text, conversion_case.source), on_disk(conversion_case.target))
            << "raw source: " << conversion_case.source;
    }
}

TEST(TextToRawTest, TurnsLinesBackIntoRawFields)
{
    for (const ConversionCase& conversion_case : TEXT_TO_RAW_CASES) {
        EXPECT_EQ(convert(text_to_raw, conversion_case.source), on_disk(conversion_case.target))
            << "text source: " << conversion_case.source;
    }
}

TEST(ConversionTest, CrLfSourceGivesTheSameTargetAsLf)
{
    EXPECT_EQ(convert(text_to_raw, "H\r\nK1 = A\\B\r\nK2 = V2\r\n"),
              on_disk("H\\K1\\A\nB\\K2\\V2\\"));
    EXPECT_EQ(convert(raw_to_text, "H\\K1\\A\r\nB\\K2\\V2"), on_disk("H\nK1 = A\\B\nK2\nV2"));
}

TEST(ConversionTest, LinesLongerThanTheReadBufferConvertAcrossItsEnd)
{
    // The line reader hands out a long line in pieces of its buffer: a " = "
    // or a CR LF may lie across two of them, and the fields of the first raw
    // line stay paired across them.
    for (std::size_t length = IO_BUFFER_SIZE - 8; length <= IO_BUFFER_SIZE + 1; ++length) {
        const std::string key(length, 'k');
        EXPECT_EQ(convert(text_to_raw, key + " =  = V\r\nK2 = V2"),
                  on_disk(key + "\\\\V\\K2\\V2"))
            << "key length " << length;
        EXPECT_EQ(convert(raw_to_text, "H\\" + key + "\\V\\K2\\V2\r\nA\\B"),
                  on_disk("H\n" + key + " = V\nK2 = V2\\A\nB"))
            << "key length " << length;
    }
}

TEST(ConversionTest, WriteErrorEndsTheConversionAsNotFinished)
{
    // A stream opened only for reading fails on its first write, which
    // comes before the end: the line is longer than the write buffer.
    const char* const name = "conversions_test_read_only.tmp";
    FileHandle(std::fopen(name, "wb"));
    FileHandle read_only(std::fopen(name, "rb"));
    ASSERT_TRUE(read_only);
    FileHandle source_file =
        file_holding(std::string(3 * IO_BUFFER_SIZE, 'x') + "\\K\\V\nmore\nlines\n");
    LineSource source(source_file.get());
    TargetWriter target(read_only.get());
    EXPECT_EQ(raw_to_text(source, target), ConversionResult::NotFinished);
    EXPECT_FALSE(target.flush());
    read_only.reset();
    std::remove(name);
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

// What the line reader makes of `bytes`, as one string with line feeds.
std::string as_read(const std::string& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
            text += bytes[i];
        }
    }
    return text;
}

TEST(RoundTripTest, RawWithoutEqualsSignsComesBack)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 3000; ++round) {
        const std::string raw = random_raw_content(random);
        const std::string text = convert(raw_to_text, raw);
        ASSERT_EQ(convert(text_to_raw, text), on_disk(as_read(raw))) << "raw: " << raw;
        ASSERT_EQ(convert(raw_to_text, convert(text_to_raw, text)), text) << "raw: " << raw;
    }
}

}  // namespace
