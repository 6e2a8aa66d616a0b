// The detail-data step's correction factor tabs (thermocouple and recorder) and their copy-to dialog.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FListModel.h"
#include "Tessel/VeskReportDef.h"
#include "VeskShell/Pages.h"

class CFListCtrl;
class QCheckBox;
class QListWidget;
class QPushButton;

namespace VeskWizard {

// ---- copy-to dialog ---------------------------------------------------------------------------------
class CDDDCopyToDlg : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        std::string label;
        bool ticked = true;
    };
    explicit CDDDCopyToDlg(QWidget* parent = nullptr);
    // 1 when the key is already present (the entry stays as it was), else 0.
    int AddItem(const std::string& label, int key);
    void ClearItems() { entries_.clear(); }
    const std::map<int, Entry>& Entries() const { return entries_; }
    std::map<int, Entry>& Entries() { return entries_; }
    // Runs the dialog modally (through the run hook when one is set): Accepted or Rejected.
    int Run();
    // Lets tests answer the dialog: the hook gets the filled dialog and returns the result.
    static void SetRunHook(std::function<int(CDDDCopyToDlg&)> hook);

    QListWidget* List() const { return list_; }

private:
    void Fill();
    std::map<int, Entry> entries_;

    QListWidget* list_ = nullptr;
};

// ---- correction factor tabs -------------------------------------------------------------------------
class CDDDCorrectionFactors : public CBaseDialog {
    Q_OBJECT
public:
    struct Kind {
        Step templateId;
        const char* section;
        int ReportTessel::VeskReportDef::*useSwitch;
        std::vector<ReportTessel::VeskReportDef::Correction> ReportTessel::VeskReportDef::*list;
        const char* groupKey;
        const char* groupEnglish;
        const char* checkKey;
        const char* checkEnglish;
        const char* topInfoKey;  // null: none
        const char* topInfoEnglish;
        const char* bottomInfoKey;
        const char* bottomInfoEnglish;
    };
    CDDDCorrectionFactors(const Kind& kind, QWidget* parent);
    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    void OnClearAll();
    void OnCopyTo();
    std::string ChannelTip(int line) const;

    QCheckBox* Use() const { return use_; }
    CFListCtrl* Grid() const { return grid_; }
    QPushButton* CopyTo() const { return copyTo_; }
    QPushButton* ClearAll() const { return clearAll_; }
    CDDDCopyToDlg* CopyDialog() const { return copyDialog_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    int OnNotify(FL_NOTIFYINFO& info);
    // Ends an edit left open in a cell, the typed text taken as Enter would take it.
    void EndCellEdit();
    // The factor the cell of survey thermocouple t (position) at setpoint s stands for, and
    // recording the one it now stands for.
    double CellFactor(std::size_t t, std::size_t s) const;
    void SetFactor(std::size_t t, std::size_t s, double factor);
    int SetpointColumnWidth() const;
    void BuildTable();
    void FillValues();

    Kind kind_;
    int valueProfile_ = -1;
    std::vector<ReportTessel::VeskReportDef::Setpoint> setpoints_;
    std::vector<ReportTessel::VeskReportDef::Thermocouple> tcs_;
    std::vector<ReportTessel::VeskReportDef::Correction> corrections_;

    QCheckBox* use_ = nullptr;
    CFListCtrl* grid_ = nullptr;
    QPushButton* copyTo_ = nullptr;
    QPushButton* clearAll_ = nullptr;
    CDDDCopyToDlg* copyDialog_ = nullptr;
};

class CDDDTCCorrectionFactors : public CDDDCorrectionFactors {
    Q_OBJECT
public:
    explicit CDDDTCCorrectionFactors(QWidget* parent = nullptr);
};

class CDDDRecCorrectionFactors : public CDDDCorrectionFactors {
    Q_OBJECT
public:
    explicit CDDDRecCorrectionFactors(QWidget* parent = nullptr);
};

}  // namespace VeskWizard
