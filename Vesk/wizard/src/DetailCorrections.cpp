// The two correction factor tabs (thermocouple and recorder) and their copy-to dialog.
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/DetailCorrections.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "CFListCtrl.h"
#include "DetailCommon.h"
#include "VeskWizard/WizardWidgets.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskShell/ShellText.h"
#include "VeskWizard/SurveyTables.h"

namespace VeskWizard {

using Def = ReportTessel::VeskReportDef;

namespace {

// The factor grid's columns: the thermocouple's name, then one a setpoint, in the survey's order
// of setpoints.
constexpr int kNameColumn = 0;
// In pixels. SetpointColumnWidth takes it off the viewport's width before sharing out the rest.
constexpr int kNameColumnWidth = 150;
constexpr int kFirstSetpointColumn = 1;
constexpr int SetpointColumn(int place) { return kFirstSetpointColumn + place; }
// The inverse of SetpointColumn: place 2 is column 3 and back. The name column gives -1, which
// OnNotify's range check turns away.
constexpr int SetpointPlace(int column) { return column - kFirstSetpointColumn; }

// One hook for all copy-to dialogs, built on first use. While it is empty, Run shows the real
// dialog.
std::function<int(CDDDCopyToDlg&)>& RunHook()
{
    static std::function<int(CDDDCopyToDlg&)> hook;
    return hook;
}

// The member pointers name the switch and the list in the survey that the tab edits, so one class
// serves both kinds of correction. The initialisers go by position and must follow the order of
// Kind's fields.
const CDDDCorrectionFactors::Kind kTcKind{Step::TcCorrectionsTab,
                                          "IDD_DDD_TC_CORRECTION_FACTORS",
                                          &Def::UseTcCorrection,
                                          &Def::TcCorrectionList,
                                          "IDC_GROUP_TC_CORRECTION_FACTORS",
                                          "Thermocouple correction factors",
                                          "IDC_CHECK_CONSIDER_TC_CORRECTION_FACTORS",
                                          "Consider thermocouple correction factors",
                                          "IDC_ST_TC_INFORMATION_CORRECTION_FACTORS",
                                          "Enter the correction of each thermocouple at each setpoint, as given on its "
                                          "calibration certificate.",
                                          "IDC_ST_INFORMATION_BOTTON_TABLE",
                                          "The correction is added to the readings of the thermocouple."};
// The two null entries mean no text above the table: OnInitDialog tests the key and leaves the
// label out.
const CDDDCorrectionFactors::Kind kRecKind{Step::RecorderCorrectionsTab,
                                           "IDD_DDD_RECORDER_CORRECTION_FACTORS",
                                           &Def::UseInstrumentCorrection,
                                           &Def::InstrumentCorrectionList,
                                           "IDC_GROUP_RECORDER_CORRECTION_FACTORS",
                                           "Recorder correction factors",
                                           "IDC_CHECK_CONSIDER_RECORDER_CORRECTION_FACTORS",
                                           "Consider recorder correction factors",
                                           nullptr,
                                           nullptr,
                                           "IDC_ST_INCORMATION_BOTTOM",
                                           "The correction of each recorder channel at each setpoint is added to its "
                                           "readings."};

}  // namespace

// ---- copy-to dialog ---------------------------------------------------------------------------------

CDDDCopyToDlg::CDDDCopyToDlg(QWidget* parent) : QDialog(parent) { setObjectName("IDD_COPY_TO_DLG"); }

// Returns 0 when the item is added and 1 when the key is already there; the earlier label and tick
// then stay. New items start ticked.
int CDDDCopyToDlg::AddItem(const std::string& label, int key)
{
    if (entries_.count(key) != 0) return 1;
    entries_[key] = {label, true};
    return 0;
}

// The hook applies to every later Run of any copy-to dialog. Setting an empty function brings back
// the modal dialog.
void CDDDCopyToDlg::SetRunHook(std::function<int(CDDDCopyToDlg&)> hook) { RunHook() = std::move(hook); }

void CDDDCopyToDlg::Fill()
{
    // Qt does not install a second layout on a widget that still has one, so the old layout goes
    // before the new one is made below.
    delete layout();
    // Direct children only: deleting the group box deletes the list inside it, and a recursive
    // search would return that list for a second delete.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // Made anew for every run, so in the language of the moment.
    setWindowTitle(CaptionText("IDD_COPY_TO_DLG", "Copy to"));
    SetPageBackground(this, VeskShell::kPageColour);
    auto* group = new QGroupBox(this);
    group->setTitle(CaptionText("IDC_GROUP_COPY_TO", "Copy the first thermocouple's values to"));
    auto* groupLayout = new QVBoxLayout(group);
    list_ = new QListWidget(group);
    for (const auto& [key, entry] : entries_) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry.label), list_);
        // The key travels with the item, so the OK handler finds the entry by key and not by its
        // place in the list.
        item->setData(Qt::UserRole, key);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Each run opens with all items ticked, whatever ticks an earlier run left in the entries.
        item->setCheckState(Qt::Checked);
    }
    groupLayout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(CaptionText("IDOK", "OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(CaptionText("IDCANCEL", "Cancel"));
    // Ticks reach the entries only on OK, before accept() ends the dialog, so the caller finds
    // them ready when Run returns. Cancel leaves the entries as they were.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        for (int i = 0; i < list_->count(); ++i) {
            const auto it = entries_.find(list_->item(i)->data(Qt::UserRole).toInt());
            if (it != entries_.end()) it->second.ticked = list_->item(i)->checkState() == Qt::Checked;
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addWidget(buttons);
    SizeWithinScreen(this, QSize(260, 320));
}

int CDDDCopyToDlg::Run()
{
    Fill();
    // The hook runs after Fill, so it finds the widgets in place. Its return value stands for the
    // dialog's result; OnCopyTo goes on only with QDialog::Accepted.
    if (RunHook()) return RunHook()(*this);
    return exec();
}

// ---- correction tabs --------------------------------------------------------------------------------

CDDDCorrectionFactors::CDDDCorrectionFactors(const Kind& kind, QWidget* parent)
    : CBaseDialog(kind.templateId, parent), kind_(kind)
{
    setObjectName(kind.section);
}

CDDDTCCorrectionFactors::CDDDTCCorrectionFactors(QWidget* parent) : CDDDCorrectionFactors(kTcKind, parent) {}
CDDDRecCorrectionFactors::CDDDRecCorrectionFactors(QWidget* parent) : CDDDCorrectionFactors(kRecKind, parent) {}

// Builds the widgets and the grid's settings only. Columns and rows depend on the survey and come
// with LoadPage, which needs the grid and valueProfile_ made here.
bool CDDDCorrectionFactors::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    use_ = new QCheckBox(group);
    use_->setChecked(true);
    groupLayout->addWidget(use_);
    if (kind_.topInfoKey != nullptr) {
        auto* top = new QLabel(group);
        top->setWordWrap(true);
        groupLayout->addWidget(top);
        Caption(top, kind_.topInfoKey, kind_.topInfoEnglish);
    }
    grid_ = new CFListCtrl(group);
    grid_->setObjectName("IDC_LIST_CORRECTIONS");
    groupLayout->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    copyTo_ = new QPushButton(group);
    clearAll_ = new QPushButton(group);
    buttons->addWidget(copyTo_);
    buttons->addWidget(clearAll_);
    buttons->addStretch(1);
    groupLayout->addLayout(buttons);
    auto* bottom = new QLabel(group);
    bottom->setWordWrap(true);
    groupLayout->addWidget(bottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    // Made once and owned by the tab; its contents are built anew by each Run.
    copyDialog_ = new CDDDCopyToDlg(this);

    // Cells are chosen one at a time, since each setpoint cell of a thermocouple is edited by
    // itself.
    grid_->SetExtendedStyle((grid_->GetExtendedStyle() | fl::kExGridLines) & ~fl::kExFullRowSelect);
    grid_->SetFullRowSelect(0);
    // Sorting by a header click would break the tie between rows and tcs_: child row t + 1 must
    // stay thermocouple t.
    grid_->m_bHeaderSort = 0;
    valueProfile_ = grid_->AddControlProfile(fl::kTextEditable | fl::kNumberEditable);
    grid_->SetNotifyHandler([this](FL_NOTIFYINFO& info) { return OnNotify(info); });
    new ChannelTipFilter(grid_, [this](int row) { return ChannelTip(row); });

    Caption(group, kind_.groupKey, kind_.groupEnglish);
    Caption(use_, kind_.checkKey, kind_.checkEnglish);
    Caption(copyTo_, "IDC_BTN_COPY_TO", "C&opy to...");
    Caption(clearAll_, "IDC_BTN_CLEAR_ALL", "Clear &all");
    Caption(bottom, kind_.bottomInfoKey, kind_.bottomInfoEnglish);

    // clicked comes from the user only, not from setChecked, so loading the page does not mark the
    // survey as changed here.
    connect(use_, &QCheckBox::clicked, this, [this] { SetModified(); });
    connect(copyTo_, &QPushButton::clicked, this, [this] { OnCopyTo(); });
    connect(clearAll_, &QPushButton::clicked, this, [this] { OnClearAll(); });
    return true;
}

// Needs setpoints_ and tcs_ already filled. It rebuilds the columns too, since their number and
// headings follow the setpoints, and puts "0" in each factor cell for FillValues to write over.
void CDDDCorrectionFactors::BuildTable()
{
    // Redrawing stays off until the LockRedraw(1) at the end, so the table is not painted half
    // built.
    grid_->LockRedraw();
    const std::string sp = CaptionText("SP_ID_STR", "SP").toStdString();
    const std::string tc = CaptionText("TC_STR_ID", "TC").toStdString();
    const std::string value = CaptionText("SETPOINT_VALUE", "Setpoint value").toStdString();
    grid_->DeleteAllRows();
    while (grid_->GetColumnCount() > 0) grid_->DeleteColumn(grid_->GetColumnCount() - 1);
    grid_->InsertColumn(kNameColumn, "", kNameColumnWidth, fl::kFormatLeft);
    const int n = static_cast<int>(setpoints_.size());
    for (int s = 0; s < n; ++s)
        grid_->InsertColumn(SetpointColumn(s), NumberedName(sp, setpoints_[static_cast<std::size_t>(s)].SequenceNumber),
                           SetpointColumnWidth(), fl::kFormatCenter);
    // The setpoint values take child row 0, so thermocouple t sits at child row t + 1 throughout
    // this class. This row gets no editable profile.
    const FLHandle head = grid_->InsertRow(fl::kRoot, fl::kAppend, value);
    for (int s = 0; s < n; ++s)
        grid_->SetItemText(head, SetpointColumn(s), NumberText(setpoints_[static_cast<std::size_t>(s)].Value));
    for (const Def::Thermocouple& t : tcs_) {
        const FLHandle row = grid_->InsertRow(fl::kRoot, fl::kAppend, NumberedName(tc, t.SequenceNumber));
        for (int s = 0; s < n; ++s) {
            grid_->SetItemText(row, SetpointColumn(s), "0");
            grid_->SetItemControlProfile(row, SetpointColumn(s), valueProfile_);
            grid_->SetItemData(row, SetpointColumn(s), s);
        }
    }
    grid_->LockRedraw(1);
}

int CDDDCorrectionFactors::SetpointColumnWidth() const
{
    const int n = static_cast<int>(setpoints_.size());
    // A viewport of 750 with 3 setpoints gives (750 - 150) / 3 = 200 each. With 12 setpoints the
    // share of 50 is raised to 60, and the columns together are then wider than the viewport.
    // Without setpoints the division is skipped.
    return n > 0 ? std::max(60, (grid_->viewport()->width() - kNameColumnWidth) / n) : 60;
}

void CDDDCorrectionFactors::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    // The first load comes before the tab has its size: the setpoint columns share the width then.
    for (int c = kFirstSetpointColumn; c < grid_->GetColumnCount(); ++c) grid_->SetColumnWidth(c, SetpointColumnWidth());
}

