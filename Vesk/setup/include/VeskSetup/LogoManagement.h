// The logo management tab of the initial setup: report logos and page footers.
#pragma once

#include "VeskSetup/SetupPage.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

// Three report logos with their switches, and the left and right page footers (tab 2).
class CISLogoManagement : public CSetupTabPage {
    Q_OBJECT
public:
    explicit CISLogoManagement(QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override;
    void Browse(int row);
    void ClearRow(int row);
    void ClearAllData();

private:
    QCheckBox* use_[3];
    QLineEdit* path_[3];
    QPlainTextEdit* footerLeft_;
    QPlainTextEdit* footerRight_;
};
