// The company-details and localization tabs of the initial setup.
#include "VeskSetup/CompanyAndLocalization.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cstdlib>
#include <list>

#include "Lexicon/Lexicon.h"
#include "Localization/Localization.h"
#include "VeskCore/ProfileConversion.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"

namespace {

// Both directions go through UTF-8, since that is what fromStdString and toStdString use, so
// accented company names and format texts survive the trip between box and survey.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Writes a box only when its text differs, so an unchanged load sends no change. A stored text
// longer than the box's typing limit is shown whole, so storing the page does not cut it.
void SetIfDifferent(QLineEdit* box, const std::string& text)
{
    if (box->text() != Q(text)) ShowStoredText(box, Q(text));
}

// Stored multi-line texts carry Windows line ends; the box works with line feeds.
void SetIfDifferent(QPlainTextEdit* box, const std::string& text)
{
    // The comparison has to be made on the converted text. A stored "a\r\nb" would otherwise
    // differ from the box's "a\nb" on each load, and the box would be rewritten for nothing.
    const QString shown = Q(text).replace("\r\n", "\n");
    // setPlainText also drops the undo history and moves the cursor to the start, one more reason
    // to leave an equal text alone.
    if (TypedText(box) != shown) box->setPlainText(shown);
}

}  // namespace

// ---- company details ------------------------------------------------------------------------------

