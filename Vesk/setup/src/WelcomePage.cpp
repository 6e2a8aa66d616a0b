// The welcome page: where a survey starts.
#include "VeskSetup/WelcomePage.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <list>

#include "Localization/Localization.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/NotSetDate.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"
#include "VeskWizard/SurveyTables.h"
#include "platform/systemtime.h"

namespace {

// Shows a survey's equipment, customer, profile and result data for editing and writes it back.
// LoadPage copies the survey into the controls and StorePage copies them back, while ranges_ holds
// the page's own copy of the equipment classes in between. OnInitDialog has to run before
// LoadPage, because it reads the instrument types LoadPage lists. The class and engineer dialogs
// are opened through RunDialog, and their results are taken only when accepted. Loading a profile
// first goes through SaveOrDropChanges and then fills the page again.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A marker for an open lower end, not a measured value, which is why it is compared with == and
// never printed as a number in the class list.
constexpr double kNoLimit = TemperatureRange::NO_LIMIT;

std::string Number(double value)
{
    std::string out;
    Localization::GetInst()->ToString(out, value);
    return out;
}

// The value is what the survey stores; the place in the table carries no meaning, since
// FillResults sorts by text.
struct ResultItem {
    const char* key;
    const char* english;
    int value;
};
// These numbers go into the survey's Result, so changing one changes what a survey already holding
// it means. 0 is also what StorePage writes when nothing is selected.
constexpr ResultItem kResults[] = {{"SURVEY_RESULT_AUTO", "AUTO", 0},
                                   {"SURVEY_RESULT_PASS", "PASS", 1},
                                   {"SURVEY_RESULT_FAILED", "FAILED", 2},
                                   {"SURVEY_RESULT_DETERMINED", "TO BE DETERMINED", 3}};

struct ColumnHeading {
    const char* key;
    const char* english;
};
// The order must match the cells FillClassList builds, and the number of entries the column count
// set in the constructor.
constexpr ColumnHeading kColumns[] = {{"EQUIPMENT_DATA_CLASS", "Equipment data class"},
                                      {"EQUIPMENT_DATA_FROM", "From"},
                                      {"EQUIPMENT_DATA_TO", "To"},
                                      {"EQUIPMENT_DATA_PRECISION", "Equipment class precision"}};

// Milliseconds are dropped. Parts that form no real date give an invalid QDateTime, so LoadPage
// checks the time before converting it.
QDateTime ToDateTime(const SYSTEMTIME& t)
{
    return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond));
}

SYSTEMTIME FromDateTime(const QDateTime& d)
{
    // Zeroed first, so the milliseconds, which are not set below, are 0.
    SYSTEMTIME t{};
    t.wYear = static_cast<std::uint16_t>(d.date().year());
    t.wMonth = static_cast<std::uint16_t>(d.date().month());
    // Qt counts Monday as 1 to Sunday as 7, SYSTEMTIME Sunday as 0 to Saturday as 6. The remainder
    // turns Sunday's 7 into 0 and leaves the others alone, for example Wednesday's 3.
    t.wDayOfWeek = static_cast<std::uint16_t>(d.date().dayOfWeek() % 7);
    t.wDay = static_cast<std::uint16_t>(d.date().day());
    t.wHour = static_cast<std::uint16_t>(d.time().hour());
    t.wMinute = static_cast<std::uint16_t>(d.time().minute());
    t.wSecond = static_cast<std::uint16_t>(d.time().second());
    return t;
}

// The profile's date pattern as the picker shows it; the stored patterns use Qt's letters.
QString PickerFormat(const std::string& pattern) { return pattern.empty() ? QString("dd/MM/yyyy") : Q(pattern); }

int RunModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace

// Both edit dialogs of this page are opened through this pointer, so a replacement can answer them
// without a modal loop. It has to return QDialog::Accepted for the changes to be taken.
int (*CDlgWelcomeDataEntry::RunDialog)(QDialog& dialog) = &RunModal;

namespace {


}  // namespace

