// The detail-data step's instrumentation tab: the test instrument and the appliance instruments.
#pragma once

#include <string>

#include "FListModel.h"
#include "Tessel/VeskReportDef.h"
#include "VeskShell/Pages.h"

// Holds a wizard tab where one test instrument is edited in single fields and a list of appliance
// instruments in a grid. Grid rows are built from survey entries and read back into them, so
// between loading and storing the page the grid carries the list.
class CFListCtrl;
class QDateTimeEdit;
class QLineEdit;

namespace VeskWizard {

// ---- instrumentation tab ----------------------------------------------------------------------------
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

    QLineEdit* Model() const { return model_; }
    QLineEdit* Serial() const { return serial_; }
    QLineEdit* Certificate() const { return certificate_; }
    // QDateTimeEdit cannot hold an empty date, so a caller must test for the minimum before taking
    // the value as a real expiry.
    QDateTimeEdit* Expiry() const { return expiry_; }  // its minimum date reads as "not set"
    QLineEdit* AppModel() const { return appModel_; }
    QLineEdit* AppSerial() const { return appSerial_; }
    QLineEdit* AppFunction() const { return appFunction_; }
    QDateTimeEdit* AppDate() const { return appDate_; }
    CFListCtrl* Grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    int OnNotify(FL_NOTIFYINFO& info);
    // Counterpart of ReadRow: a field that one handles and the other leaves out does not survive
    // the trip through the grid.
    void AppendRow(const ReportTessel::VeskReportDef::ApplianceInstrument& entry);
    ReportTessel::VeskReportDef::ApplianceInstrument ReadRow(FLHandle row) const;
    std::string DateText(const SYSTEMTIME& time) const;

    int editProfile_ = -1;
    int buttonProfile_ = -1;
    std::string dateFormat_;
    // Qt calls showEvent on each show, not just the first, so one-time sizing needs a flag that
    // outlasts the call.
    bool sized_ = false;

    // These stay null until the widgets are created, and the accessors hand them out unchecked.
    QLineEdit* model_ = nullptr;
    QLineEdit* serial_ = nullptr;
    QLineEdit* certificate_ = nullptr;
    QDateTimeEdit* expiry_ = nullptr;
    QLineEdit* appModel_ = nullptr;
    QLineEdit* appSerial_ = nullptr;
    QLineEdit* appFunction_ = nullptr;
    QDateTimeEdit* appDate_ = nullptr;
    CFListCtrl* grid_ = nullptr;
};

}  // namespace VeskWizard
