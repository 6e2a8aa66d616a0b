// The wizard steps after the stability criteria: BAC5621 analysis, thermal images and the trends setup.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FListModel.h"
#include "Tessel/VeskReportDef.h"
#include "VeskShell/Pages.h"
#include "VeskWizard/DetailPages.h"

class CFListCtrl;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace VeskWizard {

// Hands the detail-data, thermal images, trends setup and BAC5621 pages to the shell's page maker.

// ---- thermal images ---------------------------------------------------------------------------------
class CDlgThermalImages : public CBaseDialog {
    Q_OBJECT
public:
    static constexpr int kSlots = 6;
    explicit CDlgThermalImages(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    void LoadPage() override;
    void StorePage() override;

    void OnBrowse(int slot);
    void OnClear(int slot);
    void OnClearAll();

    QCheckBox* enabled[kSlots] = {};
    QLineEdit* description[kSlots] = {};
    QLineEdit* path[kSlots] = {};

private:
    CaptionSet captions_{"IDD_THERMAL_IMAGES"};
    QLabel* title_ = nullptr;
};

// ---- BAC5621 analysis -------------------------------------------------------------------------------
class CBAC5621AnalysisDialog : public CBaseDialog {
    Q_OBJECT
public:
    explicit CBAC5621AnalysisDialog(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    void LoadPage() override;
    void StorePage() override;

    void OnAdd();
    void OnRemove();
    // Whether the page may be left by its own buttons; tells the engineer why not.
    bool CanLeave();
    void Navigate(Step toStep);

    QCheckBox* enable = nullptr;
    QComboBox* testTc = nullptr;
    QComboBox* processTc = nullptr;
    CFListCtrl* grid = nullptr;
    QPushButton* next = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableCompare();

    CaptionSet captions_{"IDD_BAC5621_ANALYSIS"};
    QGroupBox* group_ = nullptr;
    QLabel* title_ = nullptr;
    std::string tcPrefix_ = "TC";
    std::string ctcPrefix_ = "CTC";
};

// ---- Calvane trends tab -----------------------------------------------------------------------------
class CTSCalvaneTrend : public CBaseDialog {
    Q_OBJECT
public:
    explicit CTSCalvaneTrend(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void RetranslateTexts() override;
    void LoadPage() override;
    void StorePage() override;

    void OnCopySp1ToAll();
    void OnSelectAll(bool check);

    CFListCtrl* grid = nullptr;

private:
    void BuildTable();
    std::vector<FLHandle> TcRows() const;

    CaptionSet captions_{"IDD_TS_CALVANE_TREND"};
    int checkProfile_ = -1;
    std::vector<ReportTessel::VeskReportDef::Setpoint> setpoints_;
    std::vector<ReportTessel::VeskReportDef::Thermocouple> tcs_;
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
    void RetranslateTexts() override;
    void LoadPage() override;
    void StorePage() override;

    void OnPick(int index);

    QLineEdit* voltage = nullptr;
    QLineEdit* items[3] = {};

private:
    CaptionSet captions_{"IDD_TS_ENERGY_TREND"};
};

// ---- trends setup -----------------------------------------------------------------------------------
class CDlgTrendsSetup : public CTabHost {
    Q_OBJECT
public:
    explicit CDlgTrendsSetup(QWidget* parent = nullptr);
    CTSCalvaneTrend* calvane;
    CTSEnergyTrend* energy;
};

}  // namespace VeskWizard