void CDDDCorrectionFactors::FillValues()
{
    if (setpoints_.empty() || tcs_.empty()) return;
    // A factor belongs to a thermocouple and a setpoint by their numbers, as the report applies
    // and prints it; the rows and columns are their places, which differ when the numbers have gaps.
    const auto place = [](const auto& entries, int number) -> int {
        // With thermocouple numbers 0, 2 and 3, number 2 is found at place 1 and so belongs in
        // child row 2. A number that is not in the list gives -1.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].SequenceNumber == number) return static_cast<int>(i);
        return -1;
    };
    for (const Def::Correction& c : corrections_) {
        const int s = place(setpoints_, c.SpSequenceNumber);
        const int t = place(tcs_, c.TcSequenceNumber);
        // A correction for a setpoint or thermocouple not in the table has no cell. It stays in
        // corrections_ until StorePage, which writes only the pairs the table has.
        if (s < 0 || t < 0) continue;
        const FLHandle row = grid_->GetChildRow(fl::kRoot, t + 1);
        if (row == fl::kNoRow) continue;
        // When a pair occurs twice the later entry overwrites the earlier; CellFactor picks the
        // same one.
        grid_->SetItemText(row, SetpointColumn(s), NumberText(c.Correction));
    }
}

// Takes working copies from the survey, so edits reach it only through StorePage. The lists must
// be filled before BuildTable, and the table built before FillValues. Change tracking is off
// meanwhile, as filling the page is no edit by the user.
void CDDDCorrectionFactors::LoadPage()
{
    changeTracking = false;
    const Def& def = *surveyData_;
    setpoints_ = SortedSetpoints(def.SetpointList);
    tcs_ = TabEntries(def.TcList, Def::Thermocouple::TYPE_NORMAL);
    // This copy holds the unrounded factors behind the cells' rounded texts.
    corrections_ = def.*kind_.list;
    BuildTable();
    FillValues();
    // The member pointer binds tighter than the comparison: this reads the survey's switch through
    // kind_ and then tests it against 0.
    use_->setChecked(def.*kind_.useSwitch != 0);
    copyTo_->setEnabled(!tcs_.empty());
    changeTracking = true;
}

