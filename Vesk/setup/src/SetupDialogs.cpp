// The equipment classes dialog, the survey engineers list dialog and the next-survey due date.
#include "VeskSetup/SetupDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <functional>
#include <map>

#include "CFListCtrl.h"
#include "Localization/Localization.h"
#include "VeskCore/UiText.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/Pages.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/SurveyTables.h"
#include "platform/systemtime.h"

namespace {

// The equipment classes grid's columns and the temperature ranges grid's, by name, in their order.
enum ClassColumn : int { kClassNameColumn, kClassLowColumn, kClassHighColumn };
enum RangeColumn : int { kRangeFromColumn, kRangeToColumn, kRangeClassColumn };
// The one column of a list of names (survey engineers, equipment).
enum NameColumn : int { kNameColumn };

constexpr double kNoLimit = TemperatureRange::NO_LIMIT;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
QString Text(const char* key, const char* english = nullptr) { return VeskShell::UiText(key, english ? english : key); }

std::string Number(double value)
{
    std::string out;
    Localization::GetInst()->ToString(out, value);
    return out;
}

std::string General(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Empty text: no limit; else the leading number (0 when none).
double LowerOf(const std::string& text) { return text.empty() ? kNoLimit : VeskWizard::ReadNumber(text); }

// The dialog reads its numbers as the wizard reads its own: read up to a comma, a tolerance of
// "1,5" became 1 without a word. An empty text keeps its meaning (no limit, or 0); any other text
// must begin with a number.
bool Unreadable(const std::string& text) { return !text.empty() && !VeskWizard::LeadingNumber(text); }

// True, with a warning that names the box by its caption and says what to type, when the box's
// text is no number.
bool NumberRefused(QWidget* parent, const QLineEdit* box, const char* captionKey, const char* english)
{
    if (!Unreadable(box->text().toStdString())) return false;
    VeskShell::SayNumberNotTaken(parent, Text(captionKey, english), box->text());
    return true;
}

// A limit of the range table: while its cell shows the limit the row was made with, that limit
// (the cell rounds it to the survey's decimals); else what the cell now reads.
double RangeLimit(const CFListCtrl* ranges, FLHandle row, int column)
{
    const std::string text = ranges->GetItemText(row, column);
    if (column == kRangeFromColumn && text.empty()) return kNoLimit;
    const auto made = std::bit_cast<double>(ranges->GetItemData(row, column));
    if (made != kNoLimit && text == Number(made)) return made;
    return VeskWizard::ReadNumber(text);
}

void Inform(QWidget* parent, const char* key, const char* english, QMessageBox::Icon icon)
{
    VeskPrompt::Ask(parent, key, Text(key, english), QMessageBox::Ok, icon);
}

// A captioned control of a dialog: its key as object name, its text from the lexicon.
template <typename W>
W* Captioned(QWidget* parent, const char* key)
{
    auto* widget = new W(Text(key), parent);
    widget->setObjectName(key);
    return widget;
}

// OK and Cancel of a dialog, made after its other buttons: Enter presses none of them.
QDialogButtonBox* OkCancel(QDialog* dialog, const std::function<void()>& onOk)
{
    auto* buttons = new QDialogButtonBox(dialog);
    auto* ok = buttons->addButton(Text("IDOK", "OK"), QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(Text("IDCANCEL", "Cancel"), QDialogButtonBox::RejectRole);
    ok->setObjectName("IDOK");
    cancel->setObjectName("IDCANCEL");
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) b->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, dialog, onOk);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

// A group of the classes dialog: three captioned inputs in a row with Add and Remove beside
// them, the table below. Keys: group, the three captions, Add, Remove.
QGroupBox* EditGroup(QDialog* dialog, const std::array<const char*, 6>& keys, const std::array<QWidget*, 3>& inputs,
                     CFListCtrl* table, QPushButton*& add, QPushButton*& remove)
{
    auto* group = Captioned<QGroupBox>(dialog, keys[0]);
    auto* grid = new QGridLayout(group);
    for (int column = 0; column < 3; ++column) {
        auto* label = Captioned<QLabel>(group, keys[static_cast<std::size_t>(column) + 1]);
        QWidget* input = inputs[static_cast<std::size_t>(column)];
        // The caption's letter takes the keyboard to the input under it.
        label->setBuddy(input);
        grid->addWidget(label, 0, column);
        grid->addWidget(input, 1, column);
    }
    add = Captioned<QPushButton>(group, keys[4]);
    remove = Captioned<QPushButton>(group, keys[5]);
    grid->addWidget(add, 1, 3);
    grid->addWidget(remove, 1, 4);
    grid->addWidget(table, 2, 0, 1, 5);
    return group;
}

// The grid's client width less a vertical scroll bar and 3 pixels.
int GridWidth(const CFListCtrl* grid, const QWidget* styleFrom)
{
    return std::max(90, grid->width() - 2 * grid->frameWidth() -
                            styleFrom->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 3);
}

}  // namespace

bool ComputeNextSurveyDue(std::time_t start, int frequencyKey, SYSTEMTIME& out)
{
    static constexpr int kDays[] = {7, 14};
    static constexpr int kMonths[] = {1, 2, 3, 6, 12, 24};
    std::time_t due;
    if (frequencyKey == 1 || frequencyKey == 2) {
        // Calendar days, not hours: a clock change in between would shift the hour, and late in
        // the evening the day.
        std::tm local{};
        if (localtime_r(&start, &local) == nullptr) return false;
        local.tm_mday += kDays[frequencyKey - 1];
        local.tm_isdst = -1;
        due = std::mktime(&local);
    } else if (frequencyKey >= 3 && frequencyKey <= 8)
        due = AddMonths(start, kMonths[frequencyKey - 3]);
    else
        return false;
    std::tm local{};
    localtime_r(&due, &local);
    out = platform::FromTm(local);
    return true;
}

bool RangeBefore(const TemperatureRange& a, const TemperatureRange& b)
{
    if (a.Class != b.Class) return a.Class < b.Class;
    return a.From < b.From;
}

void SortRanges(std::vector<TemperatureRange>& ranges) { std::stable_sort(ranges.begin(), ranges.end(), RangeBefore); }

// ---- equipment classes ----------------------------------------------------------------------------

CMDlgConfClasses::CMDlgConfClasses(std::vector<TemperatureRange> list, QWidget* parent)
    : QDialog(parent),
      entries(std::move(list)),
      classes_(new CFListCtrl(this)),
      ranges_(new CFListCtrl(this)),
      className_(new QLineEdit(this)),
      toleranceLow_(new QLineEdit("0", this)),
      toleranceHigh_(new QLineEdit("0", this)),
      from_(new QLineEdit(this)),
      to_(new QLineEdit(this)),
      useClass_(new QComboBox(this))
{
    setObjectName("IDD_CONFIGURE_CLASSES");
    setWindowTitle(Text("IDD_CONFIGURE_CLASSES", "Equipment classes"));
    SetPageBackground(this, VeskShell::kPageColour);
    classes_->setObjectName("IDC_LIST_CLASSES");
    ranges_->setObjectName("IDC_LIST_RANGES");
    className_->setObjectName("IDC_EDIT_CLASS");
    toleranceLow_->setObjectName("IDC_EDIT_TOLERANCE_LOW");
    toleranceHigh_->setObjectName("IDC_EDIT_TOLERANCE_HIGH");
    from_->setObjectName("IDC_EDIT_FROM_TEMP");
    to_->setObjectName("IDC_EDIT_TO_TEMP");
    useClass_->setObjectName("IDC_COMBO_USE_CLASS");
    // With no class chosen the box would shrink to its arrow; class names are short texts.
    useClass_->setMinimumContentsLength(12);
    useClass_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    SizeWithinScreen(this, QSize(620, 520));

    QPushButton* addClass = nullptr;
    QPushButton* removeClass = nullptr;
    QPushButton* addRange = nullptr;
    QPushButton* removeRange = nullptr;
    QGroupBox* classGroup = EditGroup(this, {"IDC_GROUP_EQUIPMENT_CLASSES", "IDC_ST_CLASS", "IDC_ST_TOLERANCE_LOW",
                                             "IDC_ST_TOLERANCE_HIGH", "IDC_BTN_EQUIP_ADD", "IDC_BTN_EQUIP_REMOVE"},
                                      {className_, toleranceLow_, toleranceHigh_}, classes_, addClass, removeClass);
    QGroupBox* rangeGroup =
        EditGroup(this, {"IDC_GROUP_CLASSES_FOR_TEMPERATURE_RANGE", "IDC_ST_FROM_TEMP", "IDC_ST_TO_TEMP", "IDC_ST_USE_CLASS",
                         "IDC_BTN_TEMP_ADD", "IDC_BTN_TEMP_REMOVE"},
                  {from_, to_, useClass_}, ranges_, addRange, removeRange);

    QDialogButtonBox* buttons = OkCancel(this, [this] { OnOK(); });
    connect(addClass, &QPushButton::clicked, this, &CMDlgConfClasses::OnAddClass);
    connect(removeClass, &QPushButton::clicked, this, &CMDlgConfClasses::OnRemoveClass);
    connect(addRange, &QPushButton::clicked, this, &CMDlgConfClasses::OnAddRange);
    connect(removeRange, &QPushButton::clicked, this, &CMDlgConfClasses::OnRemoveRange);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(classGroup, 1);
    layout->addWidget(rangeGroup, 1);
    layout->addWidget(buttons);
    // The inputs are made before their groups: Tab went from one table to the other and only then
    // back up to the class name.
    FollowLayoutInTabOrder(this);

    for (CFListCtrl* grid : {classes_, ranges_}) SetupTextGrid(grid);
    const int cw = GridWidth(classes_, this);
    classes_->InsertColumn(kClassNameColumn, S(Text("TABLE_CLASS", "Class")), cw * 30 / 100);
    classes_->InsertColumn(kClassLowColumn, S(Text("TABLE_TOLERANCE_LOW", "Tolerance low")), cw * 35 / 100);
    classes_->InsertColumn(kClassHighColumn, S(Text("TABLE_TOLERANCE_HIGH", "Tolerance high")), cw * 35 / 100);
    const int rw = GridWidth(ranges_, this);
    ranges_->InsertColumn(kRangeFromColumn, S(Text("TABLE_FROM_TEMP", "From")), rw * 33 / 100);
    ranges_->InsertColumn(kRangeToColumn, S(Text("TABLE_TO_TEMP", "To")), rw * 33 / 100);
    ranges_->InsertColumn(kRangeClassColumn, S(Text("TABLE_CLASS", "Class")), rw * 33 / 100);
    classProfile_ = classes_->AddControlProfile(fl::kTextEditable | fl::kNumberEditable);
    rangeProfile_ = ranges_->AddControlProfile(fl::kTextEditable);
    classes_->SetNotifyHandler([this](FL_NOTIFYINFO& info) {
        if (info.hdr.code == fl::kNotifyFocus) ClassFocusMoved(info.row);
        if (info.hdr.code == fl::kNotifyEndEdit && info.row != fl::kNoRow && (info.column == kClassLowColumn || info.column == kClassHighColumn)) {
            // Refused as the wizard's number cells refuse, and said as they say it: put back
            // without a word, "2,5" looked taken until the cell showed its old number again.
            if (Unreadable(info.text)) {
                if (info.text != classes_->GetItemText(info.row, info.column))
                    VeskShell::SayNumberNotTaken(this, Q(classes_->GetColumnHeading(info.column)), Q(info.text));
                return fl::kReplyReject;
            }
            const std::string other = classes_->GetItemText(info.row, info.column == kClassLowColumn ? kClassHighColumn : kClassLowColumn);
            if (BandRefused(classes_->GetItemText(info.row, kClassNameColumn), info.column == kClassLowColumn ? info.text : other,
                            info.column == kClassHighColumn ? info.text : other))
                return fl::kReplyReject;
        }
        return 0;
    });
    ranges_->SetNotifyHandler([this](FL_NOTIFYINFO& info) {
        if (info.hdr.code == fl::kNotifyFocus) RangeFocusMoved(info.row);
        return 0;
    });

    SortRanges(entries);
    std::vector<std::string> seen;
    for (const TemperatureRange& entry : entries) {
        if (std::find(seen.begin(), seen.end(), entry.Class) != seen.end()) continue;
        seen.push_back(entry.Class);
        AppendClass(entry.Class, entry.ToleranceLow, entry.ToleranceHigh);
    }
    for (const TemperatureRange& entry : entries) AppendRange(entry.From, entry.To, entry.Class);
    for (CFListCtrl* grid : {classes_, ranges_})
        if (FLHandle first = grid->GetChildRow(fl::kRoot, 0); first != fl::kNoRow) grid->SetFocusCell(first, 0, 1);
    // A class name is stored in a text of the configuration database: a longer one typed or pasted
    // was cut there without a word, perhaps inside a character.
    LimitStoredTexts(this);
    opened_ = Joined();
}

void CMDlgConfClasses::AppendClass(const std::string& name, double low, double high)
{
    const FLHandle row = classes_->InsertRow(fl::kRoot, fl::kAppend, name);
    classes_->SetItemText(row, kClassLowColumn, low == kNoLimit ? std::string() : General(low));
    classes_->SetItemText(row, kClassHighColumn, General(high));
    classes_->SetItemControlProfile(row, kClassLowColumn, classProfile_);
    classes_->SetItemControlProfile(row, kClassHighColumn, classProfile_);
    // A new class is offered, not chosen: the box picks its first item by itself, so the choice is put back.
    const int chosen = useClass_->currentIndex();
    useClass_->addItem(Q(name));
    useClass_->setCurrentIndex(chosen);
    classes_->SetFocusCell(row, 0, 1);
}

void CMDlgConfClasses::AppendRange(double from, double to, const std::string& className)
{
    const FLHandle row = ranges_->InsertRow(fl::kRoot, fl::kAppend, from == kNoLimit ? std::string() : Number(from));
    ranges_->SetItemText(row, kRangeToColumn, Number(to));
    // The cells show the survey's decimals only; the limits themselves ride along.
    ranges_->SetItemData(row, kRangeFromColumn, std::bit_cast<FLData>(from));
    ranges_->SetItemData(row, kRangeToColumn, std::bit_cast<FLData>(to));
    ranges_->SetItemText(row, kRangeClassColumn, className);
    ranges_->SetFocusCell(row, 0, 1);
}

void CMDlgConfClasses::OnAddClass()
{
    const std::string name = S(className_->text());
    for (FLHandle row = classes_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow;
         row = classes_->GetNextRow(row, fl::kNextSibling)) {
        if (classes_->GetItemText(row, kClassNameColumn) == name) {
            Inform(this, "CLASS_ALREADY_EXIST", "Please, enter another class name or edit existing class definition.",
                   QMessageBox::Warning);
            return;
        }
    }
    if (NumberRefused(this, toleranceLow_, "IDC_ST_TOLERANCE_LOW", "Tolerance &low") ||
        NumberRefused(this, toleranceHigh_, "IDC_ST_TOLERANCE_HIGH", "Tolerance &high"))
        return;
    const std::string low = S(toleranceLow_->text());
    const std::string high = S(toleranceHigh_->text());
    if (BandRefused(name, low, high)) return;
    AppendClass(name, LowerOf(low), VeskWizard::ReadNumber(high));
}

bool CMDlgConfClasses::BandRefused(const std::string& name, const std::string& low, const std::string& high)
{
    // An empty low end is a band without lower limit. Any other band whose low end is not below
    // its high end holds no reading: a setpoint the class proposes it for could only be refused at
    // Print, in words that send the engineer to the channels and the period, or be failed on
    // readings that lie where the class means them to.
    const double lower = LowerOf(low);
    const double upper = VeskWizard::ReadNumber(high);
    if (!TemperatureRange::HoldsNoReading(lower, upper)) return false;
    // A class may have no name: "Equipment class : Tolerance low" read as a slip of the program.
    if (name.empty())
        VeskPrompt::Ask(this, "MSG_CLASS_BAND_INVERTED_UNNAMED",
                        Text("MSG_CLASS_BAND_INVERTED_UNNAMED",
                             "Unnamed equipment class: Tolerance low (%1) must lie below Tolerance high (%2), or no "
                             "reading could be inside its band. Type a Tolerance low below the Tolerance high, such "
                             "as -5 with 5, or leave it empty for a band without lower limit.")
                            .arg(Q(General(lower)), Q(General(upper))),
                        QMessageBox::Ok, QMessageBox::Warning);
    else
        VeskPrompt::Ask(this, "MSG_CLASS_BAND_INVERTED",
                        Text("MSG_CLASS_BAND_INVERTED",
                             "Equipment class %1: Tolerance low (%2) must lie below Tolerance high (%3), or no "
                             "reading could be inside its band. Type a Tolerance low below the Tolerance high, such "
                             "as -5 with 5, or leave it empty for a band without lower limit.")
                            .arg(Q(name), Q(General(lower)), Q(General(upper))),
                        QMessageBox::Ok, QMessageBox::Warning);
    return true;
}

void CMDlgConfClasses::OnRemoveClass()
{
    const FLHandle row = classes_->GetFocusRow();
    if (row == fl::kNoRow) return;
    const std::string name = classes_->GetItemText(row, kClassNameColumn);
    classes_->DeleteRow(row);
    for (FLHandle range = ranges_->GetChildRow(fl::kRoot, 0); range != fl::kNoRow;) {
        const FLHandle next = ranges_->GetNextRow(range, fl::kNextSibling);
        if (ranges_->GetItemText(range, kRangeClassColumn) == name) ranges_->DeleteRow(range);
        range = next;
    }
    const int item = useClass_->findText(Q(name), Qt::MatchFixedString);
    if (item < 0) return;
    const bool chosen = item == useClass_->currentIndex();
    useClass_->removeItem(item);
    // The box would move the choice to a neighbour; a range must not land under a class nobody picked.
    if (chosen) useClass_->setCurrentIndex(-1);
}

void CMDlgConfClasses::OnAddRange()
{
    const std::string fromText = S(from_->text());
    const std::string toText = S(to_->text());
    if (toText.empty() || useClass_->currentIndex() < 0) return;
    if (NumberRefused(this, from_, "IDC_ST_FROM_TEMP", "&From") || NumberRefused(this, to_, "IDC_ST_TO_TEMP", "&To"))
        return;
    const std::string className = S(useClass_->currentText());
    double lower = LowerOf(fromText);
    double upper = VeskWizard::ReadNumber(toText);
    if (upper < lower) std::swap(lower, upper);
    if (lower == upper) {
        Inform(this, "WRONG_RANGE", "Wrong range", QMessageBox::NoIcon);
        return;
    }
    for (FLHandle row = ranges_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = ranges_->GetNextRow(row, fl::kNextSibling)) {
        const double otherLower = RangeLimit(ranges_, row, kRangeFromColumn);
        const double otherUpper = RangeLimit(ranges_, row, kRangeToColumn);
        if (lower < otherUpper && otherLower < upper) {
            Inform(this, "RANGE_OVERLAP", "Range overlapping", QMessageBox::Warning);
            return;
        }
    }
    AppendRange(lower, upper, className);
}

void CMDlgConfClasses::OnRemoveRange()
{
    ranges_->DeleteFocusRow();
}

void CMDlgConfClasses::ClassFocusMoved(std::uint32_t row)
{
    if (row == fl::kNoRow) return;
    className_->setText(Q(classes_->GetItemText(row, kClassNameColumn)));
    const std::string low = classes_->GetItemText(row, kClassLowColumn);
    toleranceLow_->setText(low.empty() ? QString() : Q(General(VeskWizard::ReadNumber(low))));
    toleranceHigh_->setText(Q(General(VeskWizard::ReadNumber(classes_->GetItemText(row, kClassHighColumn)))));
}

void CMDlgConfClasses::RangeFocusMoved(std::uint32_t row)
{
    if (row == fl::kNoRow) return;
    from_->setText(Q(ranges_->GetItemText(row, kRangeFromColumn)));
    to_->setText(Q(ranges_->GetItemText(row, kRangeToColumn)));
    useClass_->setCurrentIndex(useClass_->findText(Q(ranges_->GetItemText(row, kRangeClassColumn)), Qt::MatchFixedString));
}

void CMDlgConfClasses::OnOK()
{
    // A band stored before the dialog refused such bands (an older profile, or one received) is
    // named here, with its row in focus, rather than passed on to the setpoints.
    for (FLHandle row = classes_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = classes_->GetNextRow(row, fl::kNextSibling)) {
        if (BandRefused(classes_->GetItemText(row, kClassNameColumn), classes_->GetItemText(row, kClassLowColumn), classes_->GetItemText(row, kClassHighColumn))) {
            classes_->SetFocusCell(row, 1, 1);
            return;
        }
    }
    entries = Joined();
    accept();
}

std::vector<TemperatureRange> CMDlgConfClasses::Joined() const
{
    std::vector<TemperatureRange> joined;
    std::map<std::string, std::pair<double, double>> tolerances;
    for (FLHandle row = classes_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = classes_->GetNextRow(row, fl::kNextSibling))
        tolerances[classes_->GetItemText(row, kClassNameColumn)] = {LowerOf(classes_->GetItemText(row, kClassLowColumn)),
                                                     VeskWizard::ReadNumber(classes_->GetItemText(row, kClassHighColumn))};
    for (FLHandle row = ranges_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = ranges_->GetNextRow(row, fl::kNextSibling)) {
        const auto found = tolerances.find(ranges_->GetItemText(row, kRangeClassColumn));
        if (found == tolerances.end()) continue;
        TemperatureRange entry;
        entry.From = RangeLimit(ranges_, row, kRangeFromColumn);
        entry.To = RangeLimit(ranges_, row, kRangeToColumn);
        entry.Class = found->first;
        entry.ToleranceLow = found->second.first;
        entry.ToleranceHigh = found->second.second;
        joined.push_back(entry);
    }
    return joined;
}

void CMDlgConfClasses::reject()
{
    // Against the tables as they opened, read back the same way: a value shown rounded is no change.
    const std::vector<TemperatureRange> now = Joined();
    const auto same = [](const TemperatureRange& a, const TemperatureRange& b) {
        return a.From == b.From && a.To == b.To && a.Class == b.Class && a.ToleranceLow == b.ToleranceLow &&
               a.ToleranceHigh == b.ToleranceHigh;
    };
    const bool changed = !std::equal(now.begin(), now.end(), opened_.begin(), opened_.end(), same);
    if (changed && !VeskShell::MayDropEdits(this)) return;
    QDialog::reject();
}

void CMDlgConfClasses::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The shares of the width, once the grids have their size.
    const int cw = GridWidth(classes_, this);
    classes_->SetColumnWidth(0, cw * 30 / 100);
    classes_->SetColumnWidth(1, cw * 35 / 100);
    classes_->SetColumnWidth(2, cw * 35 / 100);
    const int rw = GridWidth(ranges_, this);
    for (int column = 0; column < 3; ++column) ranges_->SetColumnWidth(column, rw * 33 / 100);
}

