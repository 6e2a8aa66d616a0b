// The setup-notes tab (a one-column grid) and the survey-engineers tab with its name list.
#include "VeskSetup/NotesAndEngineers.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

#include "CFListCtrl.h"
#include "VeskCore/SurveyData.h"
#include "VeskShell/SmallWidgets.h"

namespace {

// The preset setup notes grid's one column.
enum NoteColumn : int { kNoteColumn };
// Both helpers convert as UTF-8, so a name with accents passes from the survey to a widget and
// back unchanged.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

// ---- setup notes ---------------------------------------------------------------------------------

CISSetupNotes::CISSetupNotes(QWidget* parent)
    : CSetupTabPage(Step::SetupNotesTab, "IDD_IS_SETUP_NOTES", parent), grid_(new CFListCtrl(this)), note_(new QLineEdit(this))
{
    grid_->setObjectName("IDC_LIST_SETUP_NOTES");
    note_->setObjectName("IDC_EDIT_NOTE");
    // The page watches two children through eventFilter: the note box for Enter and focus changes,
    // the grid for resizes that call for a new column width.
    note_->installEventFilter(this);
    grid_->installEventFilter(this);

    SetupTextGrid(grid_);
    grid_->InsertColumn(kNoteColumn, "", 400);
    Caption(grid_, "NAME_COLUMN_PRESET_SETUP_NOTES", "Preset setup notes",
            [this](const QString& text) { grid_->SetColumnHeading(kNoteColumn, S(text)); });
    // The profile is kept because AppendNote gives it to the cell of every row it adds. It has to
    // exist before the first note is appended.
    editProfile_ = grid_->AddControlProfile(fl::kTextEditable);
    // An edit that ends in a real row marks the page as changed. The new text isn't copied here,
    // as StorePage reads the cells back from the grid.
    grid_->SetNotifyHandler([this](FL_NOTIFYINFO& info) {
        if (info.hdr.code == fl::kNotifyEndEdit && info.row != fl::kNoRow) SetModified();
        return 0;
    });

    QGroupBox* group = MakeGroup("IDC_GROUP_SETUP_NOTES");
    auto* layout = new QGridLayout(group);
    layout->addWidget(MakeLabel("IDC_ST_EDIT_NOTE", note_), 0, 0, 1, 2);
    layout->addWidget(note_, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    auto* add = MakeButton<QPushButton>("IDC_BTN_ADD");
    auto* remove = MakeButton<QPushButton>("IDC_BTN_REMOVE");
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons, 2, 0, 1, 2);
    layout->addWidget(grid_, 3, 0);
    auto* moves = new QVBoxLayout;
    auto* up = new CImageButton(group);
    auto* down = new CImageButton(group);
    up->setObjectName("IDC_BTN_MOVE_UP");
    down->setObjectName("IDC_BTN_MOVE_DOWN");
    // Where the icon can't be loaded, a triangle as button text keeps the two move buttons
    // recognisable.
    if (!up->LoadIcon("go-up", 16, 16)) up->setText(QString::fromUtf8("\u25B2"));
    if (!down->LoadIcon("go-down", 16, 16)) down->setText(QString::fromUtf8("\u25BC"));
    up->setFixedWidth(28);
    down->setFixedWidth(28);
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addStretch(1);
    layout->addLayout(moves, 3, 1);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(0, 1);

    connect(add, &QPushButton::clicked, this, &CISSetupNotes::Add);
    connect(remove, &QPushButton::clicked, this, &CISSetupNotes::Remove);
    connect(up, &QPushButton::clicked, this, [this] { Move(true); });
    connect(down, &QPushButton::clicked, this, [this] { Move(false); });

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->addWidget(group, 1);
    page->addLayout(PageButtons(TabButtons(nullptr, true)));
    // Enter ends here: it neither presses a button nor reaches the grid.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
}

// Adds the row at the end without marking anything as changed, so that LoadPage can fill the grid
// with it. A caller acting for the user has to call SetModified itself, as Add does.
void CISSetupNotes::AppendNote(const std::string& text)
{
    const FLHandle row = grid_->InsertRow(fl::kRoot, fl::kAppend, "", -1, -1);
    grid_->SetItemText(row, kNoteColumn, text);
    grid_->SetItemControlProfile(row, kNoteColumn, editProfile_);
}

// Rebuilds the grid from the survey, so a second call doesn't double the rows. Without survey data
// the grid keeps what it shows.
void CISSetupNotes::LoadPage()
{
    if (surveyData_ == nullptr) return;
    Quietly([this] {
        FitColumn();
        grid_->DeleteAllRows();
        for (const std::string& note : surveyData_->GlobalSetupNotes) AppendNote(note);
    });
}

// Walks the top-level rows from first to last, so the order made with Move becomes the stored
// order. The old list is emptied first, or the notes would be appended to it.
void CISSetupNotes::StorePage()
{
    if (surveyData_ == nullptr) return;
    surveyData_->GlobalSetupNotes.clear();
    for (FLHandle row = grid_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = grid_->GetNextRow(row, fl::kNextSibling))
        surveyData_->GlobalSetupNotes.push_back(grid_->GetItemText(row, kNoteColumn));
}

// Serves both the button and Enter in the note box. Just the empty text is refused: spaces alone
// or a note already in the grid are accepted.
void CISSetupNotes::Add()
{
    const QString text = note_->text();
    if (text.isEmpty()) return;
    AppendNote(S(text));
    note_->clear();
    SetModified();
}

void CISSetupNotes::Remove()
{
    if (grid_->DeleteFocusRow()) SetModified();
}

void CISSetupNotes::Move(bool up)
{
    if (grid_->MoveFocusRow(up)) SetModified();
}

void CISSetupNotes::FitColumn()
{
    // The column fills the grid but leaves room for a vertical scroll bar.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // With a grid 400 pixels wide, a frame of 1 and a scroll bar of 17, the column gets 400 - 2 -
    // 22 = 376 pixels. The minimum of 50 keeps the width positive while the grid is still very
    // narrow.
    grid_->SetColumnWidth(0, std::max(50, grid_->width() - 2 * grid_->frameWidth() - (scrollBar + 5)));
}

bool CISSetupNotes::eventFilter(QObject* watched, QEvent* event)
{
    // Qt has already set the new size when it sends the resize event, so FitColumn can read
    // width() here. The event still goes on to the grid.
    if (watched == grid_ && event->type() == QEvent::Resize) FitColumn();
    if (watched == note_) {
        if (event->type() == QEvent::FocusIn) noteHasFocus_ = 1;
        if (event->type() == QEvent::FocusOut) noteHasFocus_ = 0;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Add();
                // Returning true ends the key press here; otherwise the line edit would handle
                // Enter too and could pass it on to its parents.
                return true;
            }
        }
    }
    return CSetupTabPage::eventFilter(watched, event);
}

