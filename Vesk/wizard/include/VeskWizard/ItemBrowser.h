// The item browser: walks a driver's tree of data items level by level, with a clickable path line.
#pragma once

#include <QLineEdit>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "VeskWizard/DataSourceBrowser.h"

class QLabel;

// Calls a member function of one object with a text.
template <typename T>
class CMethodDelegateVoid {
public:
    using Method = void (T::*)(QString);
    void Bind(T* object, Method method)
    {
        object_ = object;
        method_ = method;
    }
    bool IsBound() const { return object_ != nullptr && method_ != nullptr; }
    void operator()(const QString& text) const
    {
        if (IsBound()) (object_->*method_)(text);
    }

private:
    T* object_ = nullptr;
    Method method_ = nullptr;
};

class CItemBrowseListCtrl;

// The path line above the list: "  \level\level"; a click on a level goes back to it.
class CBrowsPathEdit : public QLineEdit {
    Q_OBJECT
public:
    struct Segment {
        int start = 0;  // character positions of the name in the text, end exclusive
        int end = 0;
        QString name;
        QString path;
    };
    static constexpr const char* kPrefix = "  ";
    static constexpr const char* kSeparator = "\\";

    explicit CBrowsPathEdit(QWidget* parent = nullptr);
    void AddSegment(const QString& name, const QString& path);
    void Clear();
    void SetSegments(const std::vector<Segment>& segments);
    std::vector<Segment> GetSegments() const { return segments_; }
    // What a click at that character position does (also what the mouse handler calls).
    void ClickAt(int position);

    CMethodDelegateVoid<CItemBrowseListCtrl> delegate;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The position of the character under `point` in the text.
    int CharacterAt(const QPoint& point);
    void Rebuild();
    std::vector<Segment> segments_;
};

// The list of one level's items: type-ahead search that never lands on the up row.
class CItemList : public QTreeWidget {
    Q_OBJECT
public:
    explicit CItemList(QWidget* parent = nullptr) : QTreeWidget(parent) {}
    void keyboardSearch(const QString& search) override;
    // The first row at or after `start` (wrapping) whose name begins with `text` in any case,
    // the up row never; -1 when none.
    int FindRow(int start, const QString& text) const;

signals:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString typed_;
    qint64 lastKey_ = 0;
};

class CItemBrowseListCtrl : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        int kind = 0;   // -1 the up row, else the item's kind
        int image = 0;  // 0 level, 1 data item, 2 up
        VeskWizard::DriverItem item;
    };

    explicit CItemBrowseListCtrl(QWidget* parent = nullptr);

    // Starts at the top level of the driver (not owned).
    void SetDriver(VeskWizard::CAbstractDriver* driver);
    void Browse(QString path);
    // Applies a filter (kept in lower case); the same filter again changes nothing.
    void SetFilter(const QString& filter);
    // The paths of the selected data items.
    void GetSelectedPaths(std::vector<std::string>& out) const;

    // Where a chosen data item is reported: chosen(commandId) once an owner is set.
    QWidget* owner = nullptr;
    int commandId = 0;

    // What the tests look at and what the list's events do.
    const std::vector<Entry>& Entries() const { return entries_; }
    const std::vector<VeskWizard::DriverItem>& Items() const { return items_; }
    const QString& Filter() const { return filter_; }
    int RebuildCount() const { return rebuilds_; }
    CBrowsPathEdit* PathEdit() const { return pathEdit_; }
    CItemList* List() const { return list_; }
    void ActivateRow(int row);
    void GoUp();

signals:
    void chosen(int commandId);
    // The driver could not list the level below `path`; the list then shows nothing.
    void browseFailed(const QString& path);

private:
    void Rebuild();
    VeskWizard::CAbstractDriver* driver_ = nullptr;
    std::vector<VeskWizard::DriverItem> items_;
    std::vector<Entry> entries_;
    QString filter_;
    int rebuilds_ = 0;
    QLabel* pathLabel_;
    CBrowsPathEdit* pathEdit_;
    CItemList* list_;
};