// Both arguments are places in tcs_ and setpoints_, not sequence numbers, and must be in range.
// With one decimal, a stored 0.44 shows as "0.4"; while the cell still says "0.4" the result is
// 0.44.
double CDDDCorrectionFactors::CellFactor(std::size_t t, std::size_t s) const
{
    // The cells show the factors with the configured decimals: one left as it was shown keeps
    // the factor it stands for, not its rounding. The last entry is the one shown.
    const std::string text = grid_->GetItemText(grid_->GetChildRow(fl::kRoot, static_cast<int>(t) + 1),
                                                SetpointColumn(static_cast<int>(s)));
    // What the cell reads as is the answer when corrections_ has no entry for the pair.
    double factor = ReadNumber(text);
    // No break on a match: of several entries for one pair the last decides, as in FillValues.
    for (const Def::Correction& c : corrections_)
        if (c.SpSequenceNumber == setpoints_[s].SequenceNumber && c.TcSequenceNumber == tcs_[t].SequenceNumber)
            factor = StoredGeneralValue(text, NumberText(c.Correction), c.Correction);
    return factor;
}

void CDDDCorrectionFactors::SetFactor(std::size_t t, std::size_t s, double factor)
{
    // Recorded, not left to the text: at whole degrees a 0.4 and a 0 both show "0".
    bool found = false;
    // All entries of the pair are changed, so duplicates cannot disagree afterwards.
    for (Def::Correction& c : corrections_)
        if (c.SpSequenceNumber == setpoints_[s].SequenceNumber && c.TcSequenceNumber == tcs_[t].SequenceNumber) {
            c.Correction = factor;
            found = true;
        }
    // The order of the fields is setpoint number, thermocouple number, factor.
    if (!found) corrections_.push_back({setpoints_[s].SequenceNumber, tcs_[t].SequenceNumber, factor});
}

