// The company details and localization tabs of the initial setup.
#pragma once

#include "VeskSetup/SetupPage.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// Company name, address and two header lines of the report (tab 0).
class CISCustomerDetails : public CSetupTabPage {
    Q_OBJECT
public:
    explicit CISCustomerDetails(QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override;
    void ClearAllData();

private:
    QLineEdit* name_;
    QPlainTextEdit* address_;
    QLineEdit* info1_;
    QLineEdit* info2_;
};

// Languages, temperature unit, date and time formats and the printed decimals (tab 1).
class CISLocalization : public CSetupTabPage {
    Q_OBJECT
public:
    explicit CISLocalization(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;
    // The Apply button: stores the boxes, hands them to Localization and switches the language.
    void Apply();
    // Puts the survey definition's formats and the precision box into Localization; the box
    // shows the precision taken (0 to 9, else 1).
    void ApplyToLocalization();

private:
    // Puts the precision box into Localization, which the profile takes it from when saved.
    void TakePrecision();
    QComboBox* uiLanguage_;
    QComboBox* reportLanguage_;
    QComboBox* unit_;
    QComboBox* dateFormat_;
    QComboBox* timeFormat_;
    QLineEdit* precision_;
    bool precisionTyped_ = false;  // typed since the box was filled or taken
};
