// The stability-criteria page: monitoring threshold, stable period and a start rule per setpoint.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "FListModel.h"
#include "VeskShell/Pages.h"
#include "VeskWizard/WizardPage.h"
#include "VeskWizard/SurveyTables.h"

class CFListCtrl;
class QLabel;
class QSpinBox;

class CDlgStabilityCriteria : public CWizardPage {
    Q_OBJECT
public:
    static constexpr Step kStepId = Step::StabilityCriteria;
    explicit CDlgStabilityCriteria(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    int OnCriteriaEditEnd(FL_NOTIFYINFO& info);
    int OnPickStartTime(FL_NOTIFYINFO& info);

    CFListCtrl* Grid() const { return grid_; }
    QSpinBox* Threshold() const { return threshold_; }
    QSpinBox* StablePeriod() const { return period_; }
    // The text a time (a reading of the recording's clock, VeskWizard::ClockSeconds) shows in the
    // start column.
    QString FormatTime(long long seconds) const;

private:
    void FillCriteriaItems();
    void SetStartCell(FLHandle row, int type, long long seconds, int delay);
    // Whether a Real Time start typed for `row` names one moment of the recording's clock; a time
    // it skips or shows twice is refused, naming the change. Before a Connect it is taken as
    // typed, and the engineer told that the clock is not known yet.
    bool TakesStartTime(FLHandle row, const SYSTEMTIME& typed);
    std::string Number(double value) const;

    std::vector<VeskWizard::Setpoint> setpoints_;
    std::string shownThreshold_;
    std::string shownPeriod_;
    int editProfile_ = -1;
    int buttonProfile_ = -1;
    int listProfile_ = -1;
    CFListCtrl* grid_;
    QSpinBox* threshold_;
    QSpinBox* period_;
    QLabel* unit_;
};