void CMDlgConfClasses::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;  // never closes
    QDialog::keyPressEvent(event);
}

// ---- survey engineers list ------------------------------------------------------------------------

CListEngineersUsers::CListEngineersUsers(std::vector<std::string> list, QWidget* parent)
    : QDialog(parent), names(std::move(list)), grid_(new CFListCtrl(this)), name_(new QLineEdit(this))
{
    setObjectName("IDD_EDIT_LIST_ENGINEERS_USERS");
    setWindowTitle(Text("NAME_DIALOG_LIST_ENGINEERS_USERS", "Edit list of survey engineers"));
    SetPageBackground(this, VeskShell::kPageColour);
    grid_->setObjectName("IDC_LIST_ENGINEERS");
    name_->setObjectName("IDC_EDIT_NAME");
    name_->installEventFilter(this);
    SizeWithinScreen(this, QSize(420, 420));

    auto* group = Captioned<QGroupBox>(this, "IDC_GROUP_EDIT_LIST_SURVEY_ENGINEERS");
    auto* g = new QGridLayout(group);
    auto* nameLabel = Captioned<QLabel>(group, "IDC_ST_NAME");
    nameLabel->setBuddy(name_);
    g->addWidget(nameLabel, 0, 0, 1, 3);
    g->addWidget(name_, 1, 0);
    auto* add = Captioned<QPushButton>(group, "IDC_BTN_ADD");
    auto* remove = Captioned<QPushButton>(group, "IDC_BTN_REMOVE");
    g->addWidget(add, 1, 1);
    g->addWidget(remove, 1, 2);
    g->addWidget(grid_, 2, 0, 1, 3);
    QDialogButtonBox* buttons = OkCancel(this, [this] { OnOK(); });
    connect(add, &QPushButton::clicked, this, &CListEngineersUsers::Add);
    connect(remove, &QPushButton::clicked, this, &CListEngineersUsers::Remove);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addWidget(buttons);
    // The list is made before the name above it: Tab went from the list back up to the name.
    FollowLayoutInTabOrder(this);

    SetupTextGrid(grid_);
    grid_->InsertColumn(kNameColumn, S(Text("LIST_NAME_COLUMN", "Name")), GridWidth(grid_, this));
    editProfile_ = grid_->AddControlProfile(fl::kTextEditable);
    grid_->SetNotifyHandler([this](FL_NOTIFYINFO& info) {
        if (info.hdr.code != fl::kNotifyEndEdit || info.row == fl::kNoRow) return 0;
        if (!info.text.empty() && Exists(info.text, info.row)) {
            Inform(this, "ENGINEER_NAME_EXIST", "This name already exist, please enter another name", QMessageBox::NoIcon);
            return fl::kReplyReject;
        }
        return 0;
    });
    grid_->DeleteAllRows();
    for (const std::string& name : names) started_[AppendName(name)] = name;
    // Names are stored in texts of the configuration database: typing and pasting, in the box and
    // in a renamed row, stop where those end instead of the save cutting the name unseen.
    LimitStoredTexts(this);
    opened_ = Listed();
}

