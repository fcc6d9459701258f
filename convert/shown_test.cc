#include <string>

#include <gtest/gtest.h>

#include "convert/shown.h"

namespace {

struct ShownCase {
    std::string bytes;
    std::string name;     // as shown_name() shows it
    std::string excerpt;  // as shown_excerpt() shows it
};

const ShownCase SHOWN_CASES[] = {
    // Printable text, UTF-8 and Windows paths alike, is shown as it is.
    {"weapon_ak47.txt", "weapon_ak47.txt", "weapon_ak47.txt"},
    {"scripts\\w\xC3\xA9"
     "apon \"x\".txt",
     "scripts\\w\xC3\xA9"
     "apon \"x\".txt",
     "scripts\\w\xC3\xA9"
     "apon \\\"x\\\".txt"},
    // C0 controls, an escape sequence that would clear the screen among them.
    // A character of four bytes, whose last three are no C1 controls.
    {"gun \xF0\x9F\x94\xAB.txt", "gun \xF0\x9F\x94\xAB.txt", "gun \xF0\x9F\x94\xAB.txt"},
    {"x\x1B[2J\x1B[Hy.txt", "\"x\\033[2J\\033[Hy.txt\"", "x<0x1B>[2J<0x1B>[Hy.txt"},
    {"a\nREADME.md:1: warning: forged", "\"a\\nREADME.md:1: warning: forged\"",
     "a<0x0A>README.md:1: warning: forged"},
    {"a\tb\\c\"d\r\x7F", "\"a\\tb\\\\c\\\"d\\r\\177\"", "a<tab>b\\c\\\"d<0x0D><0x7F>"},
    {std::string("a\0b", 3), "\"a\\000b\"", "a<0x00>b"},
    // C1 controls: a raw byte, and U+009B in UTF-8; a continuation byte of
    // the same value inside a character is no control.
    {"a\x9B"
     "2J",
     "\"a\\2332J\"", "a<0x9B>2J"},
    {"a\xC2\x9B"
     "2J",
     "\"a\\302\\2332J\"", "a<U+009B>2J"},
    {"\xC4\x9B", "\xC4\x9B", "\xC4\x9B"},
    // Bidirectional controls reorder what follows them.
    {"gun\xE2\x80\xAEtxt.exe", "\"gun\\342\\200\\256txt.exe\"", "gun<U+202E>txt.exe"},
    {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9",
     "\"\\330\\234\\342\\200\\216\\342\\200\\217\\342\\200\\252\\342\\201\\246\\342\\201\\251\"",
     "<U+061C><U+200E><U+200F><U+202A><U+2066><U+2069>"},
    // Neighbours of the controls are shown as they are.
    {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xAA\xC2\xA0", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xAA\xC2\xA0",
     "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xAA\xC2\xA0"},
    // A character cut short, and an overlong form, are bytes of their own.
    {"\xE2\x80", "\"\342\\200\"", "\xE2<0x80>"},
    {"\xE0\x82\x9B", "\"\xE0\\202\\233\"", "\xE0<0x82><0x9B>"},
};

TEST(ShownTest, EscapesEveryControlAndQuotesANameThatHoldsOne)
{
    for (const ShownCase& shown_case : SHOWN_CASES) {
        EXPECT_EQ(shown_name(shown_case.bytes), shown_case.name) << shown_case.bytes;
        EXPECT_EQ(shown_excerpt(shown_case.bytes), shown_case.excerpt) << shown_case.bytes;
    }
}

}  // namespace