// Runs from the constructor's initialiser list, so it must not touch members that are not yet
// initialised. A maxLength of 0 or less sets no limit. The signal used, textChanged, also fires
// when the program sets the text, unlike textEdited; LoadPage therefore does its filling inside
// Quietly.
QLineEdit* CDlgWelcomeDataEntry::Edit(const char* name, int maxLength)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    if (maxLength > 0) {
        edit->setMaxLength(maxLength);
        edit->setProperty(kTypingLimit, maxLength);
    }
    connect(edit, &QLineEdit::textChanged, this, [this] { SetModified(); });
    return edit;
}

CDlgWelcomeDataEntry::CDlgWelcomeDataEntry(QWidget* parent)
    : CSetupTabPage(Step::Welcome, "IDD_WELCOME_DATA_ENTRY", parent),
      classList_(new QTreeWidget(this)),
      instrumentType_(new QComboBox(this)),
      applianceId_(Edit("IDC_EDIT_APPLIANCE_ID", 40)),
      manufacturer_(Edit("IDC_EDIT_MANUFACTURER", 40)),
      model_(Edit("IDC_EDIT_MODEL", 40)),
      serial_(Edit("IDC_EDIT_SERIAL_NO", 40)),
      customer_(Edit("IDC_EDIT_CUSTOMER", 40)),
      address_(new QPlainTextEdit(this)),
      profiles_(new QComboBox(this)),
      testSpecification_(Edit("IDC_EDIT_TEST_SPECIFICATION", 64)),
      result_(new QComboBox(this)),
      certificate_(new QLineEdit(this)),
      nextDue_(new QDateTimeEdit(this)),
      engineer_(new QComboBox(this)),
      generatedBy_(Edit("IDC_EDIT_REPORT_GENERATED_BY", 40))
{
    classList_->setObjectName("IDC_LIST_EQUIPMENT_CLASSES");
    instrumentType_->setObjectName("IDC_COMBO_INSTRUMENT_TYPE");
    address_->setObjectName("IDC_EDIT_CUSTOMER_ADDRESS");
    LimitStoredText(address_);
    profiles_->setObjectName("IDC_COMBO_PROFILE");
    result_->setObjectName("IDC_COMBO_SURVEY_RESULT");
    certificate_->setObjectName("IDC_EDIT_CERTIFICATE_NO");
    nextDue_->setObjectName("IDC_DATE_NEXT_SURVEY_DUE");
    engineer_->setObjectName("IDC_COMBO_SURVEY_ENGINEER");
    instrumentType_->setEditable(true);
    // Without this, pressing Enter would add the typed text to the list. A type typed here belongs
    // to this survey only and is stored as text.
    instrumentType_->setInsertPolicy(QComboBox::NoInsert);
    engineer_->setEditable(true);
    // StorePage accepts only names listed in this box. If Enter inserted the typed text, any name
    // would become a listed engineer.
    engineer_->setInsertPolicy(QComboBox::NoInsert);
    nextDue_->setCalendarPopup(true);
    nextDue_->setAlignment(Qt::AlignRight);
    // A survey without a due date shows "Not set", as the report prints it: blank.
    VeskShell::AllowNotSet(nextDue_);
    classList_->setRootIsDecorated(false);
    classList_->setColumnCount(4);
    classList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    classList_->header()->setStretchLastSection(true);
    classList_->setMaximumHeight(110);
    // Lets eventFilter see the list's size changes, on which the columns are fitted again.
    classList_->installEventFilter(this);

    QLabel* title = MakeLabel("IDC_NAME_WELCOME_DATA_ENTRY");
    title->setFont(PageTitleFont());

    auto dots = [this](const char* name) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setText("...");
        return button;
    };
    QToolButton* editClasses = dots("IDC_BTN_EDIT_CLASSES");
    QToolButton* editEngineers = dots("IDC_BTN_EDIT_ENGINEERS");
    // The buttons show only three dots, so the tips are what tells the user which list each one
    // edits.
    Tip(editClasses, "IDS_TIP_EDIT_CLASSES", "Edit the equipment classes");
    Tip(editEngineers, "IDS_TIP_EDIT_ENGINEERS", "Edit the list of survey engineers");

    QGroupBox* equipment = MakeGroup("IDC_GROUP_EQUIPMENT_DATA");
    auto* eg = new QGridLayout(equipment);
    eg->addWidget(MakeLabel("IDC_ST_USE_EQUIPMENT_CLASSES", classList_), 0, 0, 1, 2);
    // The list and its button get a row of their own across both grid columns, so the button's
    // width does not narrow the fields below.
    auto* classRow = new QHBoxLayout;
    classRow->addWidget(classList_, 1);
    classRow->addWidget(editClasses, 0, Qt::AlignTop);
    eg->addLayout(classRow, 1, 0, 1, 2);
    eg->addWidget(MakeLabel("IDC_ST_INSTRUMENT_TYPE", instrumentType_), 2, 0);
    eg->addWidget(instrumentType_, 2, 1);
    eg->addWidget(MakeLabel("IDC_ST_APPLIANCE_ID", applianceId_), 3, 0);
    eg->addWidget(applianceId_, 3, 1);
    eg->addWidget(MakeLabel("IDC_ST_MANUFACTURER", manufacturer_), 4, 0);
    eg->addWidget(manufacturer_, 4, 1);
    eg->addWidget(MakeLabel("IDC_ST_MODEL", model_), 5, 0);
    eg->addWidget(model_, 5, 1);
    eg->addWidget(MakeLabel("IDC_ST_SERIAL_NO", serial_), 6, 0);
    eg->addWidget(serial_, 6, 1);
    eg->setColumnStretch(1, 1);

    QGroupBox* customerGroup = MakeGroup("IDC_GROUP_CUSTOMER_DATA");
    auto* cg = new QGridLayout(customerGroup);
    cg->addWidget(MakeLabel("IDC_ST_CUSTOMER", customer_), 0, 0);
    cg->addWidget(customer_, 0, 1);
    cg->addWidget(MakeLabel("IDC_ST_ADDRESS", address_), 1, 0, Qt::AlignTop);
    cg->addWidget(address_, 1, 1);
    cg->setColumnStretch(1, 1);
    address_->setMaximumHeight(60);

    QGroupBox* profileGroup = MakeGroup("IDC_GROUP_SELECT_PROFILE");
    auto* pg = new QHBoxLayout(profileGroup);
    pg->addWidget(profiles_, 1);
    auto* load = MakeButton<QPushButton>("IDC_BTN_LOAD");
    pg->addWidget(load);

    QGroupBox* specGroup = MakeGroup("IDC_ST_TEST_SPECIFICATION");
    auto* sg = new QHBoxLayout(specGroup);
    sg->addWidget(testSpecification_);

    QGroupBox* survey = MakeGroup("IDC_GROUP_SURVEY_INFORMATION");
    auto* vg = new QGridLayout(survey);
    vg->addWidget(MakeLabel("IDC_ST_SURVEY_RESULT", result_), 0, 0);
    vg->addWidget(result_, 0, 1, 1, 2);
    vg->addWidget(MakeLabel("IDC_ST_CERTIFICATE_NO", certificate_), 1, 0);
    vg->addWidget(certificate_, 1, 1, 1, 2);
    vg->addWidget(MakeLabel("IDC_ST_NEXT_SURVEY_DUE", nextDue_), 2, 0);
    vg->addWidget(nextDue_, 2, 1, 1, 2);
    vg->addWidget(MakeLabel("IDC_ST_SURVEY_ENGINEER", engineer_), 3, 0);
    vg->addWidget(engineer_, 3, 1);
    vg->addWidget(editEngineers, 3, 2);
    vg->addWidget(MakeLabel("IDC_ST_REPORT_GENERATED_BY", generatedBy_), 4, 0);
    vg->addWidget(generatedBy_, 4, 1, 1, 2);
    vg->setColumnStretch(1, 1);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(equipment);
    left->addWidget(customerGroup);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(profileGroup);
    right->addWidget(specGroup);
    right->addWidget(survey);
    right->addStretch(1);
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);

    // The first step of the run: no way back, Next last.
    QHBoxLayout* bottom = PageButtons({.step = Step::Welcome,
                                       .next = true,
                                       .order = {PageButton::Stretch, PageButton::Help, PageButton::Close, PageButton::Next},
                                       .own = {{.key = "IDC_BTN_CLEAR_ALL_DATA",
                                                .icon = kClearIcon,
                                                .action = [this] { OnClearAllData(); },
                                                .atLeft = true}},
                                       .nextButton = &next_});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 10);
    layout->addWidget(title);
    layout->addLayout(columns, 1);
    layout->addLayout(bottom);

    connect(editClasses, &QToolButton::clicked, this, &CDlgWelcomeDataEntry::OnEditClasses);
    connect(editEngineers, &QToolButton::clicked, this, &CDlgWelcomeDataEntry::OnEditEngineers);
    connect(load, &QPushButton::clicked, this, &CDlgWelcomeDataEntry::OnLoadProfile);
    connect(address_, &QPlainTextEdit::textChanged, this, [this] { SetModified(); });
    connect(instrumentType_, &QComboBox::currentIndexChanged, this, [this] { SetModified(); });
    // Choosing an entry and typing free text are both edits of the type, so both signals are
    // needed: typed text need not change the index.
    connect(instrumentType_, &QComboBox::editTextChanged, this, [this] { SetModified(); });
    // Typing a name changes the survey's engineer as much as choosing one does.
    connect(engineer_->lineEdit(), &QLineEdit::textEdited, this, [this] { SetModified(); });
    // The signal activated comes only from the user's choice, not from setCurrentIndex, so filling
    // the page never copies a name. The copy is made only into an empty field: a first choice
    // fills it, and a second one leaves the first name there.
    connect(engineer_, &QComboBox::activated, this, [this](int index) {
        if (generatedBy_->text().isEmpty()) generatedBy_->setText(engineer_->itemText(index));
        SetModified();
    });
}

