// The program Vesk: the furnace survey wizard.
#include "VeskSetup/InitialSetup.h"
#include "VeskShell/VeskApp.h"
#include "VeskWizard/Register.h"

int main(int argc, char** argv)
{
    RegisterSetupPages();
    VeskWizard::RegisterPages();
    return VeskShell::RunVesk(argc, argv);
}
