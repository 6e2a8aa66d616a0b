// The reports tab of the initial setup: whole surveys kept as retained report files.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "VeskShell/Pages.h"

class QComboBox;
class QLineEdit;
class QTextEdit;
class QRadioButton;
class QPushButton;
class QLabel;
class QGroupBox;

class CReportsDialog : public CBaseDialog {
    Q_OBJECT
public:
    static constexpr unsigned kTemplateId = TemplateId(Step::ReportsTab);
    explicit CReportsDialog(QWidget* parent = nullptr);

    void LoadPage() override;

    // The folder of the retained reports: "Retain reports" below the data folder.
    static std::string ReportFolder();
    // (name, full path) of every "*.veskrep" file of the folder, by name without regard to case.
    // False, with an empty list, when the folder is there but cannot be listed (not a folder,
    // not readable); a folder that does not exist yet lists no reports.
    static bool ListReportFiles(const std::string& folder, std::vector<std::pair<std::string, std::string>>& list);
    using ReportListing =
        std::function<bool(const std::string& folder, std::vector<std::pair<std::string, std::string>>& list)>;
    // How the tab lists the folder; ListReportFiles unless replaced (empty: back to it). A test
    // stands in a listing that fails where the machine would list the folder all the same.
    void SetReportListing(ReportListing listing);
    // Whether a name may become a file name in the folder: not empty, no path separator, not
    // "." or "..", no control character.
    static bool IsValidReportName(const std::string& name);

    void OnSaveModeChanged();
    void OnSaveReport();
    void OnLoadReport();
    void OnReportSelChange();

private:
    // `name` is a report's file name without its extension, as bytes.
    void ShowCurrentReport(const std::string& name);
    // Appends an item for the report file at `path`, kept with the item as its bytes.
    void AddReport(const std::string& name, const std::string& path);
    // The file of the report at combo index `index`; empty for the placeholder.
    std::string ReportPath(int index) const;
    void EnableNewReportGroup(bool enable);
    void SaveAsNew();
    void SaveOver();
    // Makes the survey the report saved under `name`, with nothing left unsaved.
    void SavedAs(const std::string& name);

    ReportListing listing_ = &CReportsDialog::ListReportFiles;
    QLabel* currentLabel_;
    QLabel* currentName_;
    QGroupBox* reportsGroup_;
    QLabel* availableLabel_;
    QComboBox* reports_;
    QPushButton* load_;
    QLabel* descriptionLabel_;
    QTextEdit* description_;
    QGroupBox* saveGroup_;
    QRadioButton* saveCurrent_;
    QRadioButton* saveNew_;
    QLabel* newNameLabel_;
    QLineEdit* newName_;
    QPushButton* save_;
    QLabel* newDescriptionLabel_;
    QTextEdit* newDescription_;
};
