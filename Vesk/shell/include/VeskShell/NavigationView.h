// The navigation pane: the wizard's steps as a tree in a dock at the left of the main window.
#pragma once

#include <QDockWidget>
#include <string>
#include <vector>

#include "VeskShell/Steps.h"

class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
class CVeskView;

class CNavigationView : public QDockWidget {
    Q_OBJECT
public:
    // Width of the pane when it is docked; the main window is this much wider then.
    static constexpr int kPaneWidth = 300;

    explicit CNavigationView(QWidget* parent = nullptr);

    void SetView(CVeskView* view) { view_ = view; }
    void ExpandAll();
    // Selects the step's item: its tab's item for a host whose rows say so and a sub index other
    // than -1, else its top-level item; nothing for an id that is not a step.
    void SelectStep(Step step, int subIndex);
    // Makes the step's item the tree's current item without showing its page again: the page
    // shown at start. Arrows and Enter in the tree then move from there.
    void MarkShownStep(Step step);
    void RetranslateTexts();
    QTreeWidget* Tree() const { return tree_; }
    // The item of `key` in the step tree, for tests and the page buttons.
    QTreeWidgetItem* ItemByKey(const std::string& key) const;

    // Pinned: docked beside the pages; unpinned (auto-hide): the pane gives its width back.
    bool IsAutoHideMode() const { return autoHide_; }
    void SetAutoHideMode(bool autoHide);

signals:
    void AutoHideChanged(bool autoHide);

private:
    void BuildTree();
    void OnSelectionChanged();
    QString Translate(const std::string& key, const std::string& english) const;

    struct TextEntry {
        QTreeWidgetItem* item;
        std::string key;
        std::string english;
    };
    std::vector<TextEntry> texts_;
    QTreeWidget* tree_;
    QToolButton* pin_;
    CVeskView* view_ = nullptr;  // not owned
    int lastSubIndex_ = 0;
    bool autoHide_ = false;
};
