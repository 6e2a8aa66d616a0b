// The detail-data step's instrumentation tab: the test instrument and the appliance instruments.
#pragma once

#include <string>

#include "FListModel.h"
#include "Tessel/VeskReportDef.h"
#include "VeskShell/Pages.h"

class CFListCtrl;
class QDateTimeEdit;
class QLineEdit;

namespace VeskWizard {

// ---- instrumentation tab (341) ----------------------------------------------------------------------
class CDDDInstrumentation : public CBaseDialog {
    Q_OBJECT
public:
    explicit CDDDInstrumentation(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    void OnAdd();
    void OnRemove();
    void OnMove(bool up);

    QLineEdit* model = nullptr;
    QLineEdit* serial = nullptr;
    QLineEdit* certificate = nullptr;
    QDateTimeEdit* expiry = nullptr;  // its minimum date reads as "not set"
    QLineEdit* appModel = nullptr;
    QLineEdit* appSerial = nullptr;
    QLineEdit* appFunction = nullptr;
    QDateTimeEdit* appDate = nullptr;
    CFListCtrl* grid = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int OnNotify(FL_NOTIFYINFO& info);
    void AppendRow(const ReportTessel::VeskReportDef::ApplianceInstrument& entry);
    ReportTessel::VeskReportDef::ApplianceInstrument ReadRow(FLHandle row) const;
    std::string DateText(const SYSTEMTIME& time) const;

    int editProfile_ = -1;
    int buttonProfile_ = -1;
    std::string dateFormat_;
    bool sized_ = false;
};

}  // namespace VeskWizard
