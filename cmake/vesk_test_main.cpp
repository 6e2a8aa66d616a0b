// Main of every test binary: a fixed time zone and locale, the binary's own variables, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <unistd.h>

// Defined per test binary by vesk_add_test: "NAME=VALUE" entries, ending with a null.
extern const char* const kVeskTestEnvironment[];
// The folder CTest runs the binary in (build/bin), where fixtures and plug-ins resolve.
extern const char* const kVeskTestWorkingDirectory;

int main(int argc, char** argv)
{
    // Tests that care about the zone or the locale set their own; everything else runs alike
    // on every machine.
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    tzset();
    // A developer may point a variable elsewhere from the shell, so these do not overwrite.
    for (const char* const* entry = kVeskTestEnvironment; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto eq = text.find('=');
        if (eq != std::string::npos) setenv(text.substr(0, eq).c_str(), text.substr(eq + 1).c_str(), 0);
    }
    // A binary run by hand from anywhere finds what CTest's runs find.
    if (chdir(kVeskTestWorkingDirectory) != 0) {
        std::perror(kVeskTestWorkingDirectory);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
