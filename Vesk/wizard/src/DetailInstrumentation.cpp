// The instrumentation tab: the survey's test instrument and the appliance's own instruments.
#include "VeskWizard/DetailInstrumentation.h"

#include <QCalendarWidget>
#include <QCursor>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "CFListCtrl.h"
#include "DetailCommon.h"
#include "Localization/Localization.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/NotSetDate.h"
#include "VeskWizard/WizardWidgets.h"
#include "platform/systemtime.h"

namespace VeskWizard {

using Def = ReportTessel::VeskReportDef;

namespace {

// The instrument grid's columns by name, in their order, as the instrument's fields.
enum InstrumentColumn : int { kModelColumn, kSerialColumn, kFunctionColumn, kCalibrationDateColumn };

// A row's date lives in its cell data as seconds since 1970, in all 64 bits of the cell: cut to
// 32 bits, a date after early 2106 (which the picker offers) would come back as a 1970s date.
FLData ToCellData(const QDateTime& q) { return static_cast<FLData>(q.toSecsSinceEpoch()); }
// Gives the date in local time and in whole seconds; milliseconds are lost on the way through the
// cell.
QDateTime FromCellData(FLData data) { return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(data)); }

// A row's date for the pickers: today when it has none. A date not set (1971 and earlier, as
// the report reads it) would start the calendar decades away from any calibration.
QDateTime ValidOrNow(const SYSTEMTIME& t)
{
    // The clock is read once, so date and time belong to the same moment even around midnight. The
    // time is rebuilt without milliseconds, which a cell could not hold.
    const QDateTime now = QDateTime::currentDateTime();
    return IsValidSystemTime(t) && !platform::IsTimeNotSet(t)
               ? ToDateTime(t)
               : QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

}  // namespace

CDDDInstrumentation::CDDDInstrumentation(QWidget* parent) : CBaseDialog(Step::InstrumentationTab, parent)
{
    setObjectName("IDD_DDD_INSTRUMENTATION");
}

// Builds both groups and sets up the grid without rows. The two cell profiles and dateFormat_ must
// exist before LoadPage, because AppendRow uses all three.
bool CDDDInstrumentation::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    auto* test = new QGroupBox(this);
    auto* testGrid = new QGridLayout(test);
    model_ = new QLineEdit(test);
    serial_ = new QLineEdit(test);
    certificate_ = new QLineEdit(test);
    expiry_ = new QDateTimeEdit(test);
    expiry_->setCalendarPopup(true);
    VeskShell::AllowNotSet(expiry_);
    QLabel* labels[4];
    for (QLabel*& l : labels) l = new QLabel(test);
    QWidget* fields[4] = {model_, serial_, certificate_, expiry_};
    for (int i = 0; i < 4; ++i) {
        testGrid->addWidget(labels[i], i / 2, (i % 2) * 2);
        testGrid->addWidget(fields[i], i / 2, (i % 2) * 2 + 1);
        // The buddy gives the Alt letter in the label's caption its effect: it moves the focus to
        // the field.
        labels[i]->setBuddy(fields[i]);
    }

