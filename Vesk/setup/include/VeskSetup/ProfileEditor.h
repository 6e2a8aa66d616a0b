// The profile settings editor: every variable of a profile's survey definitions in one grid.
#pragma once

#include <QDialog>
#include <QTreeWidget>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "VeskCore/SurveyData.h"
#include "platform/variant.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class CFListCtrl;

// Binds one line of the settings grid to one variable of a survey definition (not owned).
class CVeskDataPropertyIfc {
public:
    virtual ~CVeskDataPropertyIfc() = default;
    virtual void SetValue(const VARIANT& value) = 0;
};

class CVeskStringDataProperty : public CVeskDataPropertyIfc {
public:
    explicit CVeskStringDataProperty(std::string* target) : target_(target) {}
    void SetValue(const VARIANT& value) override;

private:
    std::string* target_;
};

class CVeskBoolDataProperty : public CVeskDataPropertyIfc {
public:
    explicit CVeskBoolDataProperty(int* target) : target_(target) {}
    // 1 for a true boolean, else 0.
    void SetValue(const VARIANT& value) override;

private:
    int* target_;
};

class CVeskDoubleDataProperty : public CVeskDataPropertyIfc {
public:
    explicit CVeskDoubleDataProperty(double* target) : target_(target) {}
    // A 32-bit integer becomes a double; a double is taken as it is.
    void SetValue(const VARIANT& value) override;

private:
    double* target_;
};

// Edits the settings of every stored profile without loading it; the current profile's lines
// edit the running survey. On OK the profiles edited here are written back, each with its own
// number precision.
class CEditVeskSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CEditVeskSettingsDialog(CSurveyData* survey, QWidget* parent = nullptr);
    ~CEditVeskSettingsDialog() override;

    // As a focus move in the profile list: shows the lines of the row's profile.
    void SelectRow(std::uint32_t row);
    void OnOK();
    void OnCancel();
    // Escape, Cancel and the window's close: with edited profiles not yet written, asks first.
    void reject() override;

    CFListCtrl* List() const { return list_; }
    QTreeWidget* Grid() const { return grid_; }
    // The editor of the line with that caption key (the first one), or null.
    QWidget* Editor(const char* key) const;
    // The definition the grid shows.
    const CSurveyReportDef* Shown() const { return shown_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Enter in a line ends that line's edit and leaves the dialog open; Enter elsewhere is OK.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillGrid(CSurveyReportDef* def);
    void ClearGrid();
    void Changed(CVeskDataPropertyIfc* item, const VARIANT& value);
    QTreeWidgetItem* AddText(QTreeWidgetItem* parent, const char* key, std::string* field);
    QTreeWidgetItem* AddChoice(const char* key, std::string* field, const std::vector<std::string>& choices);

    CSurveyData* survey_;
    CFListCtrl* list_;
    QTreeWidget* grid_;
    std::list<VeskDb::Profile> records_;
    std::map<std::string, VeskDb::Profile*> byName_;
    std::map<std::string, std::unique_ptr<CSurveyReportDef>> edited_;
    std::set<std::string> changed_;  // names of the edited definitions that had a line changed
    std::vector<std::unique_ptr<CVeskDataPropertyIfc>> items_;
    std::map<std::string, QWidget*> editors_;
    CSurveyReportDef* shown_ = nullptr;
    std::string shownName_;
    bool initialised_ = false;
};
