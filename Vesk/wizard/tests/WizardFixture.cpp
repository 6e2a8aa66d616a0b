// One application and one prepared temporary data folder for the wizard tests.
#include "WizardFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "VeskShell/VeskApp.h"

namespace WizardTest {

namespace {

struct Environment {
    Environment()
    {
        char pattern[] = "/tmp/vesk_wizard_tests_XXXXXX";
        root = mkdtemp(pattern);
        data = root + "/data";
        setenv("VESK_DATA_DIR", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        std::string problem;
        if (!VeskShell::PrepareDataFolder(data, VESK_BIN_DIR, problem)) ADD_FAILURE() << problem;
    }
    ~Environment()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
    std::string data;
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

}  // namespace

QApplication& App()
{
    Env();
    // Never destroyed: Qt's own globals go away at exit in an order a static object would outlive.
    static int argc = 1;
    static char name[] = "vesk_wizard_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

const std::string& DataFolder() { return Env().data; }

}  // namespace WizardTest
