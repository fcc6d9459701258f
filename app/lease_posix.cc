// The read lease on a source, through which Linux tells whether another
// program writes to it while the tool reads it.
#include <cerrno>
#include <csignal>

#include <fcntl.h>

#include "app/files_posix.h"

namespace {

// Set when the system breaks the tool's lease on the source it reads,
// which it does when another program opens the file for writing.  Only
// the signal handler and the lease's two functions below touch it; a
// signal handler can reach nothing but a global.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t lease_broken = 0;

extern "C" void note_broken_lease(int /*signal_number*/)
{
    lease_broken = 1;
}

}  // namespace

void take_read_lease(int fd)
{
    static const bool signal_noted = [] {
        struct sigaction note {};
        note.sa_handler = note_broken_lease;
        note.sa_flags = SA_RESTART;
        sigemptyset(&note.sa_mask);
        return sigaction(SIGIO, &note, nullptr) == 0;
    }();
    // Without its handler, the signal of a break would end the tool.
    if (!signal_noted) {
        return;
    }
    lease_broken = 0;
    static_cast<void>(fcntl(fd, F_SETLEASE, F_RDLCK));
}

bool no_one_else_writes(int fd)
{
    // A break's signal is handled by the time this call returns.
    const int lease = fcntl(fd, F_GETLEASE);
    if (lease_broken != 0) {
        return false;
    }
    // A source that had a writer when it was opened gets its lease now,
    // unless it still has one.
    return lease == F_RDLCK || fcntl(fd, F_SETLEASE, F_RDLCK) == 0 || errno != EAGAIN;
}
