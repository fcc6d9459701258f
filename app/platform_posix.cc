#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "app/platform.h"

namespace {

// Read, write and execute for owner, group and others.  A converted file
// never becomes set-user-ID, set-group-ID or sticky.
constexpr mode_t PERMISSION_BITS = S_IRWXU | S_IRWXG | S_IRWXO;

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

// Opens `path` if it is a regular file, and gives its descriptor, or -1.
// The type is judged from the open file, so no other file can take the
// name's place after the check.  Opening does not wait: a FIFO with no one
// at its other end would hold it for ever.  Creating makes only regular
// files, so a refused name was never created.
int open_regular_file(const std::string& path, int flags, mode_t mode)
{
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    const int status_flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status_flags < 0 ||
        fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A stream over `fd`, which it then owns; nullptr, with `fd` closed, if
// there is none.
std::FILE* stream_from(int fd, const char* mode)
{
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

}  // namespace

// A terminal takes the program's bytes as they are.
void prepare_console() {}

void write_output(std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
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

bool sync_to_storage(std::FILE* file)
{
    return fsync(fileno(file)) == 0;
}

std::optional<FileStamp> stamp_of_open_file(std::FILE* file)
{
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        return std::nullopt;
    }
    constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;
    return FileStamp{static_cast<std::uint64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec) * NANOSECONDS_PER_SECOND +
                         status.st_mtim.tv_nsec};
}

std::string name_as_opened(const std::string& path)
{
    return path;
}

std::filesystem::path path_from_bytes(const std::string& bytes)
{
    return {bytes};
}

std::FILE* open_for_reading(const std::string& path)
{
    return stream_from(open_regular_file(path, O_RDONLY, 0), "rb");
}

std::FILE* open_for_writing(const std::string& path, std::FILE* model)
{
    // The bits come from the open file, not from its name, so no other file
    // can take its place in between.  A private weapon file stays private.
    struct stat model_status {};
    if (fstat(fileno(model), &model_status) != 0) {
        return nullptr;
    }
    // Emptied only once it is known to be a regular file.
    const int fd =
        open_regular_file(path, O_WRONLY | O_CREAT, model_status.st_mode & PERMISSION_BITS);
    if (fd >= 0 && ftruncate(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    return stream_from(fd, "wb");
}

bool remove_file(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}
