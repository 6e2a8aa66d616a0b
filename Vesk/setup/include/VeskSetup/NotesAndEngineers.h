// The setup notes and survey engineers tabs of the initial setup, and the engineers' name list.
#pragma once

#include <QTreeWidget>
#include <map>
#include <string>
#include <vector>

#include "VeskSetup/SetupPage.h"

class QLineEdit;
class CFListCtrl;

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CListISSetupNotes* list_;
    QLineEdit* name_;
};