bool CDlgWelcomeDataEntry::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // The profile's date format is applied with the language.
    Caption(nextDue_, [this] {
        if (surveyData_ != nullptr) nextDue_->setDisplayFormat(PickerFormat(surveyData_->GetProfile().DateFormat));
        nextDue_->setSpecialValueText(Text("IDS_DATE_NOT_SET", "Not set"));
    });
    Caption(classList_, [this] {
        QStringList headings;
        for (const ColumnHeading& c : kColumns) headings << Text(c.key, c.english);
        classList_->setHeaderLabels(headings);
        // The row for "no class" is page text and needs the new language, while class names come
        // from the survey. One row alone does not tell them apart, as a survey may have a single
        // class, so ranges_ must be empty too.
        if (classList_->topLevelItemCount() == 1 && ranges_.empty())
            classList_->topLevelItem(0)->setText(0, Text("IDS_EQUIPMENT_NO_CLASS", "<no class>"));
    });
    // The results are listed in the order of their texts, so the list is made anew.
    Caption(result_, [this] { FillResults(std::max(0, result_->currentIndex())); });
    // Read once and kept in instrumentTypes_, from which LoadPage refills the box each time. The
    // entries are appended, so a second run of this method would list them twice.
    std::list<VeskDb::InstrumentType> types;
    VeskDb::DbGetInstrumentTypeList(&types);
    for (const auto& type : types) instrumentTypes_.push_back(type.Type);
    return true;
}