CISCustomerDetails::CISCustomerDetails(QWidget* parent)
    : CSetupTabPage(Step::CompanyDetailsTab, "IDD_IS_CUSTOMER_DETAILS", parent),
      name_(new QLineEdit(this)),
      address_(new QPlainTextEdit(this)),
      info1_(new QLineEdit(this)),
      info2_(new QLineEdit(this))
{
    name_->setObjectName("IDC_EDIT_COMPANY_NAME");
    address_->setObjectName("IDC_EDIT_ADDRESS");
    info1_->setObjectName("IDC_EDIT_HEADER_LINE_1");
    info2_->setObjectName("IDC_EDIT_HEADER_LINE_2");
    address_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LimitStoredText(name_);
    LimitStoredText(address_);
    LimitStoredText(info1_);
    LimitStoredText(info2_);

    QGroupBox* group = MakeGroup("IDC_GROUP_COMPANY_DETAILS");
    auto* grid = new QGridLayout(group);
    grid->addWidget(MakeLabel("IDC_ST_COMPANY_NAME", name_), 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(MakeLabel("IDC_ST_ADDRESS", address_), 1, 0, Qt::AlignTop);
    grid->addWidget(address_, 1, 1);
    grid->addWidget(MakeLabel("IDC_ST_HEADER_LINE_1", info1_), 2, 0);
    grid->addWidget(info1_, 2, 1);
    grid->addWidget(MakeLabel("IDC_ST_HEADER_LINE_2", info2_), 3, 0);
    grid->addWidget(info2_, 3, 1);
    // Spare width goes to the column of boxes, and spare height to row 1, the address, which is
    // the one multi-line field.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    auto* clear = MakeButton<CImageButton>("IDC_BUTTON_CLEAR_ALL_DATA");
    clear->LoadIcon(kClearIcon, 16, 16);
    connect(clear, &QPushButton::clicked, this, &CISCustomerDetails::ClearAllData);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(group, 1);
    layout->addLayout(PageButtons(TabButtons(clear)));

    // An edit by the engineer marks the survey modified; a load does not (tracking is off then).
    for (QLineEdit* box : {name_, info1_, info2_}) connect(box, &QLineEdit::textChanged, this, [this] { SetModified(); });
    connect(address_, &QPlainTextEdit::textChanged, this, [this] { SetModified(); });
}

// Copies the survey's texts into the boxes. It runs inside Quietly because a box that does change
// emits textChanged, which would otherwise reach SetModified and mark a freshly loaded survey as
// edited.
void CISCustomerDetails::LoadPage()
{
    if (surveyData_ == nullptr) return;
    Quietly([this] {
        SetIfDifferent(name_, surveyData_->CompanyName);
        SetIfDifferent(address_, surveyData_->CompanyAddress);
        SetIfDifferent(info1_, surveyData_->CompanyInfo1);
        SetIfDifferent(info2_, surveyData_->CompanyInfo2);
    });
}

// The reverse of LoadPage. The boxes hold the edits until this runs, so code that reads the
// company fields of the survey sees the old texts before then.
void CISCustomerDetails::StorePage()
{
    if (surveyData_ == nullptr) return;
    surveyData_->CompanyName = S(name_->text());
    // Line feeds go back to Windows line ends, undoing what SetIfDifferent did: "a\nb" in the box
    // is stored as "a\r\nb".
    surveyData_->CompanyAddress = S(TypedText(address_).replace("\n", "\r\n"));
    surveyData_->CompanyInfo1 = S(info1_->text());
    surveyData_->CompanyInfo2 = S(info2_->text());
}

// Empties the boxes only; the survey's own texts stay as they are until StorePage copies the empty
// boxes over them.
void CISCustomerDetails::ClearAllData()
{
    name_->clear();
    address_->clear();
    info1_->clear();
    info2_->clear();
    // Boxes that were already empty emit no textChanged, so the survey is marked here directly,
    // whatever the boxes held.
    if (surveyData_ != nullptr) surveyData_->SetModified();
}

// ---- localization --------------------------------------------------------------------------------

CISLocalization::CISLocalization(QWidget* parent)
    : CSetupTabPage(Step::LocalizationTab, "IDD_IS_LOCALIZATION", parent),
      uiLanguage_(new QComboBox(this)),
      reportLanguage_(new QComboBox(this)),
      unit_(new QComboBox(this)),
      dateFormat_(new QComboBox(this)),
      timeFormat_(new QComboBox(this)),
      precision_(new QLineEdit(this))
{
    uiLanguage_->setObjectName("IDC_COMBO_UI_LANGUAGE");
    reportLanguage_->setObjectName("IDC_COMBO_REPORT_LANGUAGE");
    unit_->setObjectName("IDC_COMBO_TEMPERATURE_UNITS");
    dateFormat_->setObjectName("IDC_COMBO_DATE_FORMAT");
    timeFormat_->setObjectName("IDC_COMBO_TIME_FORMAT");
    precision_->setObjectName("IDC_EDIT_FLOAT_PRECISION");
    // These three take free text as well as list entries. NoInsert keeps a text typed by hand out
    // of the list when Enter is pressed, so the list stays as the database gave it.
    for (QComboBox* box : {unit_, dateFormat_, timeFormat_}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    // The validator holds back typed input other than digits, but it allows an empty box and
    // numbers of several digits. TakePrecision therefore does its own range check.
    precision_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), precision_));
    precision_->setMaximumWidth(80);

    QGroupBox* group = MakeGroup("IDC_GROUP_LOCALIZATION");
    auto* grid = new QGridLayout(group);
    grid->addWidget(MakeLabel("IDC_ST_UI"), 0, 1);
    grid->addWidget(MakeLabel("IDC_ST_CALVANE_REPORT", reportLanguage_), 0, 2);
    grid->addWidget(MakeLabel("IDC_ST_LANGUAGE", uiLanguage_), 1, 0);
    grid->addWidget(uiLanguage_, 1, 1);
    grid->addWidget(reportLanguage_, 1, 2);
    grid->addWidget(MakeLabel("IDC_ST_TEMPERATURE_UNITS", unit_), 2, 0);
    grid->addWidget(unit_, 2, 1);
    grid->addWidget(MakeLabel("IDC_ST_DATE_FORMAT", dateFormat_), 3, 0);
    grid->addWidget(dateFormat_, 3, 1);
    grid->addWidget(MakeLabel("IDC_ST_TIME_FORMAT", timeFormat_), 4, 0);
    grid->addWidget(timeFormat_, 4, 1);
    grid->addWidget(MakeLabel("IDC_ST_FLOAT_PRECISION", precision_), 5, 0);
    grid->addWidget(precision_, 5, 1, Qt::AlignLeft);
    auto* apply = MakeButton<QPushButton>("IDC_BTN_APPLY");
    grid->addWidget(apply, 6, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    // Row 7 holds nothing and takes the spare height, which keeps the filled rows together at the
    // top.
    grid->setRowStretch(7, 1);
    connect(apply, &QPushButton::clicked, this, &CISLocalization::Apply);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(group, 1);
    layout->addLayout(PageButtons(TabButtons()));

    for (QComboBox* box : {uiLanguage_, reportLanguage_, unit_, dateFormat_, timeFormat_})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { SetModified(); });
    // textEdited fires for typing but not for setText, so the precision that LoadPage or
    // TakePrecision writes into the box is never mistaken for one the engineer typed.
    connect(precision_, &QLineEdit::textEdited, this, [this] {
        precisionTyped_ = true;
        SetModified();
    });
    // Typing a unit or a format by hand is an edit too.
    for (QComboBox* box : {unit_, dateFormat_, timeFormat_})
        connect(box, &QComboBox::editTextChanged, this, [this] { SetModified(); });
}

