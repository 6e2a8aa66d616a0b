// The program Vesk: the furnace survey wizard.
#include <cstdio>
#include <vector>

#include "VeskCore/CommandServer.h"
#include "VeskSetup/InitialSetup.h"
#include "VeskShell/VeskApp.h"
#include "VeskWizard/Register.h"

namespace {

// Other PCs list, fetch and send profiles through the command server while the program runs. A
// server that cannot listen (the port is taken, e.g. by a second instance) costs only that.
void StartCommandServer()
{
    CommandServer& server = CommandServer::Instance();
    if (const int rc = server.Init(); rc != 0) {
        std::fprintf(stderr, "Vesk: the command server cannot be set up for %s (code %d)\n",
                     CommandServerAddress().c_str(), rc);
        return;
    }
    std::vector<Vemra::Farcall::Handler*> handlers;
    CommandHandlerSet::Instance().GetHandlers(handlers);
    for (Vemra::Farcall::Handler* handler : handlers) server.RegisterCommandHandler(handler);
    if (const int rc = server.Start(); rc != 0) {
        std::fprintf(stderr, "Vesk: the command server cannot listen on %s (code %d); other PCs cannot reach this one\n",
                     CommandServerAddress().c_str(), rc);
    }
}

void StopCommandServer()
{
    CommandServer& server = CommandServer::Instance();
    server.Stop();
    server.Shut();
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
