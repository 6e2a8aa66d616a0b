// The welcome page: customer, appliance, equipment classes, survey information and the profile to start from.
#pragma once

#include <string>
#include <vector>

#include "VeskSetup/SetupDialogs.h"
#include "VeskSetup/SetupPage.h"

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

class CDlgWelcomeDataEntry : public CSetupTabPage {
    Q_OBJECT
public:
    explicit CDlgWelcomeDataEntry(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;

    void OnEditClasses();
    void OnEditEngineers();
    void OnLoadProfile();
    void OnClearAllData();
    // The class list from the class-range list; "<no class>" when it is empty.
    void FillClassList();

    // Run a dialog modally; tests replace them to answer without a screen. The dialog is
    // handed over ready; the result is QDialog's.
    static int (*RunDialog)(QDialog& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitClassColumns();
    void FillResults(int select);
    QLineEdit* Edit(const char* name, int maxLength);

    QTreeWidget* classList_;
    QComboBox* instrumentType_;
    QLineEdit* applianceId_;
    QLineEdit* manufacturer_;
    QLineEdit* model_;
    QLineEdit* serial_;
    QLineEdit* customer_;
    QPlainTextEdit* address_;
    QComboBox* profiles_;
    QLineEdit* testSpecification_;
    QComboBox* result_;
    QLineEdit* certificate_;
    QDateTimeEdit* nextDue_;
    QComboBox* engineer_;
    QLineEdit* generatedBy_;
    std::vector<TemperatureRange> ranges_;
    std::vector<std::string> instrumentTypes_;
};
