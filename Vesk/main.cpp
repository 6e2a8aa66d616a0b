// The program Vesk: the furnace survey wizard.
#include "VeskShell/VeskApp.h"
#ifdef VESK_WITH_WIZARD
#include "VeskWizard/Register.h"
#endif

int main(int argc, char** argv)
{
#ifdef VESK_WITH_WIZARD
    VeskWizard::RegisterPages();
#endif
    return VeskShell::RunVesk(argc, argv);
}
