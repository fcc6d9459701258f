// The tool with a fault planted in its file layer, run on real files.  For
// every fault: the source stays, byte for byte, unless the whole conversion
// succeeded; no incomplete target is left; the user is told; the run stops
// at that file; and the exit status is 0.
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "tests/end_to_end_fixture.h"

namespace {

struct WeaponForms {
    std::string raw;
    std::string text;
};

// One value of the large weapon file, half as long again as the tool's read
// and write buffers: it is read in pieces, and written past the buffer.
constexpr std::size_t LONG_VALUE_SIZE = IO_BUFFER_SIZE * 3 / 2;

// Large against the tool's read and write buffers: the file fills them more
// than once, and its long value lies across buffer fills.
WeaponForms large_weapon()
{
    WeaponForms forms{"WeaponData", "WeaponData"};
    for (int index = 0; index < 4000; ++index) {
        const std::string key = "key" + std::to_string(index);
        const std::string value = index == 2000 ? std::string(LONG_VALUE_SIZE, 'x')
                                                : "value " + std::to_string(index * 7);
        forms.raw.append("\\").append(key).append("\\").append(value);
        forms.text.append("\r\n").append(key).append(" = ").append(value);
    }
    return forms;
}

const WeaponForms WEAPON = large_weapon();
const WeaponForms RIFLE{"Rifle\\ammo\\12", "Rifle\r\nammo = 12"};

// What the tool tells the user about the weapon file.
enum class Outcome { Converted, NotConverted, NotDeleted };

// What lies under the weapon file's target name afterwards, when the tool
// did not go on.
enum class TargetLeft { None, Complete, Incomplete };

struct InjectedFault {
    std::string name;
    std::string plan;  // the faults to plant, as the faulty file layer reads them
    Outcome outcome;
    TargetLeft target_left;
};

void PrintTo(const InjectedFault& fault, std::ostream* out)
{
    *out << fault.plan;
}

const std::vector<InjectedFault> FAULTS = {
    {"OpenSourceFails", "open_source", Outcome::NotDeleted, TargetLeft::None},
    {"OpenTargetFails", "open_target", Outcome::NotDeleted, TargetLeft::None},
    {"ReadFailsAtTheFirstByte", "read:0", Outcome::NotConverted, TargetLeft::None},
    {"ReadFailsInTheSecondBuffer", "read:" + std::to_string(IO_BUFFER_SIZE * 3 / 2),
     Outcome::NotConverted, TargetLeft::None},
    {"ReadFailsAtTheLastByte", "read:" + std::to_string(WEAPON.raw.size() - 1),
     Outcome::NotConverted, TargetLeft::None},
    // Every byte arrived; only the end of the input is reported as an error.
    {"ReadFailsInsteadOfTheEnd", "read:" + std::to_string(WEAPON.raw.size()), Outcome::NotConverted,
     TargetLeft::None},
    {"WriteFailsAtTheFirstByte", "write:0", Outcome::NotConverted, TargetLeft::None},
    {"WriteFailsAfterOneByte", "write:1", Outcome::NotConverted, TargetLeft::None},
    {"WriteFailsInsideTheLongValue",
     "write:" + std::to_string(WEAPON.text.find('x') + LONG_VALUE_SIZE / 2), Outcome::NotConverted,
     TargetLeft::None},
    {"WriteFailsAtTheLastByte", "write:" + std::to_string(WEAPON.text.size() - 1),
     Outcome::NotConverted, TargetLeft::None},
    {"WriteLimitIsExactlyTheTarget", "write:" + std::to_string(WEAPON.text.size()),
     Outcome::Converted, TargetLeft::Complete},
    {"FlushToDiskFails", "flush_to_disk", Outcome::NotConverted, TargetLeft::None},
    {"CloseTargetFails", "close_target", Outcome::NotConverted, TargetLeft::None},
    // The source was read to its end; closing it cannot lose anything.
    {"CloseSourceFails", "close_source", Outcome::Converted, TargetLeft::Complete},
    {"DeleteSourceFails", "delete_source", Outcome::NotDeleted, TargetLeft::Complete},
    // The only way an incomplete target can stay: it cannot be deleted either.
    {"IncompleteTargetCannotBeDeleted", "write:1,delete_target", Outcome::NotConverted,
     TargetLeft::Incomplete},
};

class FaultyToolTest : public EndToEndTest {
protected:
    // Runs the tool on the weapon file and then the rifle file, with the
    // planned faults.
    std::string run_with_faults(const std::string& plan)
    {
        write_file("weapon", WEAPON.raw);
        write_file("rifle", RIFLE.raw);
        setenv("WEAPON_FAULTS", plan.c_str(), 1);
        std::string output = run_built_tool({"weapon", "rifle"});
        unsetenv("WEAPON_FAULTS");
        return output;
    }
};

class InjectedFaultTest : public FaultyToolTest,
                          public ::testing::WithParamInterface<InjectedFault> {};

TEST_P(InjectedFaultTest, SourceStaysUnlessTheWholeConversionSucceeded)
{
    const InjectedFault& fault = GetParam();
    const std::string output = run_with_faults(fault.plan);
    const std::string weapon_echo = BANNER + echo("weapon", "weapon.txt");
    if (fault.outcome == Outcome::Converted) {
        EXPECT_EQ(output, weapon_echo + echo("rifle", "rifle.txt"));
        EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon.txt", "rifle.txt"}));
        EXPECT_EQ(read_file("weapon.txt"), WEAPON.text);
        EXPECT_EQ(read_file("rifle.txt"), RIFLE.text);
        return;
    }

    EXPECT_EQ(output,
              weapon_echo + (fault.outcome == Outcome::NotConverted ? NOT_CONVERTED : NOT_DELETED));
    EXPECT_EQ(read_file("weapon"), WEAPON.raw);
    EXPECT_EQ(read_file("rifle"), RIFLE.raw);
    std::set<std::string> names{"weapon", "rifle"};
    if (fault.target_left != TargetLeft::None) {
        names.insert("weapon.txt");
    }
    EXPECT_EQ(names_in_files(), names);
    const std::string target = read_file("weapon.txt");
    if (fault.target_left == TargetLeft::Complete) {
        EXPECT_EQ(target, WEAPON.text);
    }
    if (fault.target_left == TargetLeft::Incomplete) {
        EXPECT_LT(target.size(), WEAPON.text.size());
        EXPECT_EQ(target, WEAPON.text.substr(0, target.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, InjectedFaultTest, ::testing::ValuesIn(FAULTS),
                         [](const ::testing::TestParamInfo<InjectedFault>& planted) {
                             return planted.param.name;
                         });

// A target name that is a symbolic link is written through, as cp does.
// When the conversion fails, the file written is removed; the link, which
// holds nothing, stays and leads nowhere.
TEST_F(FaultyToolTest, FailedConversionThroughALinkRemovesTheFileWritten)
{
    fs::create_symlink("written", files() / "weapon.txt");
    EXPECT_EQ(run_with_faults("write:1"), BANNER + echo("weapon", "weapon.txt") + NOT_CONVERTED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt", "rifle"}));
    EXPECT_TRUE(fs::is_symlink(files() / "weapon.txt"));
    EXPECT_EQ(read_file("weapon"), WEAPON.raw);
}

// A write that fails, as on a full disk, leaves an older target as it was:
// it is replaced only by a complete one.
TEST_F(FaultyToolTest, FailedWriteKeepsTheOlderTarget)
{
    const std::string older_text = "WeaponData\r\nclip_size = 31";
    write_file("weapon.txt", older_text);
    EXPECT_EQ(run_with_faults("write:1"), BANNER + echo("weapon", "weapon.txt") + NOT_CONVERTED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt", "rifle"}));
    EXPECT_TRUE(read_file("weapon") == WEAPON.raw);
    EXPECT_EQ(read_file("weapon.txt"), older_text);
}

}  // namespace
