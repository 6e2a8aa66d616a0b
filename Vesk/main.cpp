// The program Vesk: the furnace survey wizard.
#include "VeskShell/VeskApp.h"

int main(int argc, char** argv) { return VeskShell::RunVesk(argc, argv); }