void CISSetupNotes::keyPressEvent(QKeyEvent* event)
{
    // Enter on the tab outside the note box is consumed and does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    CSetupTabPage::keyPressEvent(event);
}

// ---- engineers' name list ------------------------------------------------------------------------------

CListISSetupNotes::CListISSetupNotes(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own item editing stays off, because renaming uses the line edit that OpenEditor lays
    // over the row.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setStretchLastSection(false);
    setUniformRowHeights(true);
}

// Changes just the entries; the rows follow at the next FillList, so many names can be added
// before one redraw. An id already in use gets its text replaced.
int CListISSetupNotes::AddNote(int id, const std::string& text)
{
    entries_[id] = text;
    // The highest id doesn't fall when names are removed or the list is emptied. With ids 0, 1 and
    // 2, removing 2 and adding a name gives 3, so a removed id isn't handed out again.
    highestId_ = std::max(highestId_, id);
    return 0;
}

void CListISSetupNotes::RemoveAll()
{
    DestroyEditor();
    clear();
    entries_.clear();
}

// Replaces every row item, so item pointers and the selection from before the call are lost.
void CListISSetupNotes::FillList()
{
    clear();
    FitColumn();
    for (const auto& [id, text] : entries_) {
        auto* item = new QTreeWidgetItem(QStringList{Q(text)});
        // The id travels with the row because row numbers shift: once id 0 is removed from 0, 1
        // and 2, the other two ids sit in rows 0 and 1.
        item->setData(0, Qt::UserRole, id);
        addTopLevelItem(item);
    }
}

