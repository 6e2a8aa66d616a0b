// The setup notes and engineer comments tabs: text lists edited in place, added to and reordered.
#include "VeskWizard/DetailTextLists.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <list>
#include <set>
#include <tuple>

#include "CFListCtrl.h"
#include "DetailCommon.h"
#include "VeskCore/SurveyData.h"
#include "VeskDb/VeskDb.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/DetailCorrections.h"
#include "VeskWizard/DetailInstrumentation.h"
#include "VeskWizard/DetailTcLocations.h"
#include "VeskWizard/SurveyTables.h"
#include "VeskWizard/WizardWidgets.h"

namespace VeskWizard {

using Def = ReportTessel::VeskReportDef;

namespace {

// The columns of the detail-data text grids by name, in their order: the selected setup notes,
// the controller offsets and the engineer comments.
enum NoteColumn : int { kNoteColumn };
// The controller has to stay column 0: the edit handler checks numbers in the columns above 0, and
// LoadPage ties each row to its loaded offset through the data of the controller cell.
enum OffsetColumn : int { kControllerColumn, kAsFoundColumn, kAsLeftColumn };
enum CommentColumn : int { kCommentColumn };

// An empty offset is 0; any other text must begin with a number.
bool OffsetRefused(const std::string& text) { return !text.empty() && !LeadingNumber(text); }

// The preset notes in their order, then the notes of every stored profile, each text once.
std::vector<std::string> KnownNotes(const CSurveyData& survey)
{
    // The list keeps the order in which notes were first met, and the set only answers whether a
    // text was there before. The comparison is exact, so two notes that differ in case are both
    // offered.
    std::vector<std::string> out;
    std::set<std::string> seen;
    auto add = [&](const std::string& note) {
        if (seen.insert(note).second) out.push_back(note);
    };
    // The presets go in first, so a profile note with the same text is dropped and the preset
    // keeps its place at the top.
    for (const std::string& note : survey.GlobalSetupNotes) add(note);
    std::list<VeskDb::Profile> profiles;
    VeskDb::DbGetProfileList(&profiles);
    for (VeskDb::Profile& profile : profiles) {
        // Each profile is bound before its note array is read below.
        VeskDb::DbBindProfile(&profile);
        // An entry that yields no note is passed over, so one missing note does not stop the rest
        // of the profile from being listed.
        for (unsigned i = 0; i < profile.SetupNoteArray.GetCount(); ++i)
            if (const VeskDb::SetupNote* note = profile.SetupNoteArray.GetAt(i).Get()) add(note->Value);
    }
    return out;
}

}  // namespace

// ---- setup notes ------------------------------------------------------------------------------------

CDDDSetupNotes::CDDDSetupNotes(QWidget* parent) : CBaseDialog(Step::DetailSetupNotesTab, parent) { setObjectName("IDD_DDD_SETUP_NOTES"); }

// Builds the grid of selected notes above the box that adds to it. A note gets into the survey in
// two steps: OnAdd puts it in the grid, and StorePage takes it from there.
bool CDDDSetupNotes::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    grid_ = new CFListCtrl(this);
    grid_->setObjectName("IDC_LIST_SETUP_NOTES");
    auto* group = new QGroupBox(this);
    auto* groupLayout = new QGridLayout(group);
    auto* label = new QLabel(group);
    known_ = new QComboBox(group);
    known_->setEditable(true);
    // Enter must not add the typed text to the drop-down list; a typed note goes to the grid,
    // through OnAdd.
    known_->setInsertPolicy(QComboBox::NoInsert);
    // What the engineer types is the note: no completion may swap it for a known note that
    // merely starts like it or differs only in case.
    known_->setCompleter(nullptr);
    // Sends the box's key presses through eventFilter, which catches Enter. It needs the box to
    // exist, and eventFilter recognises it by this pointer.
    known_->installEventFilter(this);
    auto* add = new QPushButton(group);
    auto* remove = new QPushButton(group);
    groupLayout->addWidget(label, 0, 0, 1, 3);
    groupLayout->addWidget(known_, 1, 0);
    label->setBuddy(known_);
    groupLayout->addWidget(add, 1, 1);
    groupLayout->addWidget(remove, 1, 2);
    groupLayout->setColumnStretch(0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(GridWithMoveButtons(this, grid_, [this](bool up) { OnMove(up); }), 1);
    layout->addWidget(group);

    SetupTextGrid(grid_);
    grid_->InsertColumn(kNoteColumn, "", 400);
    CaptionColumn(this, grid_, kNoteColumn, "LIST_OF_SELECTED_SETUP_NOTES", "List of selected setup notes");
    // The rows get this profile when they are appended, both from a load and from OnAdd, so that a
    // note can be corrected in its cell.
    editProfile_ = grid_->AddControlProfile(fl::kTextEditable);
    // Covers changes made inside a cell. Adding, removing and moving rows do not come through here
    // as edits and call SetModified themselves.
    grid_->SetNotifyHandler([this](FL_NOTIFYINFO& info) {
        if (info.hdr.code == fl::kNotifyEndEdit) SetModified();
        return 0;
    });
    Caption(label, "IDC_ST_SELECT_ENTER_MANUALY", "&Select a note or enter one:");
    Caption(group, "IDC_GROUP_ADD_SETUP_NOTES", "Add setup notes");
    Caption(add, "IDC_BTN_ADD", "&Add");
    Caption(remove, "IDC_BTN_REMOVE", "&Remove");
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    return true;
}

void CDDDSetupNotes::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    // Fitted at each show, so the column follows a window that was resized while another tab was
    // in front.
    grid_->SetColumnWidth(0, TextGridWidth(grid_));
}

