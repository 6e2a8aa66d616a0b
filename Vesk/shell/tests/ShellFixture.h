// Test environment of the shell: one application and one temporary data folder per process.
#pragma once

#include <QApplication>
#include <QString>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "VeskShell/Steps.h"

class CMainFrame;
namespace VeskPrompt {
class ScopedPrompt;
}

// A step in a test's message: its name in the step table and its id.
void PrintTo(Step step, std::ostream* out);

namespace ShellTest {

// The application; made on first use with the data folder prepared from the built program files.
QApplication& App();
// The temporary data folder ($VESK_DATA_DIR of the process).
const std::string& DataFolder();

// A lexicon key that is shown instead of its text: an all-caps identifier with underscores
// ("IDC_FOO", "Save: IDS_SAVE_AS"), anywhere in `text`.
bool LooksLikeKey(const QString& text);

// Closes and deletes a main window, answering No to the save question, and opens the
// configuration database again for the next window of the process.
void CloseMainWindow(CMainFrame* frame);

// Answers the message boxes: records each key and gives the next answer (Ok when none is left).
struct Messages {
    Messages();
    ~Messages();
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    std::vector<QString> keys;
    std::vector<int> answers;

private:
    std::unique_ptr<VeskPrompt::ScopedPrompt> scope_;
};

}  // namespace ShellTest
