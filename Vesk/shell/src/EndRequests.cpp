// The signals that ask the program to end, turned into a call on the GUI thread: the handler only
// writes a byte to a pipe (nothing else is safe inside it); the event loop reads it.
#include "VeskShell/EndRequests.h"

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace VeskShell {

namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> signalPipe{-1};
std::array<struct sigaction, kEndSignals.size()> previousActions;

void OnEndSignal(int signal)
{
    const int savedErrno = errno;
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const char byte = static_cast<char>(signal);
        // A full pipe holds a request already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

EndRequests::EndRequests(std::function<void()> onEnd, QObject* parent) : QObject(parent), onEnd_(std::move(onEnd))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without it the signals keep their default action: the program still ends, unasked.
        std::perror("Vesk: no pipe for the end signals");
        return;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    signalPipe.store(writeFd_);
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) sigaction(kEndSignals[i], &action, &previousActions[i]);
}

EndRequests::~EndRequests()
{
    if (readFd_ < 0) return;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) sigaction(kEndSignals[i], &previousActions[i], nullptr);
    signalPipe.store(-1);
    ::close(writeFd_);
    ::close(readFd_);
}

void EndRequests::Drain()
{
    bool requested = false;
    char bytes[64];
    ssize_t got = 0;
    while ((got = ::read(readFd_, bytes, sizeof bytes)) > 0 || (got < 0 && errno == EINTR))
        requested = requested || got > 0;
    // Several signals before the loop came round ask for one end.
    if (requested && onEnd_) onEnd_();
}

}  // namespace VeskShell