void CListISSetupNotes::FitColumn()
{
    // The client width without a scroll bar; 17 pixels less when the names need one.
    const int client = width() - 2 * frameWidth();
    // The count of names decides, not the scroll bar itself. With a threshold of 16 and a client
    // width of 298, 16 names get 298 pixels and 17 names get 281.
    const bool scrolls = static_cast<int>(entries_.size()) > visibleLinesThreshold;
    setColumnWidth(0, client - (scrolls ? 17 : 0));
}

void CListISSetupNotes::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    FitColumn();
}

// Returns 1 for an unknown id and 0 after a removal. The row stays visible until the caller runs
// FillList.
int CListISSetupNotes::RemoveNote(int id)
{
    if (entries_.erase(id) == 0) return 1;
    if (CSurveyData* survey = CSurveyData::GetInstance()) survey->SetModified();
    return 0;
}

int CListISSetupNotes::SetNoteText(int id, const std::string& text)
{
    const auto found = entries_.find(id);
    if (found == entries_.end()) return 1;
    // The old name is kept for the comparison below, which ignores case: with "ann" in the survey,
    // renaming the entry "Ann" to "Anne" sets the survey to "Anne". An empty old name is left out,
    // or it would match a survey without an engineer and give it one.
    const std::string before = std::exchange(found->second, text);
    if (CSurveyData* survey = CSurveyData::GetInstance()) {
        // A rename puts a name right; the survey naming that engineer goes on naming them. Left
        // on the old name, the welcome page would find it in no entry and drop it from the survey.
        if (!before.empty() && QString::fromStdString(survey->Engineer).compare(Q(before), Qt::CaseInsensitive) == 0)
            survey->Engineer = text;
        survey->SetModified();
    }
    return 0;
}

void CListISSetupNotes::GetNotes(std::vector<std::string>& out) const
{
    out.clear();
    for (const auto& [id, text] : entries_) out.push_back(text);
}

void CListISSetupNotes::OpenEditor(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) return;
    // One editor exists at a time, and text in an earlier one is dropped here. A caller that wants
    // it kept runs CommitEditor first, as the double click does.
    DestroyEditor();
    editedIndex_ = row;
    // As a child of the viewport the editor shares the coordinates of visualItemRect and is
    // clipped at the list's edge.
    editor_ = new QLineEdit(viewport());
    editor_->setObjectName("IDC_EDIT_IN_PLACE");
    editor_->setText(item->text(0));
    PlaceEditor();
    editor_->show();
    editor_->setFocus();
}

void CListISSetupNotes::PlaceEditor()
{
    QTreeWidgetItem* item = topLevelItem(editedIndex_);
    if (editor_ == nullptr || item == nullptr) return;
    // One pixel more above and below: a row at 40 with height 20 gets an editor at 39 with height
    // 22.
    editor_->setGeometry(visualItemRect(item).adjusted(0, -1, 0, 1));
}

void CListISSetupNotes::CommitEditor()
{
    if (editor_ == nullptr || editedIndex_ < 0) return;
    QTreeWidgetItem* item = topLevelItem(editedIndex_);
    // The text must be read before DestroyEditor, which sets editor_ to null.
    const std::string text = S(editor_->text());
    DestroyEditor();
    if (item == nullptr) return;
    SetNoteText(item->data(0, Qt::UserRole).toInt(), text);
    // This deletes the old items, so callers have to look up an item after CommitEditor, not
    // before.
    FillList();
}

void CListISSetupNotes::DestroyEditor()
{
    if (editor_ == nullptr) return;
    QLineEdit* editor = editor_;
    // Cleared before hide(), which can move the focus to the name box, whose focus filter calls
    // DestroyEditor again. That second call then finds null and returns. Deletion waits for the
    // event loop, as the editor may still be handling an event.
    editor_ = nullptr;
    editor->hide();
    editor->deleteLater();
}

void CListISSetupNotes::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // The linked box is filled before CommitEditor, while the clicked item still exists. A click
    // below the last name empties the box.
    if (linkedEdit != nullptr) {
        QTreeWidgetItem* item = itemAt(event->position().toPoint());
        linkedEdit->setText(item != nullptr ? item->text(0) : QString());
    }
    CommitEditor();
}