void CDDDCorrectionFactors::StorePage()
{
    // Moving the focus closes an open cell editor, so a factor still being typed goes through
    // OnNotify before the cells are read.
    grid_->setFocus();
    std::vector<Def::Correction> stored;
    // One entry is written for each pair in the table, zeros included: 4 thermocouples at 3
    // setpoints give 12. The result replaces the whole list in the survey, so duplicates fall
    // away.
    for (std::size_t t = 0; t < tcs_.size(); ++t)
        for (std::size_t s = 0; s < setpoints_.size(); ++s)
            stored.push_back({setpoints_[s].SequenceNumber, tcs_[t].SequenceNumber, CellFactor(t, s)});
    // The working copy is taken before the list is moved into the survey. Later edits then compare
    // against what was just stored.
    corrections_ = stored;
    Def& def = *surveyData_;
    def.*kind_.list = std::move(stored);
    def.*kind_.useSwitch = use_->isChecked() ? 1 : 0;
}

int CDDDCorrectionFactors::OnNotify(FL_NOTIFYINFO& info)
{
    if (info.hdr.code != fl::kNotifyEndEdit) return 0;
    const std::optional<double> value = LeadingNumber(info.text);
    // The cell still holds its old text during this notification; the typed text is in info.text.
    const std::string shown = grid_->GetItemText(info.row, info.column);
    if (!value) {
        // Put back without a word, a factor typed as "0,5" looked taken until the cell showed
        // the old one again. The cell is named as the table names it: its thermocouple and setpoint.
        if (info.text != shown)
            VeskShell::SayNumberNotTaken(
                this,
                QString::fromStdString(grid_->GetItemText(info.row, kNameColumn) + ", " + grid_->GetColumnHeading(info.column)),
                QString::fromStdString(info.text));
        return fl::kReplyReject;
    }
    // The typed text is brought to the shown format before it is compared. With one decimal,
    // "0.40" typed over "0.4" becomes "0.4", counts as unchanged, and a stored 0.44 survives.
    info.text = NumberText(*value);
    // A changed cell stands for what it now shows; one passed through (a Tab from the cell
    // before opens its editor) keeps the factor it stood for.
    const int t = grid_->GetRowIndex(info.row) - 1;
    const int s = SetpointPlace(info.column);
    // The bounds also keep the setpoint value row (t = -1) and the name column (s = -1) from being
    // used as indexes.
    if (info.text != shown && t >= 0 && t < static_cast<int>(tcs_.size()) && s >= 0 &&
        s < static_cast<int>(setpoints_.size()))
        SetFactor(static_cast<std::size_t>(t), static_cast<std::size_t>(s), ReadNumber(info.text));
    SetModified();
    return 0;
}