bool CDDDSetupNotes::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the drop-down box adds its note; it never reaches anything else on the tab.
    if (watched == known_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt has separate codes for the main Enter key and the one on the number pad, and both
        // must add the note.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnAdd();
            // Returning true ends the event here. Passed on, the same key press could also set off
            // a default button. Other keys go on to the base class and reach the box as usual.
            return true;
        }
    }
    return CBaseDialog::eventFilter(watched, event);
}

void CDDDSetupNotes::OnAdd()
{
    const std::string text = known_->currentText().toStdString();
    // An empty box adds no row and marks no change. There is no check for duplicates: a note
    // already in the grid can be added again.
    if (text.empty()) return;
    AppendRow(grid_, {text}, editProfile_);
    // The box is left with no chosen entry and no text, so a second Enter finds it empty and adds
    // nothing.
    known_->setCurrentIndex(-1);
    known_->clearEditText();
    SetModified();
}

void CDDDSetupNotes::OnRemove()
{
    // Nothing focused, nothing removed: the survey holds no change to ask about on close.
    if (grid_->DeleteFocusRow()) SetModified();
}

void CDDDSetupNotes::OnMove(bool up)
{
    // The survey counts as changed only when a row really moved.
    if (grid_->MoveFocusRow(up)) SetModified();
}

void CDDDSetupNotes::LoadPage()
{
    changeTracking = false;
    // KnownNotes goes through every stored profile in the database, which can take a moment. Qt
    // stacks override cursors, so this call needs its matching restore below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    known_->clear();
    for (const std::string& note : KnownNotes(*surveyData_)) known_->addItem(QString::fromStdString(note));
    // Qt makes the first item current when items are added to an empty combo box. Without this
    // line the first known note would stand in the box, and a press of Add would take it.
    known_->setCurrentIndex(-1);
    QApplication::restoreOverrideCursor();
    grid_->DeleteAllRows();
    for (const std::string& note : surveyData_->SetupNoteList) AppendRow(grid_, {note}, editProfile_);
    changeTracking = true;
}

void CDDDSetupNotes::StorePage()
{
    grid_->setFocus();
    // The list is rebuilt from the rows from top to bottom, so edits, removals and moves all
    // arrive through this one pass and the order on the tab becomes the stored order.
    surveyData_->SetupNoteList.clear();
    for (FLHandle row : Rows(grid_)) surveyData_->SetupNoteList.push_back(grid_->GetItemText(row, kNoteColumn));
}

