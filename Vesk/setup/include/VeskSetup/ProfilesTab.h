// The profiles tab of the initial setup: load, save, add, delete and edit stored profiles.
#pragma once

#include <QTreeWidget>
#include <map>
#include <string>
#include <utility>

#include "VeskSetup/SetupPage.h"

class QComboBox;
class QDialog;
class QLineEdit;
class QPlainTextEdit;

// The stored profiles: name and description by profile id.
class CListExistingProfiles : public QTreeWidget {
    Q_OBJECT
public:
    explicit CListExistingProfiles(QWidget* parent = nullptr);
    int AddProfile(int id, const std::string& name, const std::string& description);
    void FillList();
    void DeleteAllProfiles();
    int RemoveProfile(int id);

private:
    std::map<int, std::pair<std::string, std::string>> entries_;
};

// The "Profiles" tab: load, save, add, delete and edit stored profiles.
class CISProfile : public CSetupTabPage {
    Q_OBJECT
public:
    explicit CISProfile(QWidget* parent = nullptr);
    void LoadPage() override;
    void OnLoadProfile();
    void OnSave();
    void OnAddProfile();
    void OnDelete();
    void OnEditData();
    void OnSyncWithCentralDb();
    void OnSyncWithPc();
    CListExistingProfiles* List() const { return list_; }

    // Runs the settings editor; tests replace it.
    static int (*RunDialog)(QDialog& dialog);

private:
    void Refill();
    void SelectCurrent(const std::string& name);
    QLineEdit* current_;
    QComboBox* profiles_;
    QLineEdit* newName_;
    QPlainTextEdit* description_;
    CListExistingProfiles* list_;
};
