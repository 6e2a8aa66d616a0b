// The trends setup step: its Calvane and energy trend tabs; the registration of the detail-data, thermal images, trends and BAC5621 steps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FListModel.h"
#include "Tessel/VeskReportDef.h"
#include "VeskShell/Pages.h"

class CFListCtrl;
class QLineEdit;

namespace VeskWizard {

// ---- Calvane trends tab -----------------------------------------------------------------------------
class CTSCalvaneTrend : public CBaseDialog {
    Q_OBJECT
public:
    explicit CTSCalvaneTrend(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    void OnCopySp1ToAll();
    void OnSelectAll(bool check);

    CFListCtrl* Grid() const { return grid_; }

private:
    void BuildTable();
    std::vector<FLHandle> TcRows() const;

    int checkProfile_ = -1;
    std::vector<ReportTessel::VeskReportDef::Setpoint> setpoints_;
    std::vector<ReportTessel::VeskReportDef::Thermocouple> tcs_;

    CFListCtrl* grid_ = nullptr;
};

// ---- energy trend tab -------------------------------------------------------------------------------
class CTSEnergyTrend : public CBaseDialog {
    Q_OBJECT
public:
    // Picks a data item: true with the data source's name and the item's path when confirmed.
    using DataItemPicker = std::function<bool(QWidget* parent, std::string& source, std::string& path)>;
    // What the "..." buttons open: the select-data-item dialog unless another picker is set (an
    // empty one brings the dialog back).
    static void SetDataItemPicker(DataItemPicker picker);

    explicit CTSEnergyTrend(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    void OnPick(int index);
    // A voltage typed that is no number above 0 is refused with a message and the box shows the
    // stored one again; false then.
    bool TakeVoltage();

    QLineEdit* Voltage() const { return voltage_; }
    QLineEdit* Item(int index) const { return items_[index]; }

private:
    QLineEdit* voltage_ = nullptr;
    std::string shownVoltage_;  // the stored voltage as the box showed it
    QLineEdit* items_[3] = {};
};

// ---- trends setup -----------------------------------------------------------------------------------
class CDlgTrendsSetup : public CTabHost {
    Q_OBJECT
public:
    explicit CDlgTrendsSetup(QWidget* parent = nullptr);
    CTSCalvaneTrend* Calvane() const { return calvane_; }
    CTSEnergyTrend* Energy() const { return energy_; }

private:
    CTSCalvaneTrend* calvane_;
    CTSEnergyTrend* energy_;
};

}  // namespace VeskWizard
