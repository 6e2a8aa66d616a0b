// The folder picker the program shows: a typed path, a tree of folders, hidden ones on request.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace VeskPrompt {

// Where the prompt layer's own captions come from: the program installs its lexicon; without one
// the English text is shown.
using TextSource = std::function<QString(const char* key, const char* english)>;
void SetTextSource(TextSource source);
QString PromptText(const char* key, const char* english);

// Chooses an existing folder. It opens at `start` (shown in the path box and chosen in the tree);
// the path box takes a typed full path ("~/" for the home folder), hidden folders included, and
// Choose (or Enter in the box) takes exactly the folder the box names. Choose is offered only while
// the box names an existing folder. The tree shows hidden folders when "Show hidden folders" is
// ticked, and opens at a typed hidden folder whether or not it is.
class CFolderDialog : public QDialog {
public:
    CFolderDialog(QWidget* parent, const QString& caption, const QString& start);

    // The folder the path box names (absolute, without a trailing "/"), or "" when it names none.
    QString Chosen() const;

    QLineEdit* PathBox() const { return path_; }
    QCheckBox* HiddenBox() const { return hidden_; }
    QPushButton* ChooseButton() const { return choose_; }
    QTreeView* Tree() const { return tree_; }

private:
    void ShowHidden(bool show);
    void PathTyped();
    void FolderPicked();

    QFileSystemModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QLineEdit* path_ = nullptr;
    QCheckBox* hidden_ = nullptr;
    QPushButton* choose_ = nullptr;
    bool following_ = false;  // the tree follows the box: its pick is not written back
};

}  // namespace VeskPrompt
