// The filter list: one kind of central-database record in a report list whose heading carries a filter bar.
#pragma once

#include <QEvent>
#include <QHeaderView>
#include <QTreeWidget>
#include <QString>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;

// Wildcard match of the whole text: '*' any run (also none), '?' any one character, every
// other character itself (case as given: callers upper-case both for a case-free match).
bool FilterWildcardMatch(const QString& pattern, const QString& text);

struct FilterCustomerEntry {
    int value = 0;
    std::string name;
    std::string thirdText;
    std::string secondText;
};

struct FilterFurnaceEntry {
    int value = 0;
    std::string firstText, secondText, fourthText, thirdText, fifthText, sixthText;
    int number = 0;
};

struct FilterSatNumberEntry {
    int value = 0;
    std::string firstText, secondText, thirdText;
};

// The event the list sends its notification window after every filter change.
class CFilterListNotifyEvent : public QEvent {
public:
    static QEvent::Type EventType();
    CFilterListNotifyEvent(QObject* sender, int notifyMessage) : QEvent(EventType()), list(sender), message(notifyMessage) {}
    QObject* list;  // the sending list
    int message;    // the list's m_nNotifyMsg
};

// The heading with one filter box per column under the column captions: the boxes follow the
// columns as they come and go. Typing changes the filter once the typist pauses (kFilterDelayMs)
// or presses Enter; a text set by the program changes it at once.
class CFilterHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kFilterDelayMs = 700;
    explicit CFilterHeader(QWidget* parent = nullptr);
    // The filter box of a column, null for a column that does not exist.
    QLineEdit* FilterBox(int column) const;
    QString FilterText(int column) const;
    void SetFilterText(int column, const QString& text);
    QSize sizeHint() const override;
    // Puts the boxes under their columns again (after a scroll, a resize, a column change).
    void PlaceBoxes();
    // The top of the filter strip in the heading's coordinates: clicks below it never sort.
    int FilterStripTop() const;

signals:
    void FilterChanged();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void MatchColumns();
    void FilterTyped();
    void FilterDue();
    std::vector<QLineEdit*> boxes_;
    QTimer typing_;  // runs from a keystroke in a box until the filter applies
};

// The owner sets m_strKind ("customer", "furnace" or "SATnumber"), and optionally the
// notification window and message, before use; rows point at entries the list owns.
class CFilterListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CFilterListCtrl(QWidget* parent = nullptr);
    ~CFilterListCtrl() override;

    // 0, or 1 (nothing added) when the key is already there.
    int AddCustomer(int key, const std::string& name, const std::string& secondText, const std::string& thirdText,
                    int value);
    int AddFurnace(int key, const std::string& first, const std::string& second, const std::string& third,
                   const std::string& fourth, const std::string& fifth, const std::string& sixth, int number,
                   int value);
    int AddSatNumber(int key, const std::string& first, const std::string& second, const std::string& third,
                     int value);

    void DeleteAllCustomers();
    void DeleteAllFurnaces();
    void DeleteAllSatNumbers();
    void ClearShownCustomers() { m_shownCustomers.clear(); }
    void ClearShownFurnaces() { m_shownFurnaces.clear(); }
    void ClearShownSatNumbers() { m_shownSatNumbers.clear(); }
    // Rows from the shown entries: the highest key on the first row.
    void ShowCustomers();
    void ShowFurnaces();
    void ShowSatNumbers();

    // Shows the entries of the list's kind that match every non-empty heading filter.
    void ApplyFilter();
    // Sorts the rows by a column as a click on its caption does (ascending, then descending, ...).
    void SortByColumn(int column);

    CFilterHeader* FilterHeader() const { return m_header; }
    // The entry a row points at (one of the three entry types, after the list's kind), or null.
    const void* GetItemData(int row) const;

    QObject* m_pNotifyWnd = nullptr;  // not owned
    int m_nNotifyMsg = 0;
    std::string m_strKind;

private:
    // The entry's text of a column for the list's kind; empty when it has none.
    std::string EntryText(const void* entry, int column) const;
    void AddRow(const QStringList& texts, const void* entry);
    void OnFilterChanged();

    std::map<int, std::unique_ptr<FilterCustomerEntry>> m_allCustomers;
    std::map<int, FilterCustomerEntry*> m_shownCustomers;
    std::map<int, std::unique_ptr<FilterFurnaceEntry>> m_allFurnaces;
    std::map<int, FilterFurnaceEntry*> m_shownFurnaces;
    std::map<int, std::unique_ptr<FilterSatNumberEntry>> m_allSatNumbers;
    std::map<int, FilterSatNumberEntry*> m_shownSatNumbers;
    int m_nextSortAscending = 1;
    CFilterHeader* m_header;
};
