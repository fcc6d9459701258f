// The tool killed at each of its system calls in turn, one run per call:
// whenever it stops, every weapon file is whole under its own name, or its
// other form is, and nothing but one of the tool's leftovers lies beside
// them.
#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/naming.h"
#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"
#include "tests/run_program_posix.h"
#include "tests/traced_run_linux.h"

namespace {

const std::string OLDER_TARGET = "older target, edited by hand";

// Raw to text or text to raw; with or without an older target; with new
// files that have no name until they are complete, or without.
using KillCase = std::tuple<bool, bool, bool>;

class KilledAtEveryCallTest : public EndToEndTest, public ::testing::WithParamInterface<KillCase> {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        const auto [raw_to_text, older_target, unnamed_files] = GetParam();
        source_ = raw_to_text ? "weapon" : "weapon.txt";
        target_ = raw_to_text ? "weapon.txt" : "weapon";
        source_bytes_ = raw_to_text ? RAW_WEAPON : TEXT_WEAPON;
        target_bytes_ = raw_to_text ? TEXT_WEAPON : RAW_WEAPON_AFTER_TRIP;
        older_target_ = older_target;
        unnamed_files_ = unnamed_files;
        options_.without_unnamed_files = !unnamed_files;
    }

    // The folder as each run finds it: the source, and the older target.
    void lay_out_the_files() const
    {
        for (const std::string& name : names_in_files()) {
            fs::remove(file(name));
        }
        write_file(source_, source_bytes_);
        if (older_target_) {
            write_file(target_, OLDER_TARGET);
        }
    }

    // Under the real names, the source as it was or the target complete
    // (and the older target as it was while the source is), and beside
    // them at most one file of the tool's leftover form.
    void expect_whole_forms_only() const
    {
        std::set<std::string> names = names_in_files();
        const bool source_stays = names.erase(source_) == 1;
        const bool target_there = names.erase(target_) == 1;
        if (source_stays) {
            EXPECT_EQ(read_file(source_), source_bytes_);
        }
        if (target_there) {
            const std::string target = read_file(target_);
            EXPECT_TRUE(target == target_bytes_ ||
                        (source_stays && older_target_ && target == OLDER_TARGET))
                << target;
        }
        EXPECT_TRUE(source_stays || target_there) << "neither form is left";
        EXPECT_TRUE(source_stays || !older_target_ || target_there);
        EXPECT_LE(names.size(), 1U);
        for (const std::string& name : names) {
            EXPECT_TRUE(is_leftover_name(name)) << name;
            // A new file without a name is linked straight under a free
            // target name, so it never has one of its own to be left under.
            const bool of_the_target =
                name.size() == target_.size() + 2 + LEFTOVER_MARK_LENGTH &&
                name.compare(0, target_.size() + 2, "." + target_ + ".") == 0;
            EXPECT_FALSE(of_the_target && unnamed_files_ && !older_target_) << name;
        }
    }

    // Traces one whole run, then runs the tool again for each system call
    // it made after its banner, killed at that call, and checks the folder
    // after each.
    void kill_at_each_call() const
    {
        const std::string trace = (files().parent_path() / "trace").string();
        lay_out_the_files();
        const ProgramRun whole_run =
            run_traced({"-o", trace}, TOOL_PATH, {source_}, files().string(), options_);
        ASSERT_EQ(whole_run.output, BANNER + echo(source_, target_));
        ASSERT_EQ(names_in_files(), std::set<std::string>{target_});

        // What comes before the banner is the program starting, which touches
        // no file of the folder.
        std::vector<std::pair<std::string, int>> calls = calls_in_trace(trace);
        const auto banner =
            std::find(calls.begin(), calls.end(), std::make_pair(std::string("write"), 1));
        ASSERT_NE(banner, calls.end());
        calls.erase(calls.begin(), banner);
        int finished_first = 0;
        for (const auto& [call, count] : calls) {
            SCOPED_TRACE("killed at " + call + " number " + std::to_string(count));
            lay_out_the_files();
            std::string kill = "inject=";
            kill.append(call).append(":signal=SIGKILL:when=").append(std::to_string(count));
            const ProgramRun run =
                run_traced({"-o", "/dev/null", "-e", "trace=" + call, "-e", kill}, TOOL_PATH,
                           {source_}, files().string(), options_);
            // AddressSanitizer reads the program's memory map as it starts, in
            // as many reads as the map is long that run, so there a late
            // read's number may come after the run's last read.
            if (run.exited && BUILT_WITH_ADDRESS_SANITIZER) {
                ++finished_first;
            } else {
                EXPECT_FALSE(run.exited) << "the run did not reach that call";
            }
            EXPECT_EQ(run.errors, "");
            expect_whole_forms_only();
        }
        std::cout << "Killed at each of " << calls.size() - finished_first << " of " << calls.size()
                  << " calls.\n";
    }

private:
    std::string source_;
    std::string target_;
    std::string source_bytes_;
    std::string target_bytes_;
    bool older_target_ = false;
    bool unnamed_files_ = true;
    RunOptions options_;
};

TEST_P(KilledAtEveryCallTest, LeavesWholeFormsAndAtMostALeftover)
{
    if (RUNS_UNDER_EMULATOR) {
        GTEST_SKIP() << "Under an emulator strace sees the emulator's calls, not the tool's; a "
                        "native build runs this test.";
    }
    ASSERT_TRUE(fs::exists(STRACE)) << "strace is needed: tools/install-packages.sh test";
    kill_at_each_call();
}

std::string name_of(const ::testing::TestParamInfo<KillCase>& info)
{
    const auto [raw_to_text, older_target, unnamed_files] = info.param;
    return std::string(raw_to_text ? "RawToText" : "TextToRaw") +
           (older_target ? "OverAnOlderTarget" : "") + (unnamed_files ? "" : "WithoutUnnamedFiles");
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledAtEveryCallTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(),
                                            ::testing::Bool()),
                         name_of);

}  // namespace
