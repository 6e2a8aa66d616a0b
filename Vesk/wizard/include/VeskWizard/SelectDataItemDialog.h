// The select-data-item dialog: one recorded data item of "DS1" or "DS2", picked in the item browser.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include "VeskWizard/DataSourceBrowser.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CItemBrowseListCtrl;

class CSelectSingleDataItemDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kChosenCommand = 100;
    // The typed filter is applied this long after the last change.
    static constexpr int kFilterDelayMs = 700;
    static constexpr int kFilterTickMs = 50;

    // `survey` is handed to the driver (null: the program's survey data).
    explicit CSelectSingleDataItemDialog(QWidget* parent = nullptr, const ReportTessel::VeskReportDef* survey = nullptr);
    ~CSelectSingleDataItemDialog() override;

    // Preset before exec(); the chosen source after it.
    QString sourceName;
    // The chosen data item's path; empty when none.
    QString selectedPath;

    // Fills the controls; exec() calls it, tests may call it instead.
    void Prepare();
    int exec() override;

    void SelectSource(const QString& name);
    // Tells the engineer that the data source `name` ("DS1" or "DS2") could not be opened.
    void SayNotOpened(const QString& name);
    // Tells the engineer that the level below `path` of the open data source could not be read.
    void SayLevelNotRead(const QString& path);
    // The folder or archive of the data source `name` in the survey definition.
    std::string SourcePath(const QString& name) const;
    void ApplyFilter();
    void OnOk();

    CItemBrowseListCtrl* Browser() const { return browser_; }
    QComboBox* SourceCombo() const { return source_; }
    QLineEdit* FilterEdit() const { return filter_; }
    // How often the filter was applied (tests look at the timing through it).
    int FilterApplications() const { return filterApplications_; }

protected:
    // Enter in the filter box filters at once rather than pressing OK.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnFilterEdited();
    void OnTimer();

    VeskWizard::DataSourceBrowser driver_;
    CItemBrowseListCtrl* browser_;
    QLabel* sourceLabel_;
    QLabel* filterLabel_;
    QComboBox* source_;
    QLineEdit* filter_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QTimer timer_;
    QElapsedTimer lastChange_;
    bool prepared_ = false;
    int filterApplications_ = 0;
};
