// The welcome page's modal dialogs (equipment classes, survey engineers) and its due-date rule.
#pragma once

#include <QDialog>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Tessel/VeskReportDef.h"
#include "platform/wintypes.h"

class QComboBox;
class QLineEdit;
class CFListCtrl;

using TemperatureRange = ReportTessel::VeskReportDef::TemperatureRange;

// The date the next survey is due: `start` (local time) plus the interval of the frequency key
// (1 7 days, 2 14 days, 3 1 month, 4 2, 5 3, 6 6, 7 12, 8 24 months), milliseconds 0. False, and
// `out` untouched, for a key outside 1 to 8.
bool ComputeNextSurveyDue(std::time_t start, int frequencyKey, SYSTEMTIME& out);

// Class, then lower limit: the order of the class-range lists.
bool RangeBefore(const TemperatureRange& a, const TemperatureRange& b);
void SortRanges(std::vector<TemperatureRange>& ranges);

// Edits equipment classes (name and tolerance band) and the temperature ranges using them; on
// OK the tables are joined into `entries`, one entry per range.
class CMDlgConfClasses : public QDialog {
    Q_OBJECT
public:
    explicit CMDlgConfClasses(std::vector<TemperatureRange> entries, QWidget* parent = nullptr);

    void OnAddClass();
    void OnRemoveClass();
    void OnAddRange();
    void OnRemoveRange();
    // Joins the tables into `entries` and closes with OK.
    void OnOK();
    // Escape, Cancel and the window's close: with classes or ranges changed, asks first.
    void reject() override;

    std::vector<TemperatureRange> entries;
    CFListCtrl* ClassTable() const { return classes_; }
    CFListCtrl* RangeTable() const { return ranges_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AppendClass(const std::string& name, double low, double high);
    void AppendRange(double from, double to, const std::string& className);
    // True, with a warning that says what to type, when the tolerance texts `low` and `high` of
    // class `name` give a band that no reading can lie in.
    bool BandRefused(const std::string& name, const std::string& low, const std::string& high);
    void ClassFocusMoved(std::uint32_t row);
    void RangeFocusMoved(std::uint32_t row);
    // The entries the tables hold now, as OK would keep them.
    std::vector<TemperatureRange> Joined() const;

    CFListCtrl* classes_;
    CFListCtrl* ranges_;
    int classProfile_ = -1;
    int rangeProfile_ = -1;
    QLineEdit* className_;
    QLineEdit* toleranceLow_;
    QLineEdit* toleranceHigh_;
    QLineEdit* from_;
    QLineEdit* to_;
    QComboBox* useClass_;
    std::vector<TemperatureRange> opened_;  // Joined() when the dialog opened
};

// Edits the survey engineers' names; no name twice (compared with case). On OK `names` holds
// the rows in order.
class CListEngineersUsers : public QDialog {
    Q_OBJECT
public:
    explicit CListEngineersUsers(std::vector<std::string> names, QWidget* parent = nullptr);
    void Add();
    void Remove();
    void OnOK();
    // Escape, Cancel and the window's close: with names added, removed or changed, asks first.
    void reject() override;

    std::vector<std::string> names;
    // After OK: the name a row that started as `name` ends with (renamed in place, not emptied),
    // else `name` itself. Compared without regard to case, as the welcome page finds names.
    std::string NameNow(const std::string& name) const;
    CFListCtrl* Grid() const { return grid_; }
    QLineEdit* NameBox() const { return name_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::uint32_t AppendName(const std::string& name);
    // The names the grid holds now, as OK would keep them.
    std::vector<std::string> Listed() const;
    bool Exists(const std::string& name, std::uint32_t except) const;
    CFListCtrl* grid_;
    QLineEdit* name_;
    int editProfile_ = -1;
    std::vector<std::string> opened_;                            // Listed() when the dialog opened
    std::map<std::uint32_t, std::string> started_;               // the rows opened with: row, first name
    std::vector<std::pair<std::string, std::string>> renamed_;  // first name, name at OK
};
