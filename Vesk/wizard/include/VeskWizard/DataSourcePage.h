// The data source page: where the recorded temperatures come from, and the report period.
#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "Fetchwell/Fetchwell.h"
#include "platform/recording_clock.h"
#include "Tessel/VeskReportDef.h"
#include "VeskShell/Pages.h"
#include "VeskWizard/WizardPage.h"
#include "VeskWizard/DataSourceKinds.h"
#include "VeskWizard/DataSourceModel.h"

class QComboBox;
class QDateEdit;
class QTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CImageButton;
class CDataConsistency;
namespace VeskWizard {
struct CheckOutcome;
}

class CDlgDataSourceConf : public CWizardPage {
    Q_OBJECT
public:
    static constexpr Step kStepId = Step::DataSource;
    using DataSource = ReportTessel::VeskReportDef::DataSource;

    explicit CDlgDataSourceConf(QWidget* parent = nullptr);
    ~CDlgDataSourceConf() override;

    bool OnInitDialog() override;
    void LoadPage() override;
    void StorePage() override;
    void CloseDataConnection() override;

    // Closes both connections and forgets what they told (the profiles tab after a profile load).
    void CloseConnections();

    void ShowDataSource(const DataSource& entry, bool isDs2);
    void ReadDataSource(DataSource& entry) const;
    void ReadReportPeriod(SYSTEMTIME& start, SYSTEMTIME& end) const;
    void SetReportPeriod(const SYSTEMTIME& start, const SYSTEMTIME& end);
    // Shows the span of the chosen group's data (or batch) and makes it the report period; false
    // when the span of a group chosen for a time period could not be read. A span not read yet is
    // read first, behind the progress dialog; a read the user cancels shows no span and is no failure.
    bool UpdateAvailability();
    // One bound of the data's (or batch's) span: in its "Data available" box and as the report
    // period's bound.
    // `instant`, where known (not 0), marks a bound in the hour `clock` shows twice with its pass;
    // such a bound becomes the report period's as Print's refusal of it advises.
    int ShowPeriodBound(const SYSTEMTIME& time, bool isEnd, std::int64_t instant = 0,
                        const platform::RecordingClock* clock = nullptr);

    // What the controls do; the widgets call them, tests too.
    void OnSourceType(int type);
    void OnArchiveChoice();
    void OnBrowse();
    void OnDataSourceChoice();
    void OnConnect();
    void OnInstrumentChanged();
    void OnGroupChanged();
    void OnDataMode();
    void OnAnalyzeData();
    // A report bound typed (its date or time picker left): refused, naming the change, when the
    // recording's clock skips or shows twice the time it reads.
    void OnPeriodEdited(bool isEnd);

    // The clock the chosen group's recording was kept by, as the source handed it over with the
    // group's span or batches; null before a Connect or for a source that cannot tell it.
    std::shared_ptr<const platform::RecordingClock> SourceClock() const;

