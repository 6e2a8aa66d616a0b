// The thermal images step: six pictures of the appliance with their descriptions.
#pragma once

#include "VeskShell/Pages.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace VeskWizard {

// ---- thermal images ---------------------------------------------------------------------------------
class CDlgThermalImages : public CBaseDialog {
    Q_OBJECT
public:
    static constexpr int kSlots = 6;
    explicit CDlgThermalImages(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    void OnBrowse(int slot);
    void OnClear(int slot);
    void OnClearAll();

    QCheckBox* Enabled(int index) const { return enabled_[index]; }
    QLineEdit* Description(int index) const { return description_[index]; }
    QLineEdit* Path(int index) const { return path_[index]; }

private:
    // A chosen or dropped picture file: the slot's path, and the slot is used.
    void TakePicture(int slot, const QString& path);

    QCheckBox* enabled_[kSlots] = {};
    QLineEdit* description_[kSlots] = {};
    QLineEdit* path_[kSlots] = {};
    QLabel* title_ = nullptr;
};

}  // namespace VeskWizard
