// The program Vesk: the furnace survey wizard.
#include <csignal>
#include <cstddef>

#include "VeskCore/CommandServer.h"
#include "VeskDb/VeskDb.h"
#include "VeskSetup/InitialSetup.h"
#include "VeskShell/VeskApp.h"
#include "VeskWizard/Register.h"

namespace {

// The signals that ask the program to end (the shell's end requests take them over).
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr std::size_t kEndSignalCount = sizeof kEndSignals / sizeof kEndSignals[0];
struct sigaction endRequests[kEndSignalCount];
bool chained = false;

// A request to end must not wait behind the configuration database: with "vesk.data" held by
// another program, the close sequence's calls and a peer's store each waited their busy time-out
// in turn (15 s for the program to end). The waits are ended here, in the signal itself, as the
// GUI thread may be inside such a wait when it comes; then the shell's handler takes the request.
void OnEndSignal(int signal, siginfo_t* info, void* context)
{
    VeskDb::DbEndWaits();
    for (std::size_t i = 0; i < kEndSignalCount; ++i) {
        if (kEndSignals[i] != signal) continue;
        const struct sigaction& next = endRequests[i];
        if ((next.sa_flags & SA_SIGINFO) != 0) {
            next.sa_sigaction(signal, info, context);
        } else if (next.sa_handler != SIG_IGN && next.sa_handler != SIG_DFL) {
            next.sa_handler(signal);
        } else if (next.sa_handler == SIG_DFL) {
            // Without the shell's handler the signal ends the program as it would have.
            sigaction(signal, &next, nullptr);
            std::raise(signal);
        }
    }
}

// Put in front of the handlers the shell has set by the time the window is up, and taken away
// again before the shell takes its own away.
void ChainEndSignals()
{
    struct sigaction action = {};
    action.sa_sigaction = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (std::size_t i = 0; i < kEndSignalCount; ++i) sigaction(kEndSignals[i], &action, &endRequests[i]);
    chained = true;
}

void UnchainEndSignals()
{
    if (!chained) return;
    for (std::size_t i = 0; i < kEndSignalCount; ++i) sigaction(kEndSignals[i], &endRequests[i], nullptr);
    chained = false;
}

// Other PCs list, fetch and send profiles through the command server while the program runs. A
// server that cannot listen (the port is taken, e.g. by a second instance) costs only that; the
// shell tells the user, in a message or, unattended, on standard error.
bool StartCommandServer()
{
    ChainEndSignals();
    return CommandServer::Instance().Listen() == 0;
}

void StopCommandServer()
{
    CommandServer& server = CommandServer::Instance();
    server.Stop();
    server.Shut();
    UnchainEndSignals();
}

}  // namespace

int main(int argc, char** argv)
{
    VeskShell::CommandServer().start = StartCommandServer;
    VeskShell::CommandServer().stop = StopCommandServer;
    RegisterSetupPages();
    VeskWizard::RegisterPages();
    return VeskShell::RunVesk(argc, argv);
}
