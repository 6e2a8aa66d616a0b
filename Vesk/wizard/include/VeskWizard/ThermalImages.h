// The thermal images step: six pictures of the appliance with their descriptions.
#pragma once

#include "VeskShell/Pages.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace VeskWizard {

// ---- thermal images (348) ---------------------------------------------------------------------------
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

    QCheckBox* enabled[kSlots] = {};
    QLineEdit* description[kSlots] = {};
    QLineEdit* path[kSlots] = {};

private:
    QLabel* title_ = nullptr;
};

}  // namespace VeskWizard
