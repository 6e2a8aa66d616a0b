// The address of a remote-command peer: its transport type and "host:port" text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Vemra::Wirelet {

constexpr int TRANSPORT_TYPE_TCP = 0;  // the only transport there is

class Endpoint {
public:
    Endpoint();  // type 0, address ""
    Endpoint(const std::string& address, int transportType);
    Endpoint(const Endpoint& other);
    Endpoint& operator=(const Endpoint& other);
    ~Endpoint();

    void SetAddress(const std::string& address);
    std::string GetAddress() const;
    void SetTransportType(int transportType);
    int GetTransportType() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Splits "host:port" at its first ":": the host is the text before it, the port the decimal
// digits that lead the text after it (0 when there are none). 0, or 10 for a text without ":" or
// a port above 65535 (refused rather than wrapped); host and port are then untouched.
int SplitAddress(const std::string& address, std::string* host, std::uint16_t* port);

}  // namespace Vemra::Wirelet
