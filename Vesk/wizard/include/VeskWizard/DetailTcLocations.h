// The detail-data step's thermocouple locations tab: the appliance drawing, its shape and size, position comments.
#pragma once

#include <QString>
#include <map>
#include <utility>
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

// ---- thermocouple locations tab ---------------------------------------------------------------------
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

    QCheckBox* PictureEnabled() const { return pictureEnabled_; }
    QLineEdit* PicturePath() const { return picturePath_; }
    QLineEdit* Note() const { return note_; }
    QRadioButton* BoxShape() const { return box_; }
    QRadioButton* CylinderShape() const { return cylinder_; }
    QLineEdit* WidthBox() const { return width_; }
    QLineEdit* DepthBox() const { return depth_; }
    QLineEdit* HeightBox() const { return height_; }
    QLineEdit* DiameterBox() const { return diameter_; }
    QLineEdit* CylHeightBox() const { return cylHeight_; }
    QLineEdit* VolumeBox() const { return volume_; }
    QComboBox* Units() const { return units_; }
    QLabel* UnitLabel(int index) const { return unitLabels_[index]; }
    CFListCtrl* Grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SelectUnit(const std::string& unit);
    void UpdateUnitLabels();
    void ConfigureCommentEditor(int shape);
    void FillGrid();
    // False, with the box's last number put back and a warning, when `box` holds text that is no number.
    bool TakeSize(QLineEdit* box);
    // The size a box stands for: the stored size while the box shows it as loaded, else its text.
    double SizeOf(const QLineEdit* box) const;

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
    std::map<const QLineEdit*, QString> takenSizes_;  // each size box's last text that reads as a number
    // The boxes the last load filled: the text shown (three decimals) and the stored size it rounds.
    std::map<const QLineEdit*, std::pair<QString, double>> loadedSizes_;

    QCheckBox* pictureEnabled_ = nullptr;
    QLineEdit* picturePath_ = nullptr;
    QLineEdit* note_ = nullptr;
    QRadioButton* box_ = nullptr;
    QRadioButton* cylinder_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* depth_ = nullptr;
    QLineEdit* height_ = nullptr;
    QLineEdit* diameter_ = nullptr;
    QLineEdit* cylHeight_ = nullptr;
    QLineEdit* volume_ = nullptr;
    QComboBox* units_ = nullptr;
    QLabel* unitLabels_[4] = {};
    CFListCtrl* grid_ = nullptr;
};

}  // namespace VeskWizard
