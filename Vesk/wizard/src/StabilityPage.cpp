// The stability-criteria page.
#include "VeskWizard/StabilityPage.h"

#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "CFListCtrl.h"
#include "Localization/Localization.h"
#include "VeskCore/SurveyData.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/RecordingTimes.h"
#include "VeskWizard/WizardWidgets.h"
#include "platform/systemtime.h"

using VeskShell::UiText;

namespace {

constexpr double kNoLimit = std::numeric_limits<double>::lowest();
// The arrows' ranges of the monitoring threshold and the stable period (minutes). Neither goes
// below 1: a threshold of 0 or less is a monitoring band no reading comes into, and a period under
// a minute judges each setpoint on one instant; both were refused only at Print.
constexpr int kThresholdMin = 1;
constexpr int kThresholdMax = 10000;
constexpr int kPeriodMin = 1;
constexpr int kPeriodMax = 10000;

struct CriteriaName {
    const char* key;
    const char* english;
};
// The criteria list's items, in the order of their types (VeskWizard::CriteriaType).
constexpr CriteriaName kCriteria[] = {
    {"CRITERIA_REAL_TIME", "Real Time"}, {"CRITERIA_ELAPSED_TIME", "Elapsed Time"}, {"CRITERIA_ANALYSIS", "Analysis Time"}};

// The grid's columns by name, in their order; kColumns describes each.
enum StabilityColumn : int { kSpNumberColumn, kSetpointColumn, kCriteriaColumn, kStableAtColumn, kToleranceColumn };

// The long "stable at" heading and its date and time get the widest share; the sequence number the
// narrowest.
const std::vector<VeskWizard::GridColumn> kColumns{
    {"TABLE_SP_SHARP", "SP#", 8, fl::kFormatLeft},
    {"TABLE_SETPOINT", "Setpoint", 16, fl::kFormatCenter},
    {"TABLE_CRITERIA_TYPE", "Criteria Type", 20, fl::kFormatCenter},
    {"TABLE_DATETIME_PERIOD", "Temp are deemed stable at", 34, fl::kFormatCenter},
    {"TABLE_PROCESS_TOLERANCE", "Process Tolerance", 21, fl::kFormatCenter},
};

}  // namespace

CDlgStabilityCriteria::CDlgStabilityCriteria(QWidget* parent) : CWizardPage(kStepId, parent)
{
    setObjectName("IDD_STABILITY_CRITERIA");
    auto* title = new QLabel(this);
    title->setFont(PageTitleFont());
    Caption(title, "IDS_STABILITY_CRITERIA_DIALOG", "Stability criteria");

    auto* general = new QGroupBox(this);
    Caption(general, "IDC_GROUP_GENERAL", "General");
    auto* thresholdLabel = new QLabel(general);
    Caption(thresholdLabel, "IDC_ST_MONITORING_THRESHOLD", "&Monitoring threshold:");
    threshold_ = new QSpinBox(general);
    threshold_->setObjectName("IDC_EDIT_MONITORING_THRESHOLD");
    threshold_->setRange(kThresholdMin, kThresholdMax);
    unit_ = new QLabel(general);
    unit_->setObjectName("IDC_ST_TEMPERATURE");
    auto* periodLabel = new QLabel(general);
    Caption(periodLabel, "IDC_ST_STABLE_PERIOD", "Stable &period:");
    period_ = new QSpinBox(general);
    period_->setObjectName("IDC_EDIT_STABLE_PERIOD");
    period_->setRange(kPeriodMin, kPeriodMax);
    auto* minutes = new QLabel(general);
    Caption(minutes, "IDC_ST_MIN", "min");
    auto* generalLayout = new QGridLayout(general);
    generalLayout->addWidget(thresholdLabel, 0, 0);
    thresholdLabel->setBuddy(threshold_);
    generalLayout->addWidget(threshold_, 0, 1);
    generalLayout->addWidget(unit_, 0, 2);
    generalLayout->addWidget(periodLabel, 1, 0);
    periodLabel->setBuddy(period_);
    generalLayout->addWidget(period_, 1, 1);
    generalLayout->addWidget(minutes, 1, 2);
    generalLayout->setColumnStretch(3, 1);

    auto* criteria = new QGroupBox(this);
    Caption(criteria, "IDC_GROUP_SETPOINT_CRITERIA", "Stability criteria of the setpoints");
    grid_ = new CFListCtrl(criteria);
    grid_->setObjectName("IDC_LIST_CRITERIA");
    auto* criteriaLayout = new QVBoxLayout(criteria);
    criteriaLayout->addWidget(grid_);

    QHBoxLayout* buttons = PageButtons(
        {.step = kStepId, .toStart = true, .back = true, .backKey = "IDC_BTN_PREVIOUS_STEP", .next = true});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(general);
    layout->addWidget(criteria, 1);
    layout->addLayout(buttons);

    connect(threshold_, &QSpinBox::textChanged, this, [this] { SetModified(); });
    connect(period_, &QSpinBox::textChanged, this, [this] { SetModified(); });
}

