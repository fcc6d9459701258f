// The tool with a fault planted in its file layer, run on real files.  For
// every fault: the source stays, byte for byte, unless the whole conversion
// succeeded; an older target stays as it was unless the new one took its
// place whole; no incomplete or temporary file is left; the user is told;
// the run stops at that file; and the exit status is 0.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "tests/end_to_end_fixture.h"
#include "tests/run_program_posix.h"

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
// did not go on: what was there before the run (nothing, or an older
// target), or the complete new target.
enum class TargetLeft { AsBefore, Complete };

struct InjectedFault {
    std::string name;
    std::string plan;  // the faults to plant, as the faulty file layer reads them
    Outcome outcome;
    TargetLeft target_left;
    std::string reason;  // the line that says why, when the tool stops
    // Where files without a name cannot be made: whether the new file
    // stays under its temporary name, incomplete.
    bool temporary_left = false;
};

void PrintTo(const InjectedFault& fault, std::ostream* out)
{
    *out << fault.plan;
}

// The line that says why the file `file` failed, for `cause`, with the
// system's words for the planted error `error`.
std::string because(FailureCause cause, const std::string& file, int error)
{
    return failure_sentence(cause, file, std::strerror(error));
}

const std::string READ_FAILED = because(FailureCause::ReadFailed, "weapon", EIO);
const std::string WRITE_FAILED = because(FailureCause::WriteFailed, "weapon.txt", ENOSPC);

const std::vector<InjectedFault> FAULTS = {
    {"OpenFolderFails", "open_folder", Outcome::NotDeleted, TargetLeft::AsBefore,
     because(FailureCause::SourceNotOpened, "weapon", EIO)},
    {"OpenSourceFails", "open_source", Outcome::NotDeleted, TargetLeft::AsBefore,
     because(FailureCause::SourceNotOpened, "weapon", EIO)},
    {"CreateNewFileFails", "create_new_file", Outcome::NotDeleted, TargetLeft::AsBefore,
     because(FailureCause::NoNewFile, "weapon.txt", EIO)},
    {"ReadFailsAtTheFirstByte", "read:0", Outcome::NotConverted, TargetLeft::AsBefore, READ_FAILED},
    {"ReadFailsInTheSecondBuffer", "read:" + std::to_string(IO_BUFFER_SIZE * 3 / 2),
     Outcome::NotConverted, TargetLeft::AsBefore, READ_FAILED},
    {"ReadFailsAtTheLastByte", "read:" + std::to_string(WEAPON.raw.size() - 1),
     Outcome::NotConverted, TargetLeft::AsBefore, READ_FAILED},
    // Every byte arrived; only the end of the input is reported as an error.
    {"ReadFailsInsteadOfTheEnd", "read:" + std::to_string(WEAPON.raw.size()), Outcome::NotConverted,
     TargetLeft::AsBefore, READ_FAILED},
    {"WriteFailsAtTheFirstByte", "write:0", Outcome::NotConverted, TargetLeft::AsBefore,
     WRITE_FAILED},
    {"WriteFailsAfterOneByte", "write:1", Outcome::NotConverted, TargetLeft::AsBefore,
     WRITE_FAILED},
    {"WriteFailsInsideTheLongValue",
     "write:" + std::to_string(WEAPON.text.find('x') + LONG_VALUE_SIZE / 2), Outcome::NotConverted,
     TargetLeft::AsBefore, WRITE_FAILED},
    {"WriteFailsAtTheLastByte", "write:" + std::to_string(WEAPON.text.size() - 1),
     Outcome::NotConverted, TargetLeft::AsBefore, WRITE_FAILED},
    {"WriteLimitIsExactlyTheTarget", "write:" + std::to_string(WEAPON.text.size()),
     Outcome::Converted, TargetLeft::Complete, ""},
    {"FlushToDiskFails", "flush_to_disk", Outcome::NotConverted, TargetLeft::AsBefore,
     because(FailureCause::WriteFailed, "weapon.txt", EIO)},
    {"PutInPlaceFails", "put_in_place", Outcome::NotConverted, TargetLeft::AsBefore,
     because(FailureCause::TargetNotReplaced, "weapon.txt", EIO)},
    // The rename is done, only not yet durable: the complete new target
    // stays, and so does the source.
    {"SyncFolderFails", "sync_folder", Outcome::NotConverted, TargetLeft::Complete,
     because(FailureCause::TargetNotDurable, "weapon.txt", EIO)},

    // The source was read to its end, and the target was on disk in its
    // place; closing either cannot lose anything.
    {"CloseSourceFails", "close_source", Outcome::Converted, TargetLeft::Complete, ""},
    {"CloseTargetFails", "close_target", Outcome::Converted, TargetLeft::Complete, ""},
    {"DeleteSourceFails", "delete_source", Outcome::NotDeleted, TargetLeft::Complete,
     because(FailureCause::SourceNotDeleted, "weapon", EIO)},
    // A new file without a name goes with its close even when deleting it
    // fails; one with a temporary name stays, and is all that stays.
    {"IncompleteTargetCannotBeDeleted", "write:1,delete_target", Outcome::NotConverted,
     TargetLeft::AsBefore, WRITE_FAILED, true},
};

const std::string OLDER_TARGET = "WeaponData\r\nclip_size = 8";