void CListISSetupNotes::mouseDoubleClickEvent(QMouseEvent* event)
{
    CommitEditor();
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (item != nullptr) OpenEditor(indexOfTopLevelItem(item));
}

void CListISSetupNotes::scrollContentsBy(int dx, int dy)
{
    // The base class scrolls first, so the rectangle below is the row's new position. A row whose
    // top has moved even one pixel above the viewport loses its editor.
    QTreeWidget::scrollContentsBy(dx, dy);
    if (editor_ == nullptr) return;
    // The editor follows its row, or goes away unsaved when the row left the visible area.
    QTreeWidgetItem* item = topLevelItem(editedIndex_);
    const QRect rect = item != nullptr ? visualItemRect(item) : QRect();
    if (item != nullptr && rect.top() >= 0 && rect.top() <= viewport()->height())
        PlaceEditor();
    else
        DestroyEditor();
    viewport()->update();
}

// ---- survey engineers ----------------------------------------------------------------------------------

CISSurveyEngineers::CISSurveyEngineers(QWidget* parent)
    : CSetupTabPage(Step::SurveyEngineersTab, "IDD_IS_SURVEY_ENGINEERS", parent), list_(new CListISSetupNotes(this)), name_(new QLineEdit(this))
{
    list_->setObjectName("IDC_LIST_NAMES");
    name_->setObjectName("IDC_EDIT_SURVEY_ENGINEER");
    name_->installEventFilter(this);
    Caption(list_, "LIST_OF_NAMES", "List of names", [this](const QString& text) { list_->setHeaderLabels({text}); });
    list_->visibleLinesThreshold = 16;
    list_->linkedEdit = name_;

    QGroupBox* group = MakeGroup("IDC_GROUP_SURVEY_ENGINEERS");
    auto* layout = new QGridLayout(group);
    layout->addWidget(MakeLabel("IDC_ST_SURVEY_ENGINEER", name_), 0, 0, 1, 3);
    layout->addWidget(name_, 1, 0);
    auto* add = MakeButton<QPushButton>("IDC_BTN_ADD");
    auto* remove = MakeButton<QPushButton>("IDC_BTN_REMOVE");
    layout->addWidget(add, 1, 1);
    layout->addWidget(remove, 1, 2);
    layout->addWidget(list_, 2, 0, 1, 3);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
    connect(add, &QPushButton::clicked, this, &CISSurveyEngineers::Add);
    connect(remove, &QPushButton::clicked, this, &CISSurveyEngineers::Remove);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->addWidget(group, 1);
    page->addLayout(PageButtons(TabButtons()));
}

void CISSurveyEngineers::LoadPage()
{
    if (surveyData_ == nullptr) return;
    Quietly([this] {
        list_->RemoveAll();
        int id = 0;
        // Ids restart at 0 on each load and follow the list's order.
        for (const std::string& name : surveyData_->EngineerList) list_->AddNote(id++, name);
        list_->FillList();
    });
}

void CISSurveyEngineers::StorePage()
{
    if (surveyData_ == nullptr) return;
    // A rename still being typed when the page goes (another page chosen, the program closed) is
    // the engineer's edit as much as one ended with a click on the list.
    list_->CommitEditor();
    // Replaces the survey's whole list, and has to come after the commit to include the name just
    // typed.
    list_->GetNotes(surveyData_->EngineerList);
}

void CISSurveyEngineers::Add()
{
    const QString name = name_->text();
    if (name.isEmpty()) return;
    list_->AddNote(list_->HighestId() + 1, S(name));
    name_->clear();
    list_->FillList();
    SetModified();
}

void CISSurveyEngineers::Remove()
{
    list_->DestroyEditor();
    std::vector<int> ids;
    // The ids are gathered before anything is removed, as FillList deletes the items that carry
    // them.
    for (QTreeWidgetItem* item : list_->selectedItems()) ids.push_back(item->data(0, Qt::UserRole).toInt());
    for (int id : ids) list_->RemoveNote(id);
    list_->FillList();
    name_->clear();
    SetModified();
}

bool CISSurveyEngineers::eventFilter(QObject* watched, QEvent* event)
{
    // Moving to the name box abandons a rename in progress without saving it.
    if (watched == name_ && event->type() == QEvent::FocusIn) list_->DestroyEditor();
    return CSetupTabPage::eventFilter(watched, event);
}