bool CDlgStabilityCriteria::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetupTextGrid(grid_);
    VeskWizard::InsertGridColumns(this, grid_, kColumns, std::max(grid_->viewport()->width(), 600));
    editProfile_ = grid_->AddControlProfile(fl::kTextEditable);
    buttonProfile_ = grid_->AddControlProfile(fl::kEditorButton);
    listProfile_ = grid_->AddControlProfile(fl::kList | fl::kEditorButton);
    grid_->SetNotifyHandler([this](FL_NOTIFYINFO& info) {
        if (info.hdr.code == fl::kNotifyEndEdit) return OnCriteriaEditEnd(info);
        if (info.hdr.code == fl::kNotifyButton) return OnPickStartTime(info);
        return 0;
    });
    Caption(grid_, [this] { FillCriteriaItems(); });
    // The unit is the profile's, which the localization tab applies with the language.
    Caption(unit_, [this] {
        if (surveyData_ != nullptr) unit_->setText(QString::fromStdString(surveyData_->GetProfile().TemperatureUnit));
    });
    LoadPage();
    return true;
}

void CDlgStabilityCriteria::FillCriteriaItems()
{
    grid_->GetControlProfileComboItems(listProfile_).clear();
    for (int type = 0; type < static_cast<int>(std::size(kCriteria)); ++type) {
        grid_->AddControlProfileComboItem(listProfile_, UiText(kCriteria[type].key, kCriteria[type].english).toStdString(),
                                          type);
    }
}

std::string CDlgStabilityCriteria::Number(double value) const
{
    std::string text;
    Localization::GetInst()->ToString(text, value);
    return text;
}

QString CDlgStabilityCriteria::FormatTime(long long seconds) const
{
    std::string datePattern = "%d/%m/%Y";
    std::string timePattern = "%H:%M:%S";
    if (surveyData_ != nullptr) {
        const VeskDb::Profile& profile = surveyData_->GetProfile();
        if (!profile.DateFormat.empty()) datePattern = Localization::GetInst()->GetNativeFormat(profile.DateFormat);
        if (!profile.TimeFormat.empty()) timePattern = Localization::GetInst()->GetNativeFormat(profile.TimeFormat);
    }
    // The recording clock's reading as it stands: no zone of the PC moves it. Formatted as the
    // report formats it, so that the names a pattern shows (MMMM, dddd, tt) are the report
    // language's from the lexicon and not the desktop locale's.
    std::string text;
    Localization::GetInst()->ToString(text, VeskWizard::FromClockSeconds(seconds), datePattern + " " + timePattern);
    return QString::fromStdString(text);
}

bool CDlgStabilityCriteria::TakesStartTime(FLHandle row, const SYSTEMTIME& typed)
{
    const platform::RecordingClock* clock = surveyData_ != nullptr ? surveyData_->SourceClock.get() : nullptr;
    const VeskWizard::ClockTime time = VeskWizard::ReadClockTime(clock, typed);
    if (time.kind == VeskWizard::ClockTime::Kind::NoClock) {
        // Taken as typed: the report checks it on the recording's clock when it is made.
        VeskPrompt::Ask(this, "CLOCK_NOT_KNOWN", QString::fromStdString(VeskWizard::Render(VeskWizard::ClockNotKnown())),
                        QMessageBox::Ok, QMessageBox::Information);
        return true;
    }
    double setpoint = 0.0;
    const int count = grid_->GetChildCount(fl::kRoot);
    for (int i = 0; i < count && static_cast<std::size_t>(i) < setpoints_.size(); ++i)
        if (grid_->GetChildRow(fl::kRoot, i) == row) setpoint = setpoints_[static_cast<std::size_t>(i)].Value;
    const VeskWizard::Text refusal = VeskWizard::RefusalOf(time, typed, VeskWizard::TypedWhat::StableStart, setpoint);
    if (refusal.empty()) return true;
    VeskPrompt::Ask(this, "CLOCK_TIME_REFUSED", QString::fromStdString(VeskWizard::Render(refusal)), QMessageBox::Ok,
                    QMessageBox::Warning);
    return false;
}