// Fills the lists first and selects in them afterwards. The filling is quiet because adding the
// first entry to an empty combo box can change its current index, which would count as an edit.
bool CISLocalization::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    Quietly([this] {
        CLexicon lexicon;
        std::vector<std::string> languages;
        lexicon.GetUILanguageList(languages);
        for (const std::string& language : languages) uiLanguage_->addItem(Q(language));
        std::list<VeskDb::TemperatureUnit> units;
        VeskDb::DbGetTemperatureUnitList(&units);
        // The database id travels along as item data, but StorePage keeps the text, so a unit or
        // format without a list entry can be stored too.
        for (const auto& unit : units) unit_->addItem(Q(unit.Value), unit.PK_Id);
        std::list<VeskDb::DateFormat> dates;
        VeskDb::DbGetDateFormatList(&dates);
        for (const auto& date : dates) dateFormat_->addItem(Q(date.Format), date.PK_Id);
        std::list<VeskDb::TimeFormat> times;
        VeskDb::DbGetTimeFormatList(&times);
        for (const auto& time : times) timeFormat_->addItem(Q(time.Format), time.PK_Id);
        // The vector is used a second time; emptying it keeps the user-interface languages out of
        // the report list.
        languages.clear();
        lexicon.GetReportLanguageList(languages);
        for (const std::string& language : languages) reportLanguage_->addItem(Q(language));
        precision_->setText(QString::number(Localization::GetInst()->GetFloatPrecision()));
    });
    // Must follow the filling, as LoadPage looks the survey's values up in the lists. It must also
    // precede ApplyToLocalization, which reads the precision back from the box.
    LoadPage();
    // The start-up profile's formats reach Localization before any report is made.
    if (surveyData_ != nullptr) ApplyToLocalization();
    return true;
}