// The parameter is a position in the sorted list, not a result value. In English the order is
// AUTO, FAILED, PASS, TO BE DETERMINED, so position 1 holds the value 2.
void CDlgWelcomeDataEntry::FillResults(int select)
{
    // Clearing and refilling change the current index several times; blocked, none of these steps
    // is signalled as a choice.
    const QSignalBlocker block(result_);
    result_->clear();
    std::vector<std::pair<QString, int>> items;
    for (const ResultItem& r : kResults) items.emplace_back(Text(r.key, r.english), r.value);
    // The list is sorted by its texts; the page works with the values.
    std::sort(items.begin(), items.end());
    // The value travels as the item's data, by which LoadPage finds the entry and StorePage reads
    // it, whatever the language and order.
    for (const auto& [text, value] : items) result_->addItem(text, value);
    result_->setCurrentIndex(select);
}

void CDlgWelcomeDataEntry::FitClassColumns()
{
    // Each column as wide as its heading and cells, the last one taking the rest, so that the
    // four headings read whole in the narrow list.
    for (int column = 0; column < 3; ++column) classList_->resizeColumnToContents(column);
}

// The event is passed on to the base class after the fitting. Returning true here would keep the
// resize from reaching the list.
bool CDlgWelcomeDataEntry::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == classList_ && event->type() == QEvent::Resize) FitClassColumns();
    return CSetupTabPage::eventFilter(watched, event);
}

