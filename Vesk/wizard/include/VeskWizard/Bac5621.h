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

// ---- BAC5621 analysis -------------------------------------------------------------------------------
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
    void Navigate(Step toStep);

    QCheckBox* Enable() const { return enable_; }
    QComboBox* TestTc() const { return testTc_; }
    QComboBox* ProcessTc() const { return processTc_; }
    CFListCtrl* Grid() const { return grid_; }
    QPushButton* Next() const { return next_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableCompare();

    QGroupBox* group_ = nullptr;
    QLabel* title_ = nullptr;
    std::string tcPrefix_ = "TC";
    std::string ctcPrefix_ = "CTC";

    QCheckBox* enable_ = nullptr;
    QComboBox* testTc_ = nullptr;
    QComboBox* processTc_ = nullptr;
    CFListCtrl* grid_ = nullptr;
    QPushButton* next_ = nullptr;
};

}  // namespace VeskWizard
