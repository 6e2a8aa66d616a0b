// The connection settings' defaults: the built-in values of the original, each overridable.
#pragma once

#include <string>

namespace VeskRdbm::settings {

// Each default comes from its environment variable when that is set, else from the built-in
// value: VESK_CENTRAL_SERVER, VESK_CENTRAL_USER, VESK_CENTRAL_PASSWORD, VESK_CENTRAL_DATABASE,
// VESK_CENTRAL_DRIVER. The password is never written anywhere.
std::string DefaultServer();
std::string DefaultUser();
std::string DefaultPassword();
std::string DefaultDatabase();
std::string DefaultDriver();

}  // namespace VeskRdbm::settings