// ---- engineer comments ------------------------------------------------------------------------------

CDDDEngineerComments::CDDDEngineerComments(QWidget* parent) : CBaseDialog(Step::EngineerCommentsTab, parent)
{
    setObjectName("IDD_DDD_ENGINEER_COMMENTS");
}

// Builds two independent tables, controller offsets above and comments below, each with its own
// entry line and buttons. They share the edit handler and OnClearList, which tell the tables apart
// by pointer.
bool CDDDEngineerComments::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    auto* offsetGroup = new QGroupBox(this);
    auto* offsetLayout = new QVBoxLayout(offsetGroup);
    offsets_ = new CFListCtrl(offsetGroup);
    offsets_->setObjectName("IDC_LIST_CONTROLLER_OFFSETS");
    offsetLayout->addWidget(offsets_, 1);
    auto* entry = new QGridLayout;
    QLabel* labels[3];
    for (QLabel*& l : labels) l = new QLabel(offsetGroup);
    controller_ = new QLineEdit(offsetGroup);
    // Both offsets start at 1. OnOffsetAdd clears only the controller name, so the offsets last
    // entered stay for the next controller.
    asFound_ = new QLineEdit("1", offsetGroup);
    asLeft_ = new QLineEdit("1", offsetGroup);
    // Same order as labels, so that one loop can place each label above its field and make it the
    // field's buddy.
    QWidget* fields[3] = {controller_, asFound_, asLeft_};
    for (int i = 0; i < 3; ++i) {
        entry->addWidget(labels[i], 0, i);
        entry->addWidget(fields[i], 1, i);
        labels[i]->setBuddy(fields[i]);
    }
    entry->setColumnStretch(0, 2);
    auto* offsetAdd = new QPushButton(offsetGroup);
    auto* offsetDelete = new QPushButton(offsetGroup);
    auto* offsetClear = new QPushButton(offsetGroup);
    entry->addWidget(offsetAdd, 1, 3);
    entry->addWidget(offsetDelete, 1, 4);
    entry->addWidget(offsetClear, 1, 5);
    offsetLayout->addLayout(entry);

    auto* commentGroup = new QGroupBox(this);
    auto* commentLayout = new QVBoxLayout(commentGroup);
    comments_ = new CFListCtrl(commentGroup);
    comments_->setObjectName("IDC_LIST_ENGINEER_COMMENTS");
    commentLayout->addLayout(GridWithMoveButtons(this, comments_, [this](bool up) { OnCommentMove(up); }), 1);
    auto* commentEntry = new QHBoxLayout;
    comment_ = new QLineEdit(commentGroup);
    comment_->setObjectName("IDC_EDIT_SURVEY_COMMENT");
    LimitStoredText(comment_);
    auto* commentAdd = new QPushButton(commentGroup);
    commentAdd->setObjectName("IDC_BTN_SURVEY_ADD");
    auto* commentDelete = new QPushButton(commentGroup);
    auto* commentClear = new QPushButton(commentGroup);
    commentEntry->addWidget(comment_, 1);
    commentEntry->addWidget(commentAdd);
    commentEntry->addWidget(commentDelete);
    commentEntry->addWidget(commentClear);
    commentLayout->addLayout(commentEntry);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(offsetGroup, 1);
    layout->addWidget(commentGroup, 1);

    SetupTextGrid(offsets_);
    offsets_->InsertColumn(kControllerColumn, "", 150, fl::kFormatLeft);
    CaptionColumn(this, offsets_, kControllerColumn, "TABLE_CONTROLLER", "Controller");
    offsets_->InsertColumn(kAsFoundColumn, "", 150, fl::kFormatCenter);
    CaptionColumn(this, offsets_, kAsFoundColumn, "TABLE_OFFSET_AS_FOUND", "Offset As Found");
    offsets_->InsertColumn(kAsLeftColumn, "", 150, fl::kFormatCenter);
    CaptionColumn(this, offsets_, kAsLeftColumn, "TABLE_OFFSET_AS_LEFT", "Offset As Left");
    offsetProfile_ = offsets_->AddControlProfile(fl::kTextEditable | fl::kNumberEditable);
    SetupTextGrid(comments_);
    comments_->InsertColumn(kCommentColumn, "", 400);
    CaptionColumn(this, comments_, kCommentColumn, "TABLE_COMMENTS", "Comments");
    commentProfile_ = comments_->AddControlProfile(fl::kTextEditable);
    // The table is captured by value: each handler keeps its own pointer after the loop has ended
    // and can tell whether the edit was in the offsets.
    for (CFListCtrl* table : {offsets_, comments_})
        table->SetNotifyHandler([this, table](FL_NOTIFYINFO& info) {
            // Other notifications are answered with 0 and change nothing.
            if (info.hdr.code != fl::kNotifyEndEdit) return 0;
            // Stored as 0, an offset of "2,5" reached the report as 0 without a word: refused as
            // the other number cells refuse, the cell shows its offset again and the engineer is
            // told which column did not take what. A cell passed through unchanged is not worth a word.
            if (table == offsets_ && info.column > 0 && OffsetRefused(info.text)) {
                // The edit is not yet in the grid at this point, so GetItemText still gives the
                // old text. With "0.5" in the cell, typing "abc" differs and is reported; leaving
                // a refused text that was already there is turned down silently.
                if (info.text != offsets_->GetItemText(info.row, info.column))
                    VeskShell::SayNumberNotTaken(this, QString::fromStdString(offsets_->GetColumnHeading(info.column)),
                                                 QString::fromStdString(info.text));
                // Leaving here also skips SetModified below, so a refused edit does not count as a
                // change. Column 0 never gets this far, as a controller name may be any text.
                return fl::kReplyReject;
            }
            SetModified();
            return 0;
        });

    Caption(offsetGroup, "IDC_GROUP_CONTROLLER_OFFSET", "Controller offset");
    Caption(labels[0], "IDC_ST_CONTROLLER", "C&ontroller");
    Caption(labels[1], "IDC_ST_OFFSET_AS_FOUND", "Offset as &found");
    Caption(labels[2], "IDC_ST_OFFSET_AS_LEFT", "Offset a&s left");
    Caption(offsetAdd, "IDC_BTN_ADD", "&Add");
    Caption(offsetDelete, "IDC_BTN_DELETE", "D&elete");
    Caption(offsetClear, "IDC_BTN_CLEAR_LIST", "Clear l&ist");
    Caption(commentGroup, "IDC_GROUP_SURVEY_EMGINEER_COMMENTS", "Survey engineer comments");
    Caption(commentAdd, "IDC_BTN_SURVEY_ADD", "A&dd");
    Caption(commentDelete, "IDC_BTN_SURVEY_DELETE", "De&lete");
    Caption(commentClear, "IDC_BTN_SURVEY_CLEAR_LIST", "Clea&r list");

    connect(offsetAdd, &QPushButton::clicked, this, [this] { OnOffsetAdd(); });
    connect(offsetDelete, &QPushButton::clicked, this, [this] { OnOffsetDelete(); });
    // Both clear buttons use the same method and differ only in the table they pass.
    connect(offsetClear, &QPushButton::clicked, this, [this] { OnClearList(offsets_); });
    connect(commentAdd, &QPushButton::clicked, this, [this] { OnCommentAdd(); });
    connect(commentDelete, &QPushButton::clicked, this, [this] { OnCommentDelete(); });
    connect(commentClear, &QPushButton::clicked, this, [this] { OnClearList(comments_); });
    return true;
}