    // State the tests look at.
    Fetchwell::DataConnectionIfc* Connection(int ds) const { return connections_[ds].get(); }
    int SourceType() const { return sourceType_; }
    QString PathText() const;
    CDataConsistency* ConsistencyDialog() const { return consistency_; }
    // The page's inputs.
    // The choice of a kind of data source (DataSourceKinds.h) by its id; null for a kind the page
    // does not list (one registered after the page was made).
    QRadioButton* KindButton(int kind) const;
    QRadioButton* QuvoSource() const;
    QRadioButton* OvlenSource() const;
    QRadioButton* DefaultArchive() const;
    QLabel* QuvoFolderLabel() const;
    QLineEdit* PathBox() const;
    QPushButton* BrowseButton() const;
    QRadioButton* DataSource1() const;
    QRadioButton* DataSource2() const;
    QComboBox* InstrumentList() const;
    QComboBox* GroupList() const;
    QComboBox* BatchList() const;
    QLineEdit* DataFromBox() const;
    QLineEdit* DataToBox() const;
    QLineEdit* IntervalBox() const;
    QDateEdit* StartDate() const;
    QTimeEdit* StartTime() const;
    QDateEdit* EndDate() const;
    QTimeEdit* EndTime() const;

private:
    struct Controls;
    struct Lookup;
    // Runs what `lookup` asks of the chosen data source's connection on a worker thread behind a
    // progress dialog that can cancel between requests; false when the user cancelled.
    bool LookUp(Lookup& lookup);
    void ShowBatches(const std::vector<Fetchwell::BatchInfo>& batches);
    bool ShowAvailability(const Lookup& lookup);
    // Empties the "Data available" boxes: they show no span of a source not read.
    void ClearAvailableData();
    // One bound of the report period in its pickers, as the time it stands for; that time.
    SYSTEMTIME ShowReportBound(const SYSTEMTIME& time, bool isEnd);
    void ApplyLayout(int type);
    // A folder or archive picked with "...": shown, and an edit of the survey when it is another.
    void TakeChosenPath(const QString& chosen);
    int Chosen() const;
    void ResetCache(int ds);
    // Selects the batch of that name, adding it when the batch list lacks it.
    void SelectBatch(const QString& batch);
    void Say(const VeskWizard::KindText& message, QMessageBox::Icon icon, const QString& detail = {});
    // The listed kind of a source type: its own, else the folder of history files.
    const VeskWizard::DataSourceKind& KindOf(int id) const;
    // The kind chosen now.
    const VeskWizard::DataSourceKind& Kind() const;
    // Tells that none of the chosen group's data could be read, and what to do.
    void SayGroupUnreadable();
    // What is wrong now with the folder or archive the chosen data source was connected to, and
    // what to do, in the user's language; empty when it looks as it did at Connect.
    QString ConnectedSourceFault();
    // Tells that the archive was locked when a request of `lookup` failed, and what to do; false
    // when it was not.
    bool SayLocked(const Lookup& lookup);
    QString FormatDisplay(const SYSTEMTIME& time) const;
    // A bound of the recording's span as the page shows it, with its pass where the clock shows
    // the time twice and the instant is known.
    QString SpanBoundText(const SYSTEMTIME& time, std::int64_t instant, const platform::RecordingClock* clock) const;
    // What the data check says of the survey's setpoints that the readings begin past: where the
    // recorded data begins, no period within it judges them; where only the report start does, an
    // earlier start does.
    std::vector<std::string> SetpointAdvice(const VeskWizard::CheckOutcome& outcome, const SYSTEMTIME& start) const;
    // What is wrong with the chosen path and what to choose instead, in the user's language.
    QString SourceFaultText(VeskWizard::SourceFault fault, const QString& path) const;
    // Makes the chosen group's clock the survey's (CSurveyData::SourceClock).
    void TakeSourceClock();

    std::unique_ptr<Controls> ui_;
    // The kinds of data source the page lists, as registered when it was made.
    std::vector<VeskWizard::DataSourceKind> kinds_;
    int sourceType_ = 0;  // the id of the kind chosen
    int shownSource_ = 0;  // the data source whose entry the controls show
    Fetchwell::UniqueConnection connections_[2];
    std::unique_ptr<VeskWizard::SourceCache> caches_[2];
    // The archive database each connection reads (empty for a folder of history files).
    std::string archives_[2];
    // The folder or archive each connection was made to, and the id of its kind.
    std::string connectedPaths_[2];
    int connectedTypes_[2] = {0, 0};
    // The folder or archive the report period shown belongs to, per data source: the survey's, or
    // the one connected last. Connect to another sets the period to the new data's span.
    std::string periodSources_[2];
    std::vector<Fetchwell::BatchInfo> batches_;
    bool showMessages_ = true;
    // The report bounds last shown or typed that name one moment: where a refused time goes back to.
    SYSTEMTIME acceptedStart_{};
    SYSTEMTIME acceptedEnd_{};
    CDataConsistency* consistency_;
};
