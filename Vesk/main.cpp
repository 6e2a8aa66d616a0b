// The program Vesk: the furnace survey wizard.
#include "VeskCore/CommandServer.h"
#include "VeskSetup/InitialSetup.h"
#include "VeskShell/VeskApp.h"
#include "VeskWizard/Register.h"

namespace {

// Other PCs list, fetch and send profiles through the command server while the program runs. A
// server that cannot listen (the port is taken, e.g. by a second instance) costs only that; the
// shell tells the user, in a message or, unattended, on standard error.
bool StartCommandServer() { return CommandServer::Instance().Listen() == 0; }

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