void CDlgStabilityCriteria::SetStartCell(FLHandle row, int type, long long seconds, int delay)
{
    if (type == VeskWizard::kCriteriaElapsedTime) {
        grid_->SetItemControlProfile(row, kStableAtColumn, editProfile_);
        grid_->SetItemText(row, kStableAtColumn, std::to_string(delay));
        grid_->SetItemData(row, kStableAtColumn, 0);
    } else if (type == VeskWizard::kCriteriaAnalysis) {
        grid_->SetItemControlProfile(row, kStableAtColumn, -1);
        grid_->SetItemText(row, kStableAtColumn, "");
        grid_->SetItemData(row, kStableAtColumn, 0);
    } else {
        grid_->SetItemControlProfile(row, kStableAtColumn, buttonProfile_);
        const QString shown =
            seconds == VeskWizard::kStartNotSet ? UiText("IDS_DATE_NOT_SET", "Not set") : FormatTime(seconds);
        grid_->SetItemText(row, kStableAtColumn, shown.toStdString());
        grid_->SetItemData(row, kStableAtColumn, static_cast<FLData>(seconds));
    }
}

void CDlgStabilityCriteria::LoadPage()
{
    if (surveyData_ == nullptr) return;
    changeTracking = false;
    shownThreshold_ = VeskWizard::WholeNumberText(surveyData_->MonitoringThreshold);
    shownPeriod_ = VeskWizard::WholeNumberText(surveyData_->StablePeriod);
    // The arrows' ranges stretch to a stored value outside them (an edited or received profile):
    // clamped, the box would show another number than the one the report uses.
    const auto show = [](QSpinBox* box, int low, int high, const std::string& text) {
        const int value = std::atoi(text.c_str());
        box->setRange(std::min(low, value), std::max(high, value));
        box->setValue(value);
    };
    show(threshold_, kThresholdMin, kThresholdMax, shownThreshold_);
    show(period_, kPeriodMin, kPeriodMax, shownPeriod_);
    shownThreshold_ = threshold_->text().toStdString();
    shownPeriod_ = period_->text().toStdString();
    FillCriteriaItems();
    setpoints_ = VeskWizard::SortedSetpoints(surveyData_->SetpointList);
    const std::vector<VeskWizard::CriteriaRow> rows =
        VeskWizard::BuildCriteriaRows(setpoints_, surveyData_->StabilityStartDefList);
    grid_->DeleteAllRows();
    for (std::size_t i = 0; i < setpoints_.size(); ++i) {
        const VeskWizard::Setpoint& sp = setpoints_[i];
        const FLHandle row = grid_->InsertRow(fl::kRoot, fl::kAppend, std::to_string(static_cast<long long>(sp.SequenceNumber) + 1));
        grid_->SetItemText(row, kSetpointColumn, Number(sp.Value));
        const std::string low = sp.ToleranceLow == kNoLimit ? std::string("Min") : Number(sp.ToleranceLow);
        grid_->SetItemText(row, kToleranceColumn, "[" + low + ", " + Number(sp.ToleranceHigh) + "]");
        const VeskWizard::CriteriaRow& criteria = rows[i];
        grid_->SetItemControlProfile(row, kCriteriaColumn, listProfile_);
        grid_->SetItemText(row, kCriteriaColumn, UiText(kCriteria[criteria.type].key, kCriteria[criteria.type].english).toStdString());
        grid_->SetItemData(row, kCriteriaColumn, criteria.type);
        SetStartCell(row, criteria.type, criteria.startSeconds, criteria.delayMinutes);
    }
    changeTracking = true;
}

