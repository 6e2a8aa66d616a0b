// Endpoint values and the split of an address text into host and port.
#include "Wirelet/Endpoint.h"

#include <gtest/gtest.h>

namespace {

using namespace Vemra::Wirelet;

TEST(Endpoint, CopiesAreIndependent)
{
    Endpoint a;
    EXPECT_EQ(a.GetTransportType(), TRANSPORT_TYPE_TCP);
    EXPECT_EQ(a.GetAddress(), "");
    Endpoint b("pc-7:10800", 0);
    a = b;
    b.SetAddress("other:1");
    b.SetTransportType(3);
    EXPECT_EQ(a.GetAddress(), "pc-7:10800");
    EXPECT_EQ(a.GetTransportType(), 0);
    const Endpoint& self = a;
    a = self;
    EXPECT_EQ(a.GetAddress(), "pc-7:10800");
    Endpoint c(b);
    EXPECT_EQ(c.GetAddress(), "other:1");
    EXPECT_EQ(c.GetTransportType(), 3);
}

TEST(Endpoint, SplitAddress)
{
    const struct {
        const char* address;
        int rc;
        const char* host;
        std::uint16_t port;
    } cases[] = {
        {"127.0.0.1:10800", 0, "127.0.0.1", 10800},
        {"pc-7:10900", 0, "pc-7", 10900},
        {"host:10800abc", 0, "host", 10800},  // leading digits
        {"host:", 0, "host", 0},
        {"host:x1", 0, "host", 0},
        {":10800", 0, "", 10800},  // no host: every interface for a server
        {"host:65535", 0, "host", 65535},
        {"host:1:2", 0, "host", 1},  // split at the first colon
        {"host:65536", 10, "kept", 7},  // refused rather than wrapped to 0
        {"host:4294977096", 10, "kept", 7},
        {"host", 10, "kept", 7},
        {"", 10, "kept", 7},
    };
    for (const auto& c : cases) {
        std::string host = "kept";
        std::uint16_t port = 7;
        EXPECT_EQ(SplitAddress(c.address, &host, &port), c.rc) << c.address;
        EXPECT_EQ(host, c.host) << c.address;
        EXPECT_EQ(port, c.port) << c.address;
    }
}

}  // namespace
