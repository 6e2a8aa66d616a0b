// Typing into the program's grid the way a user does, for the tests of the pages that use it.
#pragma once

#include "CFListCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

#include <string>

namespace GridTest {

// Types `keys` into the grid's cell as a user does, each key to whatever has the focus: the first
// key opens the cell's edit box, which takes the rest; Enter ends the edit.
inline void TypeIntoCell(CFListCtrl* grid, FLHandle row, int column, const QString& keys)
{
    grid->setFocus();
    grid->SetFocusCell(row, column, 1);
    for (const QChar key : keys) {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : grid;
        QTest::keyClicks(target, QString(key));
    }
    if (QWidget* editor = grid->EditorWindow()) QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

// Opens the cell's in-place editor with F2, puts `text` in it whole (as a paste does) and presses
// Enter; the grid's reply decides what the cell keeps.
inline void EditCell(CFListCtrl* grid, FLHandle row, int column, const std::string& text)
{
    grid->SetFocusCell(row, column, 1);
    grid->OnKeyDown(fl::kKeyF2);
    auto* editor = qobject_cast<QLineEdit*>(grid->EditorWindow());
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
}

}  // namespace GridTest
