// The pause.  In a real terminal the tool waits for one key, without Enter
// and without echo, and leaves the terminal's settings as it found them.
// Without one it takes at most one byte and never waits past the input.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX's kill and sigaction
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"
#include "tests/run_program.h"
#include "tests/run_program_posix.h"

namespace {

const std::string PROMPT = "Press any key to continue . . . ";
constexpr int PATIENCE_MS = 10000;

// Reads from the terminal until `wanted` has appeared or nothing comes for
// `patience_ms`; returns all that was read.
std::string read_until(int terminal, const std::string& wanted, int patience_ms = PATIENCE_MS)
{
    std::string seen;
    pollfd readable{terminal, POLLIN, 0};
    while (seen.find(wanted) == std::string::npos && poll(&readable, 1, patience_ms) > 0) {
        char chunk[256];
        const ssize_t count = read(terminal, chunk, sizeof chunk);
        if (count <= 0) {
            break;
        }
        seen.append(chunk, static_cast<std::size_t>(count));
    }
    return seen;
}

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

// Waits for the child to end, killing it if it does not end in time.
int wait_for(pid_t child)
{
    int status = 0;
    for (int waited = 0; waited < PATIENCE_MS; waited += 10) {
        if (waitpid(child, &status, WNOHANG) == child) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the tool did not end after the key press";
    return status;
}

struct WayToEndTheWait {
    const char* what;
    const char* key;    // typed at the prompt; nullptr to send a signal instead
    int signal_number;  // sent from elsewhere when no key is typed
    bool ends_normally;
};

const WayToEndTheWait WAYS[] = {
    {"a letter without Enter", "x", 0, true},
    {"Ctrl-C", "\x03", 0, true},
    {"an arrow key, several bytes at once", "\x1b[A", 0, true},
    {"a termination signal", nullptr, SIGTERM, false},
    {"an interrupt signal sent from elsewhere", nullptr, SIGINT, false},
};

TEST(PauseTest, WaitsForOneKeyAndRestoresTheTerminal)
{
    for (const WayToEndTheWait& way : WAYS) {
        SCOPED_TRACE(way.what);
        // The settings are taken before the tool starts: once it runs, it
        // may reach its pause and change them at any moment.
        int terminal = -1;
        int user_side = -1;
        ASSERT_EQ(openpty(&terminal, &user_side, nullptr, nullptr, nullptr), 0);
        termios before{};
        ASSERT_EQ(tcgetattr(user_side, &before), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(terminal);
            if (login_tty(user_side) == 0) {
                execute_program(TOOL_PATH, {});
            }
            _exit(127);
        }

        const std::string shown = read_until(terminal, PROMPT);
        ASSERT_NE(shown.find(PROMPT), std::string::npos) << shown;
        // The prompt is out, so the tool is about to wait or waiting; give it
        // time to end on its own if it wrongly does not wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the tool did not wait";

        if (way.key != nullptr) {
            ASSERT_GT(write(terminal, way.key, std::strlen(way.key)), 0);
        } else {
            kill(child, way.signal_number);
        }
        const int status = wait_for(child);
        EXPECT_EQ(WIFEXITED(status) && WEXITSTATUS(status) == 0, way.ends_normally);

        termios after{};
        ASSERT_EQ(tcgetattr(user_side, &after), 0);
        EXPECT_TRUE(same_settings(before, after));
        if (way.key != nullptr) {
            // Nothing typed was echoed back.
            const std::string rest = read_until(terminal, "never printed", 100);
            EXPECT_EQ(rest.find(way.key[0] == '\x1b' ? "[A" : way.key), std::string::npos) << rest;
            // Nothing of the key is left for the shell to read: the next
            // line the user types reaches it alone.
            ASSERT_EQ(write(terminal, "\n", 1), 1);
            EXPECT_EQ(read_until(user_side, "\n"), "\n");
        }
        close(user_side);
        close(terminal);
    }
}

TEST_F(EndToEndTest, PauseWithoutATerminalTakesOneByteAndNeverWaits)
{
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    ASSERT_EQ(write(pipe_ends[1], "xy", 2), 2);
    close(pipe_ends[1]);
    const int directory = open(files().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);

    const struct {
        const char* what;
        int standard_input;
    } inputs[] = {
        {"two bytes in a pipe", pipe_ends[0]},
        {"no standard input at all", RunOptions::CLOSED_INPUT},
        {"a directory, which cannot be read", directory},
    };
    const std::string asked_and_paused = BANNER + NO_ARGUMENTS + PAUSE;
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.what);
        RunOptions options;
        options.standard_input = input.standard_input;
        // A run that hangs is ended, and so fails, instead of hanging the test.
        options.seconds_allowed = 10;
        EXPECT_EQ(run_built_tool({}, options), asked_and_paused);
    }
    char left[2] = {};
    EXPECT_EQ(read(pipe_ends[0], left, sizeof left), 1);
    EXPECT_EQ(left[0], 'y');
    close(pipe_ends[0]);
    close(directory);
}

}  // namespace
