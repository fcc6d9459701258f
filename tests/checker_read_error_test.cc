// The checker when the disk fails under it (Linux): strace fails the read
// that brings a file's first bytes, which no scratch folder could make
// fail.  A file read in part must never pass for clean, nor for the part.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/failures.h"
#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"
#include "tests/run_program_posix.h"
#include "tests/traced_run_linux.h"

namespace {

constexpr int UNREADABLE = 2;

class CheckerReadErrorTest : public EndToEndTest {
protected:
    std::string trace() const { return (files().parent_path() / "trace").string(); }

    ProgramRun check_traced(const std::vector<std::string>& strace_options,
                            const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> options{"-qq", "-o", trace(), "-e", "trace=read"};
        options.insert(options.end(), strace_options.begin(), strace_options.end());
        return run_traced(options, TOOL_PATH, arguments, files().string());
    }

    // The number, among the checker's reads, of the first that brings
    // `bytes`: those before it load the program's libraries.
    int first_read_of(const std::string& bytes, const std::vector<std::string>& arguments) const
    {
        check_traced({}, arguments);
        std::ifstream lines(trace());
        int reads = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, 5, "read(") == 0) {
                ++reads;
                if (line.find(bytes) != std::string::npos) {
                    return reads;
                }
            }
        }
        return 0;
    }
};

TEST_F(CheckerReadErrorTest, AFailedFirstReadIsAnUnreadableFileWithItsCause)
{
    ASSERT_TRUE(fs::exists(STRACE)) << "strace is needed: tools/install-packages.sh test";
    // Clean as far as any part of it goes: only the failure can be reported.
    write_file("gun.txt", "WeaponData\r\nclip_size = 8");
    const int first_read = first_read_of("WeaponData", {"gun.txt"});
    ASSERT_GT(first_read, 0);

    const ProgramRun run = check_traced(
        {"-e", "inject=read:error=EIO:when=" + std::to_string(first_read)}, {"gun.txt"});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exit_status, UNREADABLE);
    EXPECT_EQ(run.output,
              "gun.txt: error: the file cannot be read: " +
                  failure_sentence(FailureCause::ReadFailed, "gun.txt", std::strerror(EIO)));
}

}  // namespace
