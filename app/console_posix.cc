#include "app/console.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace {

constexpr char PAUSE_PROMPT[] = "Press any key to continue . . . ";

// The terminal settings to put back if a signal ends the program during the
// wait.  Only the signal handler and wait_for_key_in_terminal touch it; a
// signal handler can reach nothing but a global.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
struct termios saved_terminal;

constexpr int SIGNALS_THAT_END_THE_WAIT[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restore_terminal_and_die(int signal_number)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void read_one_byte()
{
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
}

// One key, without Enter and without echo.  Ctrl-C is read as a key like any
// other, so the settings are always restored here; a signal sent from
// elsewhere restores them in its handler.
void wait_for_key_in_terminal()
{
    if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) {
        read_one_byte();
        return;
    }
    struct sigaction restore {};
    restore.sa_handler = restore_terminal_and_die;
    sigemptyset(&restore.sa_mask);
    struct sigaction previous[std::size(SIGNALS_THAT_END_THE_WAIT)];
    for (std::size_t i = 0; i < std::size(SIGNALS_THAT_END_THE_WAIT); ++i) {
        sigaction(SIGNALS_THAT_END_THE_WAIT[i], &restore, &previous[i]);
    }

    struct termios single_key = saved_terminal;
    single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    single_key.c_cc[VMIN] = 1;
    single_key.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &single_key) == 0) {
        read_one_byte();
        // A key such as an arrow sends several bytes; the rest of them must
        // not reach the shell after the program ends.
        tcflush(STDIN_FILENO, TCIFLUSH);
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    } else {
        read_one_byte();
    }

    for (std::size_t i = 0; i < std::size(SIGNALS_THAT_END_THE_WAIT); ++i) {
        sigaction(SIGNALS_THAT_END_THE_WAIT[i], &previous[i], nullptr);
    }
}

}  // namespace

void prepare_console() {}

void write_output(std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

std::FILE* standard_input_as_bytes()
{
    return stdin;
}

void pause_console()
{
    std::fputs(PAUSE_PROMPT, stdout);
    std::fflush(stdout);
    // Without a terminal (a script, a pipe, /dev/null) take at most one byte
    // and never wait past the end of the input.
    if (isatty(STDIN_FILENO) != 0) {
        wait_for_key_in_terminal();
    } else {
        read_one_byte();
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

bool console_is_own()
{
    return false;
}