// The rows are display only and are rebuilt from ranges_, so this has to be called after each
// change to ranges_.
void CDlgWelcomeDataEntry::FillClassList()
{
    classList_->clear();
    FitClassColumns();
    for (const TemperatureRange& range : ranges_) {
        // A low of -1 and a high of 2 read as [-1, 2]; with no lower limit the same range reads as
        // [Min, 2]. An open From is likewise left blank in its cell.
        const std::string tolerance =
            range.ToleranceLow == kNoLimit ? "[Min, " + Number(range.ToleranceHigh) + "]"
                                           : "[" + Number(range.ToleranceLow) + ", " + Number(range.ToleranceHigh) + "]";
        classList_->addTopLevelItem(new QTreeWidgetItem(
            QStringList{Q(range.Class), range.From == kNoLimit ? QString() : Q(Number(range.From)), Q(Number(range.To)),
                        Q(tolerance)}));
    }
    // OnInitDialog recognises this row by the same test, a single row with empty ranges_, when it
    // renews the captions.
    if (ranges_.empty())
        classList_->addTopLevelItem(new QTreeWidgetItem(QStringList{Text("IDS_EQUIPMENT_NO_CLASS", "<no class>")}));
    FitClassColumns();
}

// Details of a selected appliance or customer take precedence over the survey's own fields.
// Showing them does not write them to those fields; that happens when StorePage reads the controls
// back.
void CDlgWelcomeDataEntry::LoadPage()
{
    if (surveyData_ == nullptr) return;
    Quietly([this] {
        CSurveyData& s = *surveyData_;
        SelectedAppliance appliance;
        const bool haveAppliance = s.GetSelectedAppliance(appliance);
        std::string instrumentText;
        if (haveAppliance) {
            ShowStoredText(applianceId_, Q(appliance.Id));
            ShowStoredText(manufacturer_, Q(appliance.Manufacturer));
            ShowStoredText(model_, Q(appliance.Model));
            ShowStoredText(serial_, Q(appliance.Serial));
            instrumentText = appliance.InstrumentType;
        } else {
            ShowStoredText(applianceId_, Q(s.ApplianceId));
            ShowStoredText(manufacturer_, Q(s.ApplianceManufacturer));
            ShowStoredText(model_, Q(s.ApplianceModel));
            ShowStoredText(serial_, Q(s.ApplianceSerial));
            instrumentText = s.InstrumentType;
        }
        SelectedCustomer customer;
        if (s.GetSelectedCustomer(customer)) {
            ShowStoredText(customer_, Q(customer.Name));
            // The address is kept with CR LF line ends, while the edit works with a plain newline.
            // StorePage turns them back.
            address_->setPlainText(Q(customer.Address).replace("\r\n", "\n"));
        } else {
            ShowStoredText(customer_, Q(s.CustomerName));
            address_->setPlainText(Q(s.CustomerAddress).replace("\r\n", "\n"));
        }
        ShowStoredText(testSpecification_, Q(s.TestSpecification));
        ShowStoredText(generatedBy_, Q(s.GeneratedBy));

        std::string number;
        const std::time_t now = std::time(nullptr);
        if (s.GetSelectedSatNumber(number)) {
            certificate_->setText(Q(number));
            // A frequency key outside the table (or no appliance) keeps the date there is.
            SYSTEMTIME due;
            // The date goes straight into the survey, because the picker is filled from SurveyDate
            // further down. The frequency key belongs to the appliance, so without one nothing is
            // computed, and due is used only when the computation succeeds.
            if (haveAppliance && ComputeNextSurveyDue(now, appliance.FrequencyKey, due)) s.SurveyDate = due;
        } else {
            // No date is proposed: one shown here but never chosen would go into the report only
            // when this page happened to be visited before Print.
            certificate_->setText(Q(s.ReportNumber));
        }

        // A copy: edits to the classes stay on the page until StorePage writes them to the survey.
        ranges_ = s.TemperatureRangeList;
        SortRanges(ranges_);
        FillClassList();

        engineer_->clear();
        for (const std::string& name : s.EngineerList) engineer_->addItem(Q(name));
        // Qt makes the first item added to an empty box current, so the index is set even when the
        // name is not found: findText then returns -1, which selects nothing. The match ignores
        // letter case.
        engineer_->setCurrentIndex(engineer_->findText(Q(s.Engineer), Qt::MatchFixedString));
        std::string satEngineer;
        if (s.GetSelectedSatDate(satEngineer)) {
            // Added to the box but not to EngineerList. StorePage looks names up in the box, so it
            // accepts this one as listed. If the name was there already, findText stops at the
            // earlier entry.
            engineer_->addItem(Q(satEngineer));
            engineer_->setCurrentIndex(engineer_->findText(Q(satEngineer), Qt::MatchFixedString));
        }
        if (engineer_->currentIndex() < 0) engineer_->setEditText(QString());

        profiles_->clear();
        std::list<VeskDb::Profile> stored;
        // After a failed read the list is empty and so is the box, which makes OnLoadProfile
        // return without doing anything.
        ReadStoredProfiles(stored);
        for (const auto& profile : stored) profiles_->addItem(Q(profile.Name));
        profiles_->setCurrentIndex(profiles_->findText(Q(s.ProfileName), Qt::MatchFixedString));

        instrumentType_->clear();
        for (const std::string& type : instrumentTypes_) instrumentType_->addItem(Q(type));
        // The item the stored type names is made the current one: left on another, the box would
        // select it itself when the focus leaves, and that would count as the engineer's edit.
        instrumentType_->setCurrentIndex(instrumentType_->findText(Q(instrumentText), Qt::MatchFixedString));
        // Set after the index, because selecting an item replaces the text. This keeps a stored
        // type that is not in the list, and the stored letter case of one that is.
        instrumentType_->setEditText(Q(instrumentText));

        // A value not among the results gives -1 and shows no selection.
        result_->setCurrentIndex(result_->findData(s.Result));
        nextDue_->setDisplayFormat(PickerFormat(s.GetProfile().DateFormat));
        // Both tests are needed: a time can be valid in form and still be the mark for no date. In
        // either case the picker gets NotSetTime, which StorePage turns back into kTimeNotSet.
        const bool set = IsValidSystemTime(s.SurveyDate) && !platform::IsTimeNotSet(s.SurveyDate);
        nextDue_->setDateTime(set ? ToDateTime(s.SurveyDate) : VeskShell::NotSetTime());
    });
}

