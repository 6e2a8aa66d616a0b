// The one exception type of the report generator: a report element or element part it needs is
// missing or out of range. Thrown by value; its text names the method and the element.
#pragma once

#include <exception>
#include <string>

namespace VeskError {

class __attribute__((visibility("default"))) VeskException : public std::exception {
public:
    explicit VeskException(const char* message);
    explicit VeskException(const std::string& message);
    VeskException(const VeskException& other);
    VeskException& operator=(const VeskException& other);
    ~VeskException() override;

    const char* what() const noexcept override;

private:
    std::string message_;
};

}  // namespace VeskError