void CDDDEngineerComments::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    const int w = TextGridWidth(offsets_);
    // Three times 33 percent stays within the width: 300 pixels give 99 for each column and 3 to
    // spare, so the columns do not overflow the grid.
    for (int c = 0; c < 3; ++c) offsets_->SetColumnWidth(c, w * 33 / 100);
    comments_->SetColumnWidth(0, TextGridWidth(comments_));
}

// Adds a row from the three entry fields, or nothing at all: both offsets are checked before the
// row is made, so a refused one cannot leave a half-filled row behind.
void CDDDEngineerComments::OnOffsetAdd()
{
    const std::string name = controller_->text().toStdString();
    // A row needs a controller name; without one the button does nothing, and the offsets stay as
    // typed.
    if (name.empty()) return;
    for (const auto& [box, key, english] : {std::tuple{asFound_, "IDC_ST_OFFSET_AS_FOUND", "Offset as &found"},
                                            std::tuple{asLeft_, "IDC_ST_OFFSET_AS_LEFT", "Offset a&s left"}}) {
        // The first refused box is reported and ends the attempt. Its text is left in place for
        // correction, unlike a refused grid cell, which shows its old value again.
        if (!OffsetRefused(box->text().toStdString())) continue;
        VeskShell::SayNumberNotTaken(this, VeskShell::UiText(key, english), box->text());
        return;
    }
    // The offsets are read and written out again, so the row shows them in the same form as loaded
    // ones. The row gets no item data, and StorePage therefore reads its numbers from the text.
    AppendRow(offsets_,
              {name, NumberText(ReadNumber(asFound_->text().toStdString())),
               NumberText(ReadNumber(asLeft_->text().toStdString()))},
              offsetProfile_);
    controller_->clear();
    SetModified();
}

