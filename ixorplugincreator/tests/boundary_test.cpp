// Tests of the plug-in boundary's own texts: library file names by source type, connect string.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IxorPlugin.h"

namespace {

TEST(PluginBoundary, LibraryFileNamesBySourceType)
{
    const struct {
        int type;
        const char* browser;
        const char* history;
    } cases[] = {
        {SOURCE_TYPE_OVLEN, "ixorbrauvik_browser.dll", "ixorbrauvik_history.dll"},
        {SOURCE_TYPE_QUVO, "ixor_quvo_direct_browser.dll", "ixor_quvo_direct_history.dll"},
        {2, "", ""},
        {-1, "", ""},
    };
    EXPECT_EQ(SOURCE_TYPE_OVLEN, 0);
    EXPECT_EQ(SOURCE_TYPE_QUVO, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(IxorBrowserFileName(c.type), c.browser);
        EXPECT_STREQ(IxorHistoryFileName(c.type), c.history);
    }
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
