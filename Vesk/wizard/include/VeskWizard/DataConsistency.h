// The data consistency dialog: what the last analysis checked and found, saved as a log on request.
#pragma once

#include <QDialog>
#include <vector>

#include "VeskWizard/DataSourceModel.h"

class QTextEdit;
class QPushButton;

class CDataConsistency : public QDialog {
    Q_OBJECT
public:
    explicit CDataConsistency(QWidget* parent = nullptr);

    // Filled by the data source page before each run.
    VeskWizard::ConsistencyCheck check;

    // Translates the texts and fills the edit box with the log of `check`; exec() does it too.
    void Prepare();
    int exec() override;

    // Empties the edit box; the error list stays.
    void OnClear();
    // Asks for a folder and writes the edit box's text there as the log of this survey.
    void OnSaveToFile();

    QString Text() const;

private:
    QTextEdit* text_;
    QPushButton* clear_;
    QPushButton* save_;
    QPushButton* close_;
};