// Writes all the fields, changed or not, and does not mark the survey as modified itself; the edit
// signals and button handlers call SetModified for that.
void CDlgWelcomeDataEntry::StorePage()
{
    if (surveyData_ == nullptr) return;
    CSurveyData& s = *surveyData_;
    s.ApplianceId = S(applianceId_->text());
    s.ApplianceManufacturer = S(manufacturer_->text());
    s.ApplianceModel = S(model_->text());
    s.ApplianceSerial = S(serial_->text());
    s.CustomerName = S(customer_->text());
    // Restores the survey's line ends: "A\nB" on the page is stored as "A\r\nB".
    s.CustomerAddress = S(TypedText(address_).replace("\n", "\r\n"));
    s.TestSpecification = S(testSpecification_->text());
    s.GeneratedBy = S(generatedBy_->text());
    s.ReportNumber = S(certificate_->text());
    s.TemperatureRangeList = ranges_;
    // Only a listed engineer is kept: the one chosen, or the one whose name was typed in full (in
    // any letter case); other typed text leaves the survey without an engineer.
    int chosen = engineer_->currentIndex();
    // Typing over a chosen name leaves the index on the old entry, so the text is compared as
    // well. With "AB" chosen and "cd" typed, the index still points to "AB"; the search then finds
    // a listed "CD", and that spelling is stored.
    if (chosen < 0 || engineer_->currentText() != engineer_->itemText(chosen))
        chosen = engineer_->findText(engineer_->currentText(), Qt::MatchFixedString);
    s.Engineer = chosen >= 0 ? S(engineer_->itemText(chosen)) : std::string();
    s.InstrumentType = S(instrumentType_->currentText());
    // NotSetTime stands for no date, so that time and anything before it are stored as not set.
    s.SurveyDate = nextDue_->dateTime() <= VeskShell::NotSetTime() ? platform::kTimeNotSet : FromDateTime(nextDue_->dateTime());
    s.Result = result_->currentIndex() >= 0 ? result_->currentData().toInt() : 0;
}

