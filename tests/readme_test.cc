// What README.md shows and promises of a run, on the real program: what it
// prints, and which text files come back unchanged from a trip through the
// raw form.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"

namespace {

std::string readme()
{
    std::ifstream in(fs::u8path(SOURCE_DIR) / "README.md", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(EndToEndTest, PrintsWhatTheReadmeShows)
{
    write_file("weapon_ember", RAW_WEAPON);
    const std::string printed = run_built_tool({"weapon_ember"});
    EXPECT_NE(readme().find("$ weapon-file-tool weapon_ember\n" + printed + "```"),
              std::string::npos)
        << printed;
}

// A raw file, the text file the tool writes from it, and that text file
// after a trip through the raw form.
struct TextTrip {
    std::string raw;
    std::string text;
    std::string text_after_trip;
};

// README's cases: a field that holds " = " splits, a key that ends in " ="
// keeps its line, unless its value begins with "= ".
const TextTrip TEXT_TRIPS[] = {
    {"H\\k\\A = B", "H\r\nk = A = B", "H\r\nk = A\r\nB"},
    {"H\\range =\\far", "H\r\nrange = = far", "H\r\nrange = = far"},
    {"H\\a =\\= b", "H\r\na = = = b", "H\r\na = =\r\nb"},
};

TEST_F(EndToEndTest, TextFileComesBackFromTheRawFormAsTheReadmeSays)
{
    for (const TextTrip& trip : TEXT_TRIPS) {
        write_file("weapon", trip.raw);
        run_built_tool({"weapon"});
        EXPECT_EQ(read_file("weapon.txt"), trip.text) << trip.raw;
        run_built_tool({"weapon.txt"});
        run_built_tool({"weapon"});
        EXPECT_EQ(read_file("weapon.txt"), trip.text_after_trip) << trip.raw;
        fs::remove(file("weapon.txt"));
    }
}

}  // namespace
