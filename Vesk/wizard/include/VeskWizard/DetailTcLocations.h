// The detail-data step's thermocouple locations tab: the appliance drawing, its shape and size, position comments.
#pragma once

#include <string>
#include <vector>

#include "Tessel/VeskReportDef.h"
#include "VeskShell/Pages.h"

class CFListCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace VeskWizard {

// ---- thermocouple locations tab (346) ---------------------------------------------------------------
class CDDDTCLocations : public CBaseDialog {
    Q_OBJECT
public:
    explicit CDDDTCLocations(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    void SwitchShape(int shape);
    void RecomputeVolume();
    void OnBrowse();
    void OnClearAllComments();
    // The tip of a grid line's number: the thermocouple's channel, or "<no channel>".
    std::string ChannelTip(int line) const;

    QCheckBox* pictureEnabled = nullptr;
    QLineEdit* picturePath = nullptr;
    QLineEdit* note = nullptr;
    QRadioButton* box = nullptr;
    QRadioButton* cylinder = nullptr;
    QLineEdit* width = nullptr;
    QLineEdit* depth = nullptr;
    QLineEdit* height = nullptr;
    QLineEdit* diameter = nullptr;
    QLineEdit* cylHeight = nullptr;
    QLineEdit* volume = nullptr;
    QComboBox* units = nullptr;
    QLabel* unitLabels[4] = {};
    CFListCtrl* grid = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SelectUnit(const std::string& unit);
    void UpdateUnitLabels();
    void ConfigureCommentEditor(int shape);
    void FillGrid();

    QLabel* widthLabel_ = nullptr;
    QLabel* depthLabel_ = nullptr;
    QLabel* heightLabel_ = nullptr;
    QLabel* diameterLabel_ = nullptr;
    QLabel* cylHeightLabel_ = nullptr;
    int shape_ = 0;
    int commentProfile_ = -1;
    std::vector<std::string> comments_;
    std::vector<ReportTessel::VeskReportDef::Thermocouple> working_;
    bool sized_ = false;
};

}  // namespace VeskWizard