// Cancelling changes nothing. After acceptance the setpoints are adjusted first, as that needs the
// old classes still in ranges_ and the changed ones side by side.
void CDlgWelcomeDataEntry::OnEditClasses()
{
    CMDlgConfClasses dialog(ranges_);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    std::vector<TemperatureRange> changed = dialog.entries;
    // Sorted as in LoadPage, so the list keeps one order however the entries were arranged in the
    // dialog.
    SortRanges(changed);
    if (surveyData_ != nullptr) {
        // The setpoints' bands came from the classes shown here: left as they were, the report
        // would judge the survey by a class the engineer no longer has, without a word.
        const std::vector<std::size_t> kept =
            VeskWizard::FollowClassTolerances(surveyData_->SetpointList, ranges_, changed);
        if (!kept.empty()) {
            QStringList values;
            // The result holds indexes into SetpointList, so that list must not be changed before
            // the values are read.
            for (std::size_t i : kept) values << Q(Number(surveyData_->SetpointList[i].Value));
            VeskPrompt::Ask(this, "MSG_SETPOINT_TOLERANCES_KEPT",
                            Text("MSG_SETPOINT_TOLERANCES_KEPT",
                                 "These setpoints keep the tolerances typed for them, which differ from those "
                                 "of the changed equipment classes: %1. To use the class tolerances, type the "
                                 "setpoint temperature again on the Setpoint setup page.")
                                .arg(values.join(", ")),
                            QMessageBox::Ok, QMessageBox::Information);
        }
    }
    // Only now may the old classes go: the comparison above has finished with them. The survey's
    // own list follows when StorePage runs.
    ranges_ = std::move(changed);
    FillClassList();
    SetModified();
}

// Unlike the class dialog, this writes to the survey at once, and fills the survey's list and the
// box together so that both hold the same names in the same order.
void CDlgWelcomeDataEntry::OnEditEngineers()
{
    if (surveyData_ == nullptr) return;
    CListEngineersUsers dialog(surveyData_->EngineerList);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    // A rename puts a name right: the survey naming that engineer goes on naming them.
    surveyData_->Engineer = dialog.NameNow(surveyData_->Engineer);
    surveyData_->EngineerList.clear();
    engineer_->clear();
    for (const std::string& name : dialog.names) {
        surveyData_->EngineerList.push_back(name);
        engineer_->addItem(Q(name));
    }
    // Looks for the name after any rename, which is why Engineer is updated before the box is
    // filled. A name that is not listed gives -1 and selects nothing.
    engineer_->setCurrentIndex(engineer_->findText(Q(surveyData_->Engineer), Qt::MatchFixedString));
    SetModified();
}

// Needs a survey and a chosen profile. SaveOrDropChanges comes before the load, because loading
// replaces data the user may still want to keep.
void CDlgWelcomeDataEntry::OnLoadProfile()
{
    if (surveyData_ == nullptr || profiles_->currentIndex() < 0 || profiles_->currentText().isEmpty()) return;
    if (!SaveOrDropChanges()) return;
    surveyData_->LoadProfile(S(profiles_->currentText()));
    // The controls still show the former data. Without refilling them, the next StorePage would
    // write it over the loaded profile.
    LoadPage();
    VeskPrompt::Ask(this, "PROFILE_LOADED_OK", Text("PROFILE_LOADED_OK", "Profile was successfully loaded"));
    SetModified();
}

// Empties the controls only; the survey receives the blanks when StorePage runs. The equipment
// classes, the chosen profile, the result and the due date are left as they are.
void CDlgWelcomeDataEntry::OnClearAllData()
{
    for (QLineEdit* edit : {customer_, testSpecification_, generatedBy_, applianceId_, manufacturer_, model_, serial_,
                            certificate_})
        edit->clear();
    address_->clear();
    engineer_->setCurrentIndex(-1);
    // Setting the index to -1 changes nothing when it is -1 already, as after typing a name that
    // is not listed, so the text is cleared separately.
    engineer_->setEditText(QString());
    // StorePage takes this box's text, not its index, so an emptied text is stored as no type.
    instrumentType_->setEditText(QString());
    SetModified();
}