void CDDDEngineerComments::OnOffsetDelete()
{
    // Nothing focused, nothing removed: the survey holds no change to ask about on close.
    if (offsets_->DeleteFocusRow()) SetModified();
}

void CDDDEngineerComments::OnCommentAdd()
{
    const std::string text = comment_->text().toStdString();
    // An empty comment is ignored. Like the setup notes, the same comment may be added more than
    // once.
    if (text.empty()) return;
    AppendRow(comments_, {text}, commentProfile_);
    comment_->clear();
    SetModified();
}

void CDDDEngineerComments::OnCommentDelete()
{
    // Nothing focused, nothing removed: the survey holds no change to ask about on close.
    if (comments_->DeleteFocusRow()) SetModified();
}

void CDDDEngineerComments::OnCommentMove(bool up)
{
    // A move that changes nothing leaves the survey unmarked.
    if (comments_->MoveFocusRow(up)) SetModified();
}

void CDDDEngineerComments::OnClearList(CFListCtrl* table)
{
    // Clearing an empty list is no change, so it must not mark the survey.
    if (table->GetChildCount(fl::kRoot) == 0) return;
    table->DeleteAllRows();
    // Draws the emptied table at once instead of waiting for the next paint event.
    table->viewport()->repaint();
    SetModified();
}

void CDDDEngineerComments::LoadPage()
{
    changeTracking = false;
    offsets_->DeleteAllRows();
    // A separate copy with the full values. The cells show rounded text, and StorePage empties the
    // survey's own list before it reads the rows, so the originals have to be kept here.
    loadedOffsets_ = surveyData_->ControllerOffsetList;
    for (std::size_t i = 0; i < loadedOffsets_.size(); ++i) {
        const Def::ControllerOffset& o = loadedOffsets_[i];
        const FLHandle row = AppendRow(offsets_, {o.Controller, NumberText(o.OffsetAsFound), NumberText(o.OffsetAsLeft)},
                                       offsetProfile_);
        // The row carries its index plus one: the first offset has 1, the second 2, and 0 is left
        // to mean a row that was not loaded. The number travels with the row, so the link holds
        // after other rows are deleted.
        offsets_->SetItemData(row, kControllerColumn, static_cast<FLData>(i + 1));
    }
    comments_->DeleteAllRows();
    for (const std::string& c : surveyData_->EngineerCommentList) AppendRow(comments_, {c}, commentProfile_);
    changeTracking = true;
}

