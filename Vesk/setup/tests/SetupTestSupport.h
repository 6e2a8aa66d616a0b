// What the setup library's tests share: a scripted prompt for the test's life and window pictures.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "VeskPrompt/ScriptedPrompt.h"

namespace SetupTest {

// Writes a widget to $VESK_SETUP_SNAPSHOT_DIR/<name>.png when that is set.
inline void Snapshot(QWidget& widget, const char* name)
{
    const char* dir = std::getenv("VESK_SETUP_SNAPSHOT_DIR");
    if (dir == nullptr) return;
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QString(dir) + "/" + name + ".png");
}

// Installs a scripted prompt and keeps a pointer to it.
struct Script {
    VeskPrompt::CScriptedPrompt* prompt;
    VeskPrompt::ScopedPrompt scoped;
    Script() : Script(std::make_unique<VeskPrompt::CScriptedPrompt>()) {}

private:
    explicit Script(std::unique_ptr<VeskPrompt::CScriptedPrompt> owned) : prompt(owned.get()), scoped(std::move(owned)) {}
};

}  // namespace SetupTest