std::string CListEngineersUsers::NameNow(const std::string& name) const
{
    for (const auto& [first, now] : renamed_)
        if (Q(first).compare(Q(name), Qt::CaseInsensitive) == 0) return now;
    return name;
}

bool CListEngineersUsers::Exists(const std::string& name, std::uint32_t except) const
{
    for (FLHandle row = grid_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = grid_->GetNextRow(row, fl::kNextSibling))
        if (row != except && grid_->GetItemText(row, kNameColumn) == name) return true;
    return false;
}

std::uint32_t CListEngineersUsers::AppendName(const std::string& name)
{
    const FLHandle row = grid_->InsertRow(fl::kRoot, fl::kAppend, name);
    grid_->SetItemControlProfile(row, kNameColumn, editProfile_);
    grid_->SetFocusCell(row, 0, 1);
    return row;
}

void CListEngineersUsers::Add()
{
    const std::string name = S(name_->text());
    if (name.empty()) return;
    if (Exists(name, fl::kNoRow)) {
        Inform(this, "ENGINEER_NAME_EXIST", "This name already exist, please enter another name", QMessageBox::NoIcon);
        return;
    }
    AppendName(name);
    name_->clear();
}

void CListEngineersUsers::Remove()
{
    if (const FLHandle row = grid_->GetFocusRow(); row != fl::kNoRow) {
        started_.erase(row);
        grid_->DeleteRow(row);
    }
}

void CListEngineersUsers::OnOK()
{
    renamed_.clear();
    for (FLHandle row = grid_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = grid_->GetNextRow(row, fl::kNextSibling)) {
        const std::string text = grid_->GetItemText(row, kNameColumn);
        if (const auto first = started_.find(row); first != started_.end() && !text.empty() && text != first->second)
            renamed_.emplace_back(first->second, text);
    }
    names = Listed();
    accept();
}

std::vector<std::string> CListEngineersUsers::Listed() const
{
    std::vector<std::string> listed;
    for (FLHandle row = grid_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = grid_->GetNextRow(row, fl::kNextSibling)) {
        const std::string text = grid_->GetItemText(row, kNameColumn);
        if (std::find(listed.begin(), listed.end(), text) == listed.end()) listed.push_back(text);
    }
    return listed;
}

void CListEngineersUsers::reject()
{
    if (Listed() != opened_ && !VeskShell::MayDropEdits(this)) return;
    QDialog::reject();
}

bool CListEngineersUsers::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == name_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Add();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CListEngineersUsers::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    grid_->SetColumnWidth(0, GridWidth(grid_, this));
}

void CListEngineersUsers::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}