// Writes both tables back in row order. An offset is first read from its text, then replaced by
// the loaded value if the cell still shows it.
void CDDDEngineerComments::StorePage()
{
    offsets_->setFocus();
    surveyData_->ControllerOffsetList.clear();
    for (FLHandle row : Rows(offsets_)) {
        const std::string found = offsets_->GetItemText(row, kAsFoundColumn);
        const std::string left = offsets_->GetItemText(row, kAsLeftColumn);
        Def::ControllerOffset offset{offsets_->GetItemText(row, kControllerColumn), ReadNumber(found), ReadNumber(left)};
        // Shown with the configured decimals: an offset left as shown keeps the value it stands for.
        const FLData loaded = offsets_->GetItemData(row, kControllerColumn);
        // Item data of 0 marks a row added on the tab, which keeps the numbers read from its text.
        // The upper bound keeps the index below within loadedOffsets_.
        if (loaded >= 1 && static_cast<std::size_t>(loaded) <= loadedOffsets_.size()) {
            const Def::ControllerOffset& before = loadedOffsets_[static_cast<std::size_t>(loaded) - 1];
            // Example with two decimals configured: 0.1234 was loaded and shows as "0.12". If the
            // cell still reads "0.12", 0.1234 is stored again; after an edit to "0.13", 0.13 is.
            // Found and left are decided separately, so editing one does not round the other.
            offset.OffsetAsFound = StoredGeneralValue(found, NumberText(before.OffsetAsFound), before.OffsetAsFound);
            offset.OffsetAsLeft = StoredGeneralValue(left, NumberText(before.OffsetAsLeft), before.OffsetAsLeft);
        }
        surveyData_->ControllerOffsetList.push_back(offset);
    }
    // Comments are plain text with no rounding to undo, so the rows are simply copied back in
    // their order.
    surveyData_->EngineerCommentList.clear();
    for (FLHandle row : Rows(comments_)) surveyData_->EngineerCommentList.push_back(comments_->GetItemText(row, kCommentColumn));
}

// ---- the detail-data step ---------------------------------------------------------------------------

CDlgDetailDataEntry::CDlgDetailDataEntry(QWidget* parent)
    : CTabHost(Step::DetailData, "IDS_DETAIL_DATA_ENTRY_DIALOG", "Detail Data Entry", parent),
      instrumentation_(new CDDDInstrumentation),
      setupNotes_(new CDDDSetupNotes),
      tcCorrections_(new CDDDTCCorrectionFactors),
      recCorrections_(new CDDDRecCorrectionFactors),
      locations_(new CDDDTCLocations),
      engineerComments_(new CDDDEngineerComments)
{
    setObjectName("IDD_DETAIL_DATA_ENTRY");
    // Each entry gives the page, the key of its caption and the English text for it. A new page
    // needs a member created in the constructor's list above and an AddTab call here.
    AddTab({instrumentation_, "TAB_INSTRUMENTATION", "Instrumentation"});
    AddTab({setupNotes_, "TAB_SETUP_NOTES", "Setup notes"});
    AddTab({tcCorrections_, "TAB_TC_CORRECTION_FACTORS", "TC Correction factors"});
    AddTab({recCorrections_, "TAB_RECORDER_CORRECTION_FACTORS", "Recorder correction factors"});
    AddTab({locations_, "TAB_TC_LOCATIONS", "TC Locations"});
    AddTab({engineerComments_, "TAB_ENGINEER_COMMENTS", "Engineer comments"});

    // The step's own buttons under the tabs.
    AddStepButtons(this, {.step = Step::DetailData,
                          .toStart = true,
                          .back = true,
                          .backKey = "IDC_BTN_PREVIOUS_STEP",
                          .next = true,
                          .order = {PageButton::Help, PageButton::Stretch, PageButton::ToStart, PageButton::Back,
                                    PageButton::Next, PageButton::Close}});
}

}  // namespace VeskWizard
