// The program Vesk: the furnace survey wizard.
#include <cstdio>

#include "VeskCore/CommandServer.h"
#include "VeskSetup/InitialSetup.h"
#include "VeskShell/VeskApp.h"
#include "VeskWizard/Register.h"

namespace {

// Other PCs list, fetch and send profiles through the command server while the program runs. A
// server that cannot listen (the port is taken, e.g. by a second instance) costs only that; the
// shell tells the user.
bool StartCommandServer()
{
    if (const int rc = CommandServer::Instance().Listen(); rc != 0) {
        std::fprintf(stderr, "Vesk: the command server cannot listen on %s (code %d); other PCs cannot reach this one\n",
                     CommandServerAddress().c_str(), rc);
        return false;
    }
    return true;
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
