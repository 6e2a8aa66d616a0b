// Test environment of the wizard: one application and one prepared data folder per process.
#pragma once

#include <QApplication>
#include <string>

namespace WizardTest {

// The application; made on first use with the data folder prepared from the built program files.
QApplication& App();
const std::string& DataFolder();

}  // namespace WizardTest
