// The generator exception; defined out of line so its type information lives in the library
// and a caller in another module catches it by type.
#include "Generator/VeskException.h"

namespace VeskError {

VeskException::VeskException(const char* message) : message_(message != nullptr ? message : "") {}
VeskException::VeskException(const std::string& message) : message_(message) {}
VeskException::VeskException(const VeskException& other) = default;
VeskException& VeskException::operator=(const VeskException& other) = default;
VeskException::~VeskException() = default;

const char* VeskException::what() const noexcept { return message_.c_str(); }

}  // namespace VeskError
