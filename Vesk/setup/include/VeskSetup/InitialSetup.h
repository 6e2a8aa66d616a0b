// The initial-setup step: its host with seven tabs and the tab pages for company, languages, logos, notes and engineers.
#pragma once

#include <QTreeWidget>
#include <map>
#include <string>
#include <vector>

#include "VeskSetup/SetupPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class CFListCtrl;
class CImageButton;
class CTabHost;
class CVeskView;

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
    QComboBox* uiLanguage_;
    QComboBox* reportLanguage_;
    QComboBox* unit_;
    QComboBox* dateFormat_;
    QComboBox* timeFormat_;
    QLineEdit* precision_;
};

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

// The preset setup notes every survey can offer, in an editable grid (tab 3).
class CISSetupNotes : public CSetupTabPage {
    Q_OBJECT
public:
    explicit CISSetupNotes(QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override;
    void Add();
    void Remove();
    void Move(bool up);
    CFListCtrl* Grid() const { return grid_; }

protected:
    void TranslateOwnTexts() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AppendNote(const std::string& text);
    void FitColumn();
    CFListCtrl* grid_;
    QLineEdit* note_;
    int editProfile_ = -1;
    int noteHasFocus_ = 0;
};

// The engineers' name list: numbered texts in id order, edited in place by a double click.
class CListISSetupNotes : public QTreeWidget {
    Q_OBJECT
public:
    explicit CListISSetupNotes(QWidget* parent = nullptr);
    int AddNote(int id, const std::string& text);
    void RemoveAll();
    void FillList();
    int RemoveNote(int id);
    int SetNoteText(int id, const std::string& text);
    void GetNotes(std::vector<std::string>& out) const;
    int HighestId() const { return highestId_; }

    // Opens the in-place editor on the row (a row that does not exist opens none).
    void OpenEditor(int row);
    // Writes an open editor's text into its entry and closes it.
    void CommitEditor();
    // Closes an open editor without saving its text.
    void DestroyEditor();
    QLineEdit* Editor() const { return editor_; }

    int visibleLinesThreshold = 14;
    QLineEdit* linkedEdit = nullptr;  // not owned

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceEditor();
    void FitColumn();
    std::map<int, std::string> entries_;
    int highestId_ = 0;
    QLineEdit* editor_ = nullptr;  // a child of the viewport while open
    int editedIndex_ = 0;
};

// The survey engineers' names (tab 4).
class CISSurveyEngineers : public CSetupTabPage {
    Q_OBJECT
public:
    explicit CISSurveyEngineers(QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override;
    void Add();
    void Remove();
    CListISSetupNotes* List() const { return list_; }

protected:
    void TranslateOwnTexts() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CListISSetupNotes* list_;
    QLineEdit* name_;
};

// Makes the initial-setup host with its seven tabs; the view owns it.
CTabHost* CreateInitialSetupHost(CVeskView* view);
// Lets the view make the steps whose pages this library holds: the central-database page, the
// welcome page and the initial setup.
void RegisterSetupPages();
