// Endpoint values and the split of an address text into host and port.
#include "Wirelet/Endpoint.h"

#include "Farcall/Wire.h"

namespace Vemra::Wirelet {

// Keeps an address text and a transport type behind a pointer and splits such a text into host and
// port. Copying an endpoint copies the values, so no two endpoints share state. The setters check
// nothing; a malformed address shows only when SplitAddress reads it.
struct Endpoint::Impl {
    int transportType = TRANSPORT_TYPE_TCP;
    std::string address;
};

Endpoint::Endpoint() : d_(std::make_unique<Impl>()) {}

Endpoint::Endpoint(const std::string& address, int transportType) : d_(std::make_unique<Impl>(Impl{transportType, address})) {}

Endpoint::Endpoint(const Endpoint& other) : d_(std::make_unique<Impl>(*other.d_)) {}

Endpoint& Endpoint::operator=(const Endpoint& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

Endpoint::~Endpoint() = default;

void Endpoint::SetAddress(const std::string& address) { d_->address = address; }

std::string Endpoint::GetAddress() const { return d_->address; }

void Endpoint::SetTransportType(int transportType) { d_->transportType = transportType; }

int Endpoint::GetTransportType() const { return d_->transportType; }

int SplitAddress(const std::string& address, std::string* host, std::uint16_t* port)
{
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos || host == nullptr || port == nullptr) return Farcall::Wire::RC_SOCKET;
    unsigned long value = 0;
    // Reading ends at the first character that is no digit, so "host:80x" gives 80 and "host:"
    // gives 0.
    for (std::size_t i = colon + 1; i < address.size() && address[i] >= '0' && address[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned long>(address[i] - '0');
        // Checked after each digit, so value stays below 655360 and cannot overflow; 65536 fails
        // before either output is written.
        if (value > 65535) return Farcall::Wire::RC_SOCKET;
    }
    *host = address.substr(0, colon);
    *port = static_cast<std::uint16_t>(value);
    return Farcall::Wire::RC_SUCCESS;
}

}  // namespace Vemra::Wirelet
