// The central-database page (the first step shown) and its dialog that uploads locally recorded reports.
#pragma once

#include <QDialog>
#include <QList>
#include <list>
#include <map>

#include "Vaultry/Vaultry.h"
#include "VeskSetup/SetupPage.h"

class CFilterListCtrl;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// Lists the generated reports the central database does not hold yet; uploads the ticked ones,
// each leaving the list and the local record as it is sent, and takes the ticked ones (or the
// selected one) out of the list without sending them, once the engineer has said yes.
class CDlgSelectReportsToUpd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSelectReportsToUpd(QWidget* parent = nullptr);
    void SetConnectionParam(const VeskRdbm::ConnectionParam& param) { param_ = param; }
    // Fills the list (what opening the dialog does).
    void Fill();
    void OnUpdate();
    void OnRemove();
    QTreeWidget* List() const { return list_; }
    QPushButton* RemoveButton() const { return remove_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The rows Remove acts on: the ticked ones, else the selected one.
    QList<QTreeWidgetItem*> RowsToRemove() const;
    void UpdateButtons();

    VeskRdbm::ConnectionParam param_;
    QTreeWidget* list_;
    QPushButton* remove_;
};

class CConnCentralDbDialog : public CSetupTabPage {
    Q_OBJECT
public:
    explicit CConnCentralDbDialog(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void StorePage() override;

    void OnTestConnection();
    void OnFetchData();
    void OnSynchronizeData();
    // As the engineer picking a row (row index of the list as shown).
    void ChooseCustomer(int row);
    void ChooseFurnace(int row);
    void ChooseSatNumber(int row);

    CFilterListCtrl* List(int tab) const { return lists_[tab]; }
    QLineEdit* ServerBox() const { return server_; }
    QLineEdit* UserBox() const { return user_; }
    QLineEdit* PasswordBox() const { return password_; }
    QLineEdit* DatabaseBox() const { return database_; }
    QPlainTextEdit* ResultBox() const { return result_; }
    CDlgSelectReportsToUpd& UploadDialog() { return upload_; }
    const std::string& Password() const { return pwd_; }

    // Runs the upload dialog modally; tests replace it.
    static int (*RunDialog)(QDialog& dialog);

protected:
    bool event(QEvent* event) override;

private:
    VeskRdbm::ConnectionParam Param() const;
    // What is said when the list of a tab could not be read, before why.
    QString ListNotRead(int tab) const;
    void ClearFrom(int tab);
    void Reselect(int tab);
    void OnRowChanged(int tab);
    void LoadFurnaces();
    void LoadSatNumbers();
    const void* Current(int tab) const;

    std::string server_text_, user_text_, pwd_, db_;
    QLineEdit* server_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* database_;
    QPlainTextEdit* result_;
    QTabWidget* tabs_;
    CFilterListCtrl* lists_[3];
    std::vector<VeskRdbm::CustomerInfo> customers_;
    std::vector<VeskRdbm::ApplianceInfo> furnaces_;
    std::vector<VeskRdbm::VeskNumberInfo> numbers_;
    int customer_ = -1;
    int furnace_ = -1;
    const void* selected_[3] = {nullptr, nullptr, nullptr};
    bool quiet_ = false;
    CDlgSelectReportsToUpd upload_;
};
