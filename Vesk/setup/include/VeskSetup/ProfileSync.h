// Profile exchange with the central database and other PCs: the direction, transfer and PC selection dialogs.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VeskDb/VeskDb.h"
#include "VeskCore/PcProfileClient.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class CSurveyData;
class CFListCtrl;

// Asks the direction of a synchronisation: with the central database (kind 0) or another PC (kind 1).
class CProfilesSynchronizationDialog : public QDialog {
    Q_OBJECT
public:
    explicit CProfilesSynchronizationDialog(QWidget* parent = nullptr);
    void SetKind(int kind);
    // 1 central to local, 0 local to central, 3 PC to local, 2 local to PC.
    int GetDirection() const { return direction_; }
    void accept() override;

    QRadioButton* Radio(int mode) const { return radios_[mode]; }

private:
    int kind_ = 0;
    int direction_ = 0;
    QRadioButton* radios_[4];
};

// One transfer with its own settings, cancel flag and thread; the dialog owns it.
class SyncJob;
struct SyncLink;

// Lists the profiles of the source side, lets the engineer tick some and transfers them on a
// worker thread. Modes: 0 local to central, 1 central to local, 2 local to PC, 3 PC to local.
// Closing the dialog (Cancel, the window's close, or its destruction) cancels a running transfer
// and waits for its thread to end; what it received is not stored.
class CProfilesForSyncDialog : public QDialog {
    Q_OBJECT
public:
    explicit CProfilesForSyncDialog(CSurveyData* survey, QWidget* parent = nullptr);
    ~CProfilesForSyncDialog() override;

    void SetMode(int mode) { mode_ = mode; }
    void SetPcAddress(const std::string& pc) { pc_ = pc; }

    // Fills the grid of the source side (what showing the dialog does).
    void Start();
    void OnOK();
    void OnSynchronize();
    void reject() override;

    CFListCtrl* Grid() const { return grid_; }
    // The control profile of the rows' check boxes.
    int CheckProfile() const { return checkProfile_; }
    QProgressBar* Progress() const { return progress_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* SyncButton() const { return sync_; }
    bool Busy() const { return job_ != nullptr; }
    // Ticks the row of that name; false when there is none.
    bool Tick(const std::string& name);
    // Names of the fetched entries that came back without a profile and were not stored.
    const std::vector<std::string>& Skipped() const { return skipped_; }

    // Runs the dialog modally; tests replace it.
    static int (*RunDialog)(QDialog& dialog);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Transfer(bool closeWhenDone);
    void ReadLocal();
    void FillGrid(const std::vector<std::string>& names);
    std::vector<std::string> Ticked() const;
    void Launch(int message, std::list<VeskSync::ProfileInfo> transfer = {});
    void Finished(unsigned serial);
    void StoreReceived(const std::list<VeskSync::ProfileInfo>& received);
    void SetProgress(bool on);
    void Stop();

    CSurveyData* survey_;
    int mode_ = 0;
    std::string pc_;
    CFListCtrl* grid_;
    int checkProfile_ = -1;
    QPushButton* sync_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QProgressBar* progress_;
    QTimer timer_;
    std::list<VeskDb::Profile> local_;
    std::vector<std::string> names_;
    std::map<std::string, VeskDb::Profile*> byName_;
    std::shared_ptr<SyncLink> link_;  // shared with the jobs' threads
    std::unique_ptr<SyncJob> job_;    // the running transfer, null when none
    unsigned serial_ = 0;             // of the last job started
    bool closeWhenDone_ = false;
    bool started_ = false;
    std::vector<std::string> skipped_;
};

// Names the other PC, tests it and starts a synchronisation with it.
class CSelectPCForSyncDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSelectPCForSyncDialog(CSurveyData* survey, QWidget* parent = nullptr);
    void OnBrowse();
    void OnTestConnection();
    void OnSynchronize();
    QLineEdit* Address() const { return address_; }
    QPushButton* TestButton() const { return test_; }
    QPushButton* SyncButton() const { return sync_; }

private:
    void UpdateButtons();
    std::string Pc() const;  // the PC as typed, without blanks around it
    CSurveyData* survey_;
    QLineEdit* address_;
    QPushButton* test_;
    QPushButton* sync_;
};
