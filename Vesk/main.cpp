// The program Vesk: the furnace survey wizard.
#include "VeskShell/VeskApp.h"
#include "VeskSetup/InitialSetup.h"

int main(int argc, char** argv)
{
    RegisterSetupPages();
    return VeskShell::RunVesk(argc, argv);
}
