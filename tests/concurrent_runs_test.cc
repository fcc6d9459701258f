// Two runs of the tool on one weapon file at the same time, as a script
// started twice or two drops onto the icon give, one of them perhaps
// stopped half-way.  Whatever the timing, a complete form of the weapon
// file remains, and no name of it holds a half-written one.  The timing is
// up to the system, so each test plays many rounds and checks each one.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"

namespace {

// Large enough that converting it takes a run longer than starting does,
// also under Wine, so that the runs overlap for a good part of their time.
const WeaponForms WEAPON = weapon_of_about(std::size_t{4} << 20);
const std::chrono::microseconds NEVER_KILLED{-1};

class ConcurrentRunsTest : public EndToEndTest {
protected:
    // Empties the folder and puts the weapon file in it, in the forms asked
    // for.
    void begin_round(bool raw, bool text) const
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(files())) {
            fs::remove(entry.path());
        }
        if (raw) {
            write_file("weapon", WEAPON.raw);
        }
        if (text) {
            write_file("weapon.txt", WEAPON.text);
        }
    }

    // What must hold after every round: one form of the weapon file or both
    // remain, each complete; besides them, only a run that was killed may
    // have left a file of its own, under a name of the leftover form, which
    // no one takes for a weapon file: its unfinished target
    // (.weapon.txt.XXXXXX), or, killed as it deleted its source, that
    // source set aside whole (.weapon.XXXXXX) beside its complete target.
    void expect_a_complete_form_left(bool one_was_killed) const
    {
        static const std::regex UNFINISHED_TARGET(R"(\.weapon\.txt\.[A-Za-z0-9]{6})");
        static const std::regex SOURCE_SET_ASIDE(R"(\.weapon\.[A-Za-z0-9]{6})");
        const std::set<std::string> names = names_in_files();
        EXPECT_TRUE(names.count("weapon") + names.count("weapon.txt") > 0)
            << "neither form of the weapon file is left";
        for (const std::string& name : names) {
            if (name == "weapon") {
                EXPECT_TRUE(read_file(name) == WEAPON.raw) << "the raw form is incomplete";
            } else if (name == "weapon.txt") {
                EXPECT_TRUE(read_file(name) == WEAPON.text) << "the text form is incomplete";
            } else if (std::regex_match(name, SOURCE_SET_ASIDE)) {
                EXPECT_TRUE(one_was_killed && names.count("weapon.txt") == 1 &&
                            read_file(name) == WEAPON.raw)
                    << "left behind: " << name;
            } else {
                EXPECT_TRUE(one_was_killed && std::regex_match(name, UNFINISHED_TARGET))
                    << "left behind: " << name;
            }
        }
    }

    // How long an undisturbed run with `arguments` takes on this machine,
    // now.
    std::chrono::microseconds duration_of_a_run(const std::vector<std::string>& arguments) const
    {
        const auto start = std::chrono::steady_clock::now();
        run_built_tool(arguments);
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
    }
};

// What a run that was not killed may have printed about the weapon file.
bool is_a_whole_answer(const std::string& output, const std::string& source,
                       const std::string& target)
{
    const std::string echoed = BANNER + echo(source, target);
    return output == echoed || stopped_after(output, echoed, NOT_CONVERTED) ||
           stopped_after(output, echoed, NOT_DELETED);
}

// A second run on the same file, killed at a moment drawn anew each round
// from the time one run takes, must not destroy what the first one writes:
// the first run may report success only when its target is complete.
TEST_F(ConcurrentRunsTest, SecondRunKilledAtAnyMomentLosesNothing)
{
    constexpr int ROUNDS = 30;
    begin_round(true, false);
    const std::chrono::microseconds run_time = duration_of_a_run({"weapon"});
    std::mt19937 draw(19);
    std::uniform_int_distribution<std::int64_t> moment(0, run_time.count());
    int first_run_converted = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        begin_round(true, false);
        const std::vector<ProgramRun> runs =
            run_at_once(built_tool(), {{"weapon"}, {"weapon"}}, files().u8string(),
                        std::chrono::microseconds(moment(draw)));
        const std::string output = output_as_on_posix(runs[0].output, PAUSE);
        EXPECT_TRUE(runs[0].exited)
            << runs[0].ending << "; killed " << (runs[1].ending.empty() ? "too late" : "in time");
        EXPECT_EQ(runs[0].errors, "");
        EXPECT_TRUE(is_a_whole_answer(output, "weapon", "weapon.txt")) << output;
        if (output == BANNER + echo("weapon", "weapon.txt")) {
            ++first_run_converted;
            EXPECT_EQ(names_in_files().count("weapon"), 0U) << "success reported, source kept";
        }
        expect_a_complete_form_left(true);
        if (HasFailure()) {
            break;
        }
    }
    std::cout << "One run takes " << run_time.count() << " us here; the first run converted in "
              << first_run_converted << " of " << ROUNDS << " rounds.\n";
}

// `tool weapon` and `tool weapon.txt` at once: each one's target is the
// other's source.  Either both forms exist at the start, or only the raw
// one, which the second run then finds converted or not yet.
TEST_F(ConcurrentRunsTest, BothDirectionsAtOnceLeaveAFormOfTheFile)
{
    constexpr int ROUNDS = 20;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        begin_round(true, round % 2 == 1);
        const std::vector<ProgramRun> runs = run_at_once(built_tool(), {{"weapon"}, {"weapon.txt"}},
                                                         files().u8string(), NEVER_KILLED);
        for (const ProgramRun& run : runs) {
            EXPECT_TRUE(run.exited);
            EXPECT_EQ(run.errors, "");
        }
        EXPECT_TRUE(
            is_a_whole_answer(output_as_on_posix(runs[0].output, PAUSE), "weapon", "weapon.txt"))
            << runs[0].output;
        EXPECT_TRUE(
            is_a_whole_answer(output_as_on_posix(runs[1].output, PAUSE), "weapon.txt", "weapon"))
            << runs[1].output;
        expect_a_complete_form_left(false);
        if (HasFailure()) {
            break;
        }
    }
}

}  // namespace