void CDlgStabilityCriteria::StorePage()
{
    if (surveyData_ == nullptr) return;
    grid_->setFocus();
    surveyData_->MonitoringThreshold = VeskWizard::StoredGeneralValue(threshold_->text().toStdString(), shownThreshold_,
                                                                      surveyData_->MonitoringThreshold);
    surveyData_->StablePeriod =
        VeskWizard::StoredGeneralValue(period_->text().toStdString(), shownPeriod_, surveyData_->StablePeriod);
    std::vector<VeskWizard::CriteriaRow> rows;
    const int count = grid_->GetChildCount(fl::kRoot);
    for (int i = 0; i < count && static_cast<std::size_t>(i) < setpoints_.size(); ++i) {
        const FLHandle row = grid_->GetChildRow(fl::kRoot, i);
        VeskWizard::CriteriaRow criteria;
        criteria.spNumber = setpoints_[static_cast<std::size_t>(i)].SequenceNumber;
        criteria.type = static_cast<int>(grid_->GetItemData(row, kCriteriaColumn));
        if (criteria.type == VeskWizard::kCriteriaRealTime) criteria.startSeconds = static_cast<long long>(grid_->GetItemData(row, kStableAtColumn));
        if (criteria.type == VeskWizard::kCriteriaElapsedTime) criteria.delayMinutes = VeskWizard::ParseDelay(grid_->GetItemText(row, kStableAtColumn)).value_or(0);
        rows.push_back(criteria);
    }
    surveyData_->StabilityStartDefList = VeskWizard::StoreCriteriaRows(rows);
}

int CDlgStabilityCriteria::OnCriteriaEditEnd(FL_NOTIFYINFO& info)
{
    if (info.row == fl::kNoRow || surveyData_ == nullptr) return 0;
    if (info.column == kStableAtColumn) {
        // Only a delay is typed here; a text the run would refuse is refused here, and said so:
        // put back without a word, "2.5" looked taken until the cell showed the old delay again,
        // and a "0" left as it stood looked taken until Print refused it.
        if (static_cast<int>(grid_->GetItemData(info.row, kCriteriaColumn)) == VeskWizard::kCriteriaElapsedTime &&
            !VeskWizard::ParseDelay(info.text)) {
            VeskShell::SayNumberNotTaken(this, QString::fromStdString(grid_->GetColumnHeading(info.column)),
                                         QString::fromStdString(info.text), VeskShell::NumberWanted::WholeMinutes);
            return fl::kReplyReject;
        }
        SetModified();
        return 0;
    }
    if (info.column != kCriteriaColumn || info.data == grid_->GetItemData(info.row, kCriteriaColumn)) return 0;
    const int type = static_cast<int>(info.data);
    // A delay starts at the default; a fixed start waits for the engineer's time, and a run
    // refuses it until then.
    const VeskWizard::CriteriaRow start = VeskWizard::DefaultCriteria(0, type);
    SetStartCell(info.row, type, start.startSeconds, start.delayMinutes);
    return 0;
}

int CDlgStabilityCriteria::OnPickStartTime(FL_NOTIFYINFO& info)
{
    if (info.row == fl::kNoRow) return 0;
    VeskPrompt::DateRequest request;
    request.caption = UiText("TABLE_DATETIME_PERIOD", "Temp are deemed stable at");
    request.position = QCursor::pos();
    request.withTime = true;
    long long shown = static_cast<long long>(grid_->GetItemData(info.row, kStableAtColumn));
    // A start not set yet opens on the report start, near the time wanted, not on 1970.
    if (shown == VeskWizard::kStartNotSet && surveyData_ != nullptr && !platform::IsTimeNotSet(surveyData_->ReportStart))
        shown = VeskWizard::ClockSeconds(surveyData_->ReportStart);
    // The recording clock's fields, held as UTC so that the PC's zone neither skips nor moves them.
    const SYSTEMTIME was = VeskWizard::FromClockSeconds(shown);
    QDateTime value(QDate(was.wYear, was.wMonth, was.wDay), QTime(was.wHour, was.wMinute, was.wSecond), Qt::UTC);
    if (!VeskPrompt::Prompt().Date(this, request, value)) return 0;
    const SYSTEMTIME typed = VeskWizard::ToSystemTime(value.date(), value.time());
    if (!TakesStartTime(info.row, typed)) return 0;
    const long long seconds = VeskWizard::ClockSeconds(typed);
    info.text = FormatTime(seconds).toStdString();
    info.data = static_cast<FLData>(seconds);
    grid_->SetItemText(info.row, kStableAtColumn, info.text);
    grid_->SetItemData(info.row, kStableAtColumn, info.data);
    SetModified();
    return 0;
}
