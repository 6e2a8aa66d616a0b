// The folder picker: a path box that takes a typed path, and the folder tree beside it.
#include "VeskPrompt/FolderDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace VeskPrompt {

namespace {

TextSource& Source()
{
    static TextSource source;
    return source;
}

// "~" and "~/..." name the home folder; anything else must be a full path.
QString Expanded(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text == "~") return QDir::homePath();
    if (text.startsWith("~/")) return QDir::homePath() + text.mid(1);
    return text;
}

}  // namespace

void SetTextSource(TextSource source) { Source() = std::move(source); }

QString PromptText(const char* key, const char* english)
{
    return Source() ? Source()(key, english) : QString::fromUtf8(english);
}

CFolderDialog::CFolderDialog(QWidget* parent, const QString& caption, const QString& start) : QDialog(parent)
{
    setObjectName("IDD_SELECT_FOLDER");
    setWindowTitle(caption);
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QDir::rootPath());

    auto* label = new QLabel(PromptText("IDS_FOLDER_PATH", "&Folder:"), this);
    path_ = new QLineEdit(this);
    path_->setObjectName("IDC_EDIT_FOLDER_PATH");
    label->setBuddy(path_);
    tree_ = new QTreeView(this);
    tree_->setObjectName("IDC_TREE_FOLDERS");
    tree_->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
    tree_->header()->hide();
    tree_->setMinimumSize(420, 300);
    hidden_ = new QCheckBox(PromptText("IDS_SHOW_HIDDEN_FOLDERS", "Show &hidden folders"), this);
    hidden_->setObjectName("IDC_CHECK_SHOW_HIDDEN");
    auto* buttons = new QDialogButtonBox(this);
    choose_ = buttons->addButton(PromptText("IDS_CHOOSE_FOLDER", "&Choose"), QDialogButtonBox::AcceptRole);
    choose_->setObjectName("IDOK");
    choose_->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("IDCANCEL");

    auto* layout = new QVBoxLayout(this);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(label);
    pathRow->addWidget(path_, 1);
    layout->addLayout(pathRow);
    layout->addWidget(tree_, 1);
    layout->addWidget(hidden_);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!Chosen().isEmpty()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(hidden_, &QCheckBox::toggled, this, [this](bool show) { ShowHidden(show); });
    connect(path_, &QLineEdit::textChanged, this, [this] { PathTyped(); });
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FolderPicked(); });

    // A start inside a hidden folder (the data folder below ~/.local/share) shows hidden folders,
    // or the tree could not show where it opens.
    const QString first = QFileInfo(start).isDir() ? QDir(start).absolutePath() : QDir::homePath();
    if (QFileInfo(first).isHidden() || first.contains("/.")) hidden_->setChecked(true);
    path_->setText(first);
    path_->selectAll();
    path_->setFocus();
    resize(560, 440);
}

QString CFolderDialog::Chosen() const
{
    const QString path = Expanded(path_->text());
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return {};
    const QFileInfo info(path);
    if (!info.isDir()) return {};
    return QDir::cleanPath(info.absoluteFilePath());
}

void CFolderDialog::ShowHidden(bool show)
{
    QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
    if (show) filters |= QDir::Hidden;
    model_->setFilter(filters);
    PathTyped();
}

void CFolderDialog::PathTyped()
{
    const QString chosen = Chosen();
    choose_->setEnabled(!chosen.isEmpty());
    if (chosen.isEmpty()) return;
    // A typed hidden folder is shown in the tree too: the tree has to list hidden folders for it.
    if (!hidden_->isChecked() && (QFileInfo(chosen).isHidden() || chosen.contains("/."))) {
        hidden_->setChecked(true);  // comes back here
        return;
    }
    const QModelIndex index = model_->index(chosen);
    if (!index.isValid()) return;
    following_ = true;
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    following_ = false;
}

void CFolderDialog::FolderPicked()
{
    // Only the engineer's own pick in the tree: the tree moving to follow the box, or the model
    // filling in a folder, must not write over what is being typed.
    if (following_ || !tree_->hasFocus()) return;
    const QModelIndex index = tree_->currentIndex();
    if (!index.isValid()) return;
    path_->setText(QDir::cleanPath(model_->filePath(index)));
}

}  // namespace VeskPrompt
