// The BAC5621 analysis step: pairs of test and process thermocouples to compare.
#pragma once

#include <string>

#include "VeskShell/Pages.h"

class CFListCtrl;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace VeskWizard {

// ---- BAC5621 analysis (364) -------------------------------------------------------------------------
class CBAC5621AnalysisDialog : public CBaseDialog {
    Q_OBJECT
public:
    explicit CBAC5621AnalysisDialog(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    void OnAdd();
    void OnRemove();
    // Whether the page may be left by its own buttons; tells the engineer why not.
    bool CanLeave();
    void Navigate(int toStep);

    QCheckBox* enable = nullptr;
    QComboBox* testTc = nullptr;
    QComboBox* processTc = nullptr;
    CFListCtrl* grid = nullptr;
    QPushButton* next = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableCompare();

    QGroupBox* group_ = nullptr;
    QLabel* title_ = nullptr;
    std::string tcPrefix_ = "TC";
    std::string ctcPrefix_ = "CTC";
};

}  // namespace VeskWizard