void CDDDCorrectionFactors::EndCellEdit()
{
    // A button pressed by its Alt letter leaves the focus, and so the editor, in the cell: the
    // factor being typed would land in its cell after the button's work, not before.
    if (grid_->EditorWindow() != nullptr) grid_->setFocus();
}

void CDDDCorrectionFactors::OnClearAll()
{
    EndCellEdit();
    const std::vector<FLHandle> rows = Rows(grid_);
    // Starts at 1 to leave the setpoint values in the first row alone.
    for (std::size_t i = 1; i < rows.size(); ++i)
        for (int c = kFirstSetpointColumn; c < grid_->GetColumnCount(); ++c) grid_->SetItemText(rows[i], c, "0");
    // Texts alone would not clear everything: where a 0.4 already shows as "0", the text does not
    // change and CellFactor would still answer 0.4.
    for (std::size_t t = 0; t < tcs_.size(); ++t)
        for (std::size_t s = 0; s < setpoints_.size(); ++s) SetFactor(t, s, 0.0);
    SetModified();
}

void CDDDCorrectionFactors::OnCopyTo()
{
    EndCellEdit();
    // AddItem refuses a key it already has, so items left from an earlier run would keep their old
    // labels.
    copyDialog_->ClearItems();
    const std::string tc = CaptionText("TC_STR_ID", "TC").toStdString();
    // The first thermocouple is the source and is not offered as a target. The key is the place in
    // tcs_, which the copying loop below uses as an index.
    for (std::size_t t = 1; t < tcs_.size(); ++t)
        copyDialog_->AddItem(NumberedName(tc, tcs_[t].SequenceNumber), static_cast<int>(t));
    if (copyDialog_->Run() != QDialog::Accepted) return;
    if (setpoints_.empty() || tcs_.empty()) return;
    // Locked only after the last early return, so no path leaves the grid without redrawing.
    grid_->LockRedraw();
    const FLHandle first = grid_->GetChildRow(fl::kRoot, 1);
    const int setpoints = static_cast<int>(setpoints_.size());
    std::vector<double> factors;
    // The source factors are read once, before a target is written. They are the unrounded ones: a
    // 0.44 shown as "0.4" is copied as 0.44.
    for (std::size_t s = 0; s < setpoints_.size(); ++s) factors.push_back(CellFactor(0, s));
    bool copied = false;
    for (const auto& [t, entry] : copyDialog_->Entries()) {
        // The range test keeps the source row from being its own target and the key valid as an
        // index into tcs_.
        if (!entry.ticked || t < 1 || t >= static_cast<int>(tcs_.size())) continue;
        const FLHandle row = grid_->GetChildRow(fl::kRoot, t + 1);
        for (int s = 0; s < setpoints; ++s)
            grid_->SetItemText(row, SetpointColumn(s), grid_->GetItemText(first, SetpointColumn(s)));
        // The first thermocouple's factors themselves, not what their rounding reads back as.
        for (std::size_t s = 0; s < setpoints_.size(); ++s) SetFactor(static_cast<std::size_t>(t), s, factors[s]);
        copied = true;
    }
    grid_->LockRedraw(1);
    // Copied values change what the next store writes, so the survey counts as changed.
    if (copied) SetModified();
}

std::string CDDDCorrectionFactors::ChannelTip(int line) const
{
    // `line` is the child row: 0 is the setpoint value row and has no tip, 1 is tcs_[0]. An empty
    // answer makes the filter hide the tip.
    if (line < 1 || line - 1 >= static_cast<int>(tcs_.size())) return {};
    return ChannelTipText(tcs_[static_cast<std::size_t>(line - 1)].Channel);
}

}  // namespace VeskWizard