    auto* app = new QGroupBox(this);
    auto* appLayout = new QVBoxLayout(app);
    auto* inputs = new QGridLayout;
    appModel_ = new QLineEdit(app);
    appSerial_ = new QLineEdit(app);
    appFunction_ = new QLineEdit(app);
    // These four inputs are a draft for the next row. StorePage does not read them; only OnAdd
    // turns them into a row.
    appDate_ = new QDateTimeEdit(QDateTime::currentDateTime(), app);
    appDate_->setCalendarPopup(true);
    QLabel* appLabels[4];
    for (QLabel*& l : appLabels) l = new QLabel(app);
    QWidget* appFields[4] = {appModel_, appSerial_, appFunction_, appDate_};
    for (int i = 0; i < 4; ++i) {
        inputs->addWidget(appLabels[i], 0, i);
        inputs->addWidget(appFields[i], 1, i);
        appLabels[i]->setBuddy(appFields[i]);
    }
    auto* add = new QPushButton(app);
    auto* remove = new QPushButton(app);
    inputs->addWidget(add, 1, 4);
    inputs->addWidget(remove, 1, 5);
    appLayout->addLayout(inputs);
    grid_ = new CFListCtrl(app);
    grid_->setObjectName("IDC_LIST_APPLIANCE_INSTRUMENTATION");
    // The grid already has its parent here, which the move buttons take over.
    appLayout->addLayout(GridWithMoveButtons(this, grid_, [this](bool up) { OnMove(up); }), 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(test);
    layout->addWidget(app, 1);

    SetupTextGrid(grid_);
    grid_->InsertColumn(kModelColumn, "", 150);
    CaptionColumn(this, grid_, kModelColumn, "TABLE_MODEL_NUMBER", "Model number");
    grid_->InsertColumn(kSerialColumn, "", 150);
    CaptionColumn(this, grid_, kSerialColumn, "TABLE_SERIAL_NUMBER", "Serial number");
    grid_->InsertColumn(kFunctionColumn, "", 150);
    CaptionColumn(this, grid_, kFunctionColumn, "TABLE_FUNCTION", "Function");
    grid_->InsertColumn(kCalibrationDateColumn, "", 150);
    CaptionColumn(this, grid_, kCalibrationDateColumn, "TABLE_CALIBRATION_DATE", "Calibration date");
    editProfile_ = grid_->AddControlProfile(fl::kTextEditable);
    // The date cell gets a button instead of a text editor. Its press arrives in OnNotify as
    // kNotifyButton, so dates come from the calendar and not from typed text.
    buttonProfile_ = grid_->AddControlProfile(fl::kEditorButton);
    grid_->SetNotifyHandler([this](FL_NOTIFYINFO& info) { return OnNotify(info); });

    // One format serves both pickers and, through DateText, the grid, so a date looks the same in
    // all of them. It is read once, when the page is set up.
    dateFormat_ = PickerDateFormat(surveyData_).toStdString();
    expiry_->setDisplayFormat(QString::fromStdString(dateFormat_));
    appDate_->setDisplayFormat(QString::fromStdString(dateFormat_));

    Caption(test, "IDC_GROUP_TEST_INSTRUMENT", "Test instrument");
    Caption(labels[0], "IDC_ST_MODEL_NUMBER", "&Model number");
    Caption(labels[1], "IDC_ST_SERIAL_NUMBER", "&Serial number");
    Caption(labels[2], "IDC_ST_CALIBRATION_CERTIFICATE_NO", "Calibration certificate n&o.");
    Caption(labels[3], "IDC_ST_CALIBRATION_CERTIFICATE_EXPIRY", "Certificate e&xpiry");
    Caption(app, "IDC_GROUP_APPLIANCE_INSTRUMENTATION", "Appliance instrumentation");
    Caption(appLabels[0], "IDC_ST_APP_MODEL_NUMBER", "Mo&del number");
    Caption(appLabels[1], "IDC_ST_APP_SERIAL_NUMBER", "Ser&ial number");
    Caption(appLabels[2], "IDC_ST_FUNCTION", "&Function");
    Caption(appLabels[3], "IDC_ST_CALIBRATION_DATE", "Ca&libration date");
    Caption(add, "IDC_BTN_ADD", "&Add");
    Caption(remove, "IDC_BTN_REMOVE", "&Remove");
    // Qt shows the special text in place of the date while the edit stands at its minimum.
    Caption(expiry_, "IDS_DATE_NOT_SET", "Not set", [this](const QString& text) { expiry_->setSpecialValueText(text); });

    for (QLineEdit* e : {model_, serial_, certificate_, appModel_})
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(); });
    // Unlike textEdited, dateTimeChanged also fires when code sets the date. This is why LoadPage
    // turns change tracking off while it fills the page.
    connect(expiry_, &QDateTimeEdit::dateTimeChanged, this, [this] { SetModified(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    return true;
}

void CDDDInstrumentation::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    // A viewport under 100 pixels is taken as not laid out yet, and the sizing waits for a later
    // show. Once done it is not repeated, so column widths the user has dragged survive a change
    // of tabs.
    if (sized_ || grid_->viewport()->width() < 100) return;
    sized_ = true;
    const int w = grid_->viewport()->width();
    // A quarter each, rounded down: 790 pixels give 197 a column and leave 2 over.
    for (int c = 0; c < 4; ++c) grid_->SetColumnWidth(c, w * 25 / 100);
}

std::string CDDDInstrumentation::DateText(const SYSTEMTIME& time) const
{
    std::string out;
    const Localization* loc = Localization::GetInst();
    // dateFormat_ is in the pickers' notation, so it is converted before Localization formats with
    // it.
    loc->ToString(out, time, loc->GetNativeFormat(dateFormat_));
    return out;
}

void CDDDInstrumentation::AppendRow(const Def::ApplianceInstrument& entry)
{
    const FLHandle row = grid_->InsertRow(fl::kRoot, fl::kAppend, "");
    // The first three columns are the text fields; the date column, last in the enum, gets the
    // button profile.
    for (int c = 0; c < 3; ++c) grid_->SetItemControlProfile(row, c, editProfile_);
    grid_->SetItemControlProfile(row, kCalibrationDateColumn, buttonProfile_);
    grid_->SetItemText(row, kModelColumn, entry.Model);
    grid_->SetItemText(row, kSerialColumn, entry.Serial);
    grid_->SetItemText(row, kFunctionColumn, entry.Description);
    // A date not set, or one no calendar has, stays unset (shown and printed blank): it never
    // becomes the day of the visit.
    const QDateTime date = IsValidSystemTime(entry.CalibrationDate) ? ToDateTime(entry.CalibrationDate) : VeskShell::NotSetTime();
    // Text and cell data come from the same date: the text is for the eye, and ReadRow reads only
    // the data.
    grid_->SetItemText(row, kCalibrationDateColumn, DateText(ToSystemTime(date)));
    grid_->SetItemData(row, kCalibrationDateColumn, ToCellData(date));
}

// The counterpart of AppendRow: together they must cover the same fields, or a load and store
// would lose one.
Def::ApplianceInstrument CDDDInstrumentation::ReadRow(FLHandle row) const
{
    Def::ApplianceInstrument entry;
    entry.Model = grid_->GetItemText(row, kModelColumn);
    entry.Serial = grid_->GetItemText(row, kSerialColumn);
    entry.Description = grid_->GetItemText(row, kFunctionColumn);
    // Taken from the cell data, so no date has to be parsed back from a text whose format depends
    // on the settings.
    entry.CalibrationDate = ToSystemTime(FromCellData(grid_->GetItemData(row, kCalibrationDateColumn)));
    return entry;
}

void CDDDInstrumentation::OnAdd()
{
    const std::string m = appModel_->text().toStdString();
    const std::string s = appSerial_->text().toStdString();
    const std::string f = appFunction_->text().toStdString();
    // Model, serial number and function are all required; with one of them empty nothing is added
    // and the inputs stay as typed.
    if (m.empty() || s.empty() || f.empty()) return;
    // The new row goes to the end of the grid. The inputs keep their values, which helps when the
    // next instrument differs in one field only.
    AppendRow({m, s, f, ToSystemTime(appDate_->dateTime())});
    SetModified();
}

void CDDDInstrumentation::OnRemove()
{
    // The survey counts as changed only when the grid reports that it removed a row.
    if (grid_->DeleteFocusRow()) SetModified();
}

void CDDDInstrumentation::OnMove(bool up)
{
    if (grid_->MoveFocusRow(up)) SetModified();
}

int CDDDInstrumentation::OnNotify(FL_NOTIFYINFO& info)
{
    switch (info.hdr.code) {
    case fl::kNotifyEndEdit:
        if (info.row != fl::kNoRow) SetModified();
        return 0;
    // The focused row is copied to the inputs above the grid, so Add can make a similar row from
    // it. Later edits of the inputs do not flow back to the row. setText does not emit textEdited,
    // so moving through the rows marks nothing as changed.
    case fl::kNotifyFocus: {
        const FLHandle row = grid_->GetFocusRow();
        if (row == fl::kNoRow) return 0;
        const Def::ApplianceInstrument entry = ReadRow(row);
        appModel_->setText(QString::fromStdString(entry.Model));
        appSerial_->setText(QString::fromStdString(entry.Serial));
        appFunction_->setText(QString::fromStdString(entry.Description));
        // For a row without a date the picker shows today; the row itself stays unset.
        appDate_->setDateTime(ValidOrNow(entry.CalibrationDate));
        return 0;
    }
    case fl::kNotifyButton: {
        const FLHandle row = grid_->GetFocusRow();
        if (row == fl::kNoRow) return 0;
        // Passed to the prompt as the starting date and, after a pick, holds the chosen one.
        QDateTime value = ValidOrNow(ReadRow(row).CalibrationDate);
        VeskPrompt::DateRequest request;
        request.caption = CaptionText("TABLE_CALIBRATION_DATE", "Calibration date");
        request.position = QCursor::pos();
        // A cancelled pick keeps the row's date as it was, an unset one included: the calendar
        // only starts on today.
        if (!VeskPrompt::Prompt().Date(this, request, value)) return fl::kReplyReject;
        // The reply goes back through info, not straight into the grid. Text and data must change
        // together: with the text alone, the next store would still write the old date.
        info.text = DateText(ToSystemTime(value));
        info.data = ToCellData(value);
        SetModified();
        return 0;
    }
    default:
        return 0;
    }
}

// Replaces everything on the page, rows included, so it can run again for the same survey without
// doubling the list. The four inputs for a new row are left as they are.
void CDDDInstrumentation::LoadPage()
{
    changeTracking = false;
    const Def& def = *surveyData_;
    model_->setText(QString::fromStdString(def.TestInstrument.Model));
    serial_->setText(QString::fromStdString(def.TestInstrument.Serial));
    certificate_->setText(QString::fromStdString(def.TestInstrument.CalibrationCert));
    // An unset or invalid expiry shows as "not set" and is stored so; it never becomes today.
    const SYSTEMTIME& exp = def.TestInstrument.CalibrationCertExp;
    // The date must pass all three tests to be shown; otherwise the edit gets the not-set time,
    // which StorePage recognises.
    const bool set = IsValidSystemTime(exp) && platform::IsValidSystemTime(exp) && !platform::IsTimeNotSet(exp);
    expiry_->setDateTime(set ? ToDateTime(exp) : VeskShell::NotSetTime());
    grid_->DeleteAllRows();
    for (const Def::ApplianceInstrument& entry : def.ApplianceInstrumentList) AppendRow(entry);
    changeTracking = true;
}

void CDDDInstrumentation::StorePage()
{
    // Taking the focus to the grid closes an open cell editor, so text still being typed is in its
    // cell before the rows are read.
    grid_->setFocus();
    Def& def = *surveyData_;
    def.TestInstrument.Model = model_->text().toStdString();
    def.TestInstrument.Serial = serial_->text().toStdString();
    def.TestInstrument.CalibrationCert = certificate_->text().toStdString();
    // Any time up to and including the not-set time is stored as the one fixed not-set value.
    def.TestInstrument.CalibrationCertExp =
        expiry_->dateTime() <= VeskShell::NotSetTime() ? platform::kTimeNotSet : ToSystemTime(expiry_->dateTime());
    // The list is rebuilt from the rows in their present order, and this is how moves, additions
    // and removals reach the survey.
    def.ApplianceInstrumentList.clear();
    for (FLHandle row : Rows(grid_)) def.ApplianceInstrumentList.push_back(ReadRow(row));
}

}  // namespace VeskWizard
