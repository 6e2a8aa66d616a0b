// Typing into the program's grid the way a user does, for the tests of the pages that use it.
#pragma once

#include "CFListCtrl.h"

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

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

}  // namespace GridTest
