// The setpoint page: the survey's setpoints with their tolerance bands and the report's band colours.
#pragma once

#include <vector>

#include "FListModel.h"
#include "VeskShell/Pages.h"
#include "VeskWizard/WizardPage.h"
#include "VeskWizard/SurveyTables.h"

class CFListCtrl;
class CColorButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QGroupBox;
class QPushButton;

class CDlgSetpointSetup : public CWizardPage {
    Q_OBJECT
public:
    static constexpr Step kStepId = Step::Setpoints;
    explicit CDlgSetpointSetup(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    void SetSetpointCount(int count);
    // The grid's end of an edit: 0 accepts (the text may have been rewritten), 1 refuses.
    int OnSetpointEditEnd(FL_NOTIFYINFO& info);
    void OnSameColour();

    CFListCtrl* Grid() const { return grid_; }
    QComboBox* CountList() const { return count_; }
    CColorButton* AboveColour() const { return above_; }
    CColorButton* BelowColour() const { return below_; }
    QCheckBox* SameColour() const { return same_; }

private:
    void AddSetpointRow();
    std::string Number(double value) const;
    void SetTolerances(FLHandle row, const VeskWizard::Tolerances& band);

    std::vector<VeskWizard::Setpoint> setpoints_;
    int editProfile_ = -1;
    CFListCtrl* grid_;
    QComboBox* count_;
    CColorButton* above_;
    CColorButton* below_;
    QLabel* belowLabel_;
    QCheckBox* same_;
};
