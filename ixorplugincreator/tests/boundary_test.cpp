// Tests of the plug-in boundary's own texts: the shipped source types, connect string.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IxorPlugin.h"

namespace {

TEST(PluginBoundary, ShippedSourceTypes)
{
    EXPECT_EQ(SOURCE_TYPE_OVLEN, 0);
    EXPECT_EQ(SOURCE_TYPE_QUVO, 1);
}

// The connect string is the format filled with type and path; the path goes in as it stands.
TEST(PluginBoundary, ConnectStringIsTheFormatFilledIn)
{
    EXPECT_STREQ(IXOR_CONNECT_STRING_FORMAT, "T=%d;P=%s;");
    const struct {
        int type;
        const char* path;
    } cases[] = {
        {0, ""},
        {0, "/srv/archive/plant.olx"},
        {1, "/recorders/line 3"},
        {1, "/data/a;b=c;"},
        {-7, "Größe °C"},
        {12345, "C:\\Archive\\ovlen.olx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<char> expected(std::string(c.path).size() + 64);
        std::snprintf(expected.data(), expected.size(), IXOR_CONNECT_STRING_FORMAT, c.type, c.path);
        EXPECT_EQ(IxorConnectString(c.type, c.path), std::string(expected.data()));
    }
}

}  // namespace