namespace {

// Selects the first entry equal to `text` without regard to case, else the first entry.
void SelectLanguage(QComboBox* box, const std::string& text)
{
    // An empty list has no first entry to fall back on, so the box is left without a selection.
    if (box->count() == 0) return;
    const int found = box->findText(Q(text), Qt::MatchFixedString);
    // After a fallback the box names a language other than the survey's, and the next StorePage
    // writes that first entry into the survey.
    box->setCurrentIndex(found >= 0 ? found : 0);
}

// Shows a unit or format whether or not the list has it. The match is case-sensitive because
// letter case can carry meaning in a format: in Qt's notation "MM" is the month and "mm" the
// minutes.
void SetEditText(QComboBox* box, const std::string& text)
{
    const int found = box->findText(Q(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Selecting the entry keeps index and text in step. Without a match the index stays where it
    // was and only the text changes, which is why StorePage reads currentText and not the index.
    if (found >= 0) box->setCurrentIndex(found);
    box->setEditText(Q(text));
}

}  // namespace

void CISLocalization::LoadPage()
{
    if (surveyData_ == nullptr) return;
    Quietly([this] {
        SelectLanguage(uiLanguage_, surveyData_->UILanguage);
        SelectLanguage(reportLanguage_, surveyData_->ReportLanguage);
        SetEditText(unit_, surveyData_->TemperatureUnit);
        SetEditText(dateFormat_, surveyData_->DateFormat);
        SetEditText(timeFormat_, surveyData_->TimeFormat);
        // A loaded profile brings its own precision; the box shows it.
        precision_->setText(QString::number(Localization::GetInst()->GetFloatPrecision()));
        // The number now shown is Localization's own, so a StorePage that follows without typing
        // has nothing to hand over.
        precisionTyped_ = false;
    });
}

void CISLocalization::StorePage()
{
    if (surveyData_ == nullptr) return;
    surveyData_->UILanguage = S(uiLanguage_->currentText());
    surveyData_->ReportLanguage = S(reportLanguage_->currentText());
    surveyData_->TemperatureUnit = S(unit_->currentText());
    surveyData_->DateFormat = S(dateFormat_->currentText());
    surveyData_->TimeFormat = S(timeFormat_->currentText());
    // A precision typed without Apply is kept as the formats are; one not typed leaves
    // Localization's, which a profile loaded meanwhile may have changed.
    if (precisionTyped_) TakePrecision();
}

// Needs a survey: the pointer is used unchecked, and both callers test it first. The formats come
// from the survey and the precision from the box, so edited formats have to be stored before this
// is called.
void CISLocalization::ApplyToLocalization()
{
    ApplyReportFormats(*surveyData_);
    TakePrecision();
}

void CISLocalization::TakePrecision()
{
    // The leading digits count; anything outside 0 to 9 becomes 1.
    const std::string text = S(precision_->text());
    // An empty box reads as 0, "007" as 7 and "12" as 12, which the next line turns into 1. A
    // number too long for a long comes back as the largest long and so also ends as 1.
    long n = std::strtol(text.c_str(), nullptr, 10);
    if (n < 0 || n > 9) n = 1;
    // The box is rewritten to show the value really taken, so a typed "12" visibly becomes "1".
    Quietly([this, n] { precision_->setText(QString::number(n)); });
    precisionTyped_ = false;
    Localization::GetInst()->SetFloatPrecision(static_cast<std::int32_t>(n));
}

// Puts the page into effect at once: boxes to survey, survey to Localization, then the new
// language to the windows.
void CISLocalization::Apply()
{
    if (surveyData_ == nullptr) return;
    surveyData_->SetModified();
    VeskDb::Profile& profile = surveyData_->GetProfile();
    profile.DateFormat = S(dateFormat_->currentText());
    profile.TimeFormat = S(timeFormat_->currentText());
    // Goes before ApplyToLocalization, which would otherwise hand over the formats the survey held
    // before the edit.
    StorePage();
    ApplyToLocalization();
    CVeskView* view = View();
    // Without a view there are no windows to switch, so the display language stays as it was,
    // while the stored values and formats above already count.
    if (view == nullptr) return;
    const std::string ui = S(uiLanguage_->currentText());
    surveyData_->DisplayLanguage = ui;
    profile.TemperatureUnit = S(unit_->currentText());
    // The lexicon changes language before the view is told, so texts fetched during
    // OnLanguageChanged already come in the new one.
    CUiLexicon::GetInstance()->SetLanguage(surveyData_->DisplayLanguage);
    view->OnLanguageChanged(ui);
}