class FaultyToolTest : public EndToEndTest {
protected:
    // Runs the tool on the weapon file and then the rifle file, with the
    // planned faults.
    std::string run_with_faults(const std::string& plan, const RunOptions& options = {})
    {
        write_file("weapon", WEAPON.raw);
        write_file("rifle", RIFLE.raw);
        setenv("WEAPON_FAULTS", plan.c_str(), 1);
        std::string output = run_built_tool({"weapon", "rifle"}, options);
        unsetenv("WEAPON_FAULTS");
        return output;
    }
};

class InjectedFaultTest : public FaultyToolTest,
                          public ::testing::WithParamInterface<InjectedFault> {
protected:
    // Runs the tool with `fault` planted and checks what it printed and left.
    void expect_outcome(const InjectedFault& fault, bool older_target, bool unnamed_files);
};

TEST_P(InjectedFaultTest, SourceStaysUnlessTheWholeConversionSucceeded)
{
    const InjectedFault& fault = GetParam();
    for (const bool older_target : {false, true}) {
        for (const bool unnamed_files : {true, false}) {
            if (!unnamed_files && RUNS_UNDER_EMULATOR) {
                continue;
            }
            SCOPED_TRACE(std::string(older_target ? "with an older target" : "without a target") +
                         (unnamed_files ? "" : ", without files that have no name"));
            expect_outcome(fault, older_target, unnamed_files);
        }
    }
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "Ran with files that have no name only. " << NO_SECCOMP_UNDER_EMULATOR;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, InjectedFaultTest, ::testing::ValuesIn(FAULTS),
                         [](const ::testing::TestParamInfo<InjectedFault>& planted) {
                             return planted.param.name;
                         });

void InjectedFaultTest::expect_outcome(const InjectedFault& fault, bool older_target,
                                       bool unnamed_files)
{
    {
        for (const std::string& name : names_in_files()) {
            fs::remove(file(name));
        }
        if (older_target) {
            write_file("weapon.txt", OLDER_TARGET);
        }
        RunOptions options;
        options.without_unnamed_files = !unnamed_files;
        const std::string output = run_with_faults(fault.plan, options);
        const std::string weapon_echo = BANNER + echo("weapon", "weapon.txt");
        if (fault.outcome == Outcome::Converted) {
            EXPECT_EQ(output, weapon_echo + echo("rifle", "rifle.txt"));
            EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon.txt", "rifle.txt"}));
            EXPECT_EQ(read_file("weapon.txt"), WEAPON.text);
            EXPECT_EQ(read_file("rifle.txt"), RIFLE.text);
            return;
        }

        EXPECT_EQ(output,
                  weapon_echo + fault.reason +
                      (fault.outcome == Outcome::NotConverted ? NOT_CONVERTED : NOT_DELETED));
        EXPECT_EQ(read_file("weapon"), WEAPON.raw);
        EXPECT_EQ(read_file("rifle"), RIFLE.raw);
        const bool target_left = older_target || fault.target_left == TargetLeft::Complete;
        std::set<std::string> names{"weapon", "rifle"};
        if (target_left) {
            names.insert("weapon.txt");
        }
        std::set<std::string> names_found = names_in_files();
        if (fault.temporary_left && !unnamed_files) {
            const std::string temporary = temporary_name_among(names_found, "weapon.txt");
            ASSERT_FALSE(temporary.empty()) << "no temporary file for weapon.txt";
            const std::string written = read_file(temporary);
            EXPECT_LT(written.size(), WEAPON.text.size());
            EXPECT_EQ(written, WEAPON.text.substr(0, written.size()));
            names_found.erase(temporary);
        }
        EXPECT_EQ(names_found, names);
        if (target_left) {
            EXPECT_EQ(read_file("weapon.txt"),
                      fault.target_left == TargetLeft::Complete ? WEAPON.text : OLDER_TARGET);
        }
    }
}

// A target name that is a symbolic link is replaced, not followed.  When the
// conversion fails, the link stays, and the file it leads to, in another
// folder, is neither written nor removed.
TEST_F(FaultyToolTest, FailedConversionLeavesALinkAtTheTargetNameAndItsFile)
{
    const fs::path elsewhere = files().parent_path() / "elsewhere";
    std::ofstream(elsewhere, std::ios::binary) << OLDER_TARGET;
    fs::create_symlink(elsewhere, files() / "weapon.txt");
    EXPECT_EQ(run_with_faults("write:1"),
              BANNER + echo("weapon", "weapon.txt") + WRITE_FAILED + NOT_CONVERTED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt", "rifle"}));
    EXPECT_EQ(fs::read_symlink(files() / "weapon.txt"), elsewhere);
    EXPECT_EQ(read_file("weapon.txt"), OLDER_TARGET);
    EXPECT_EQ(read_file("weapon"), WEAPON.raw);
}

// A write that fails, as on a full disk, leaves an older target as it was:
// it is replaced only by a complete one.
TEST_F(FaultyToolTest, FailedWriteKeepsTheOlderTarget)
{
    const std::string older_text = "WeaponData\r\nclip_size = 31";
    write_file("weapon.txt", older_text);
    EXPECT_EQ(run_with_faults("write:1"),
              BANNER + echo("weapon", "weapon.txt") + WRITE_FAILED + NOT_CONVERTED);
    EXPECT_EQ(names_in_files(), (std::set<std::string>{"weapon", "weapon.txt", "rifle"}));
    EXPECT_TRUE(read_file("weapon") == WEAPON.raw);
    EXPECT_EQ(read_file("weapon.txt"), older_text);
}

}  // namespace
