// Defaults of the central database connection settings.
#include "Settings.h"

#include <cstdlib>

namespace VeskRdbm::settings {

namespace {

// Reads connection defaults from the process environment at each call, so a later change of a
// variable shows in the next call. A variable set to empty text counts as set and gives an empty
// string, not the built-in value.
std::string FromEnvironment(const char* name, const char* builtIn)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : builtIn;
}

}  // namespace

std::string DefaultServer() { return FromEnvironment("VESK_CENTRAL_SERVER", "tavo-central"); }
std::string DefaultUser() { return FromEnvironment("VESK_CENTRAL_USER", "vesk"); }
std::string DefaultPassword() { return FromEnvironment("VESK_CENTRAL_PASSWORD", "palwenq"); }
std::string DefaultDatabase() { return FromEnvironment("VESK_CENTRAL_DATABASE", "Tavo_DB"); }
std::string DefaultDriver() { return FromEnvironment("VESK_CENTRAL_DRIVER", "PostgreSQL Unicode"); }

}  // namespace VeskRdbm::settings
