// The BAC5621 analysis page: switches the analysis on and lists the survey/control thermocouple pairs.
#include "VeskWizard/Bac5621.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <utility>

#include "CFListCtrl.h"
#include "DetailCommon.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskPrompt/Prompt.h"
#include "VeskWizard/WizardWidgets.h"

namespace VeskWizard {

using Def = ReportTessel::VeskReportDef;

namespace {

// The pair grid's columns by name, in their order; kPairColumns describes each. Each cell's item
// data is that thermocouple's sequence number.
enum PairColumn : int { kTestColumn, kProcessColumn };
// The two shares add up to 100, so the columns together fill whatever width they are given. The
// entries must stand in the order of PairColumn, because the enum's values are used as column
// indexes for the item data.
const std::vector<GridColumn> kPairColumns{
    {"IDS_BAC5621_TEST_TC", "Test TC", 50},
    {"IDS_BAC5621_PROCESS_TC", "Process TC", 50},
};

std::string Ui(const char* key, const char* english)
{
    std::string out;
    CUiLexicon::GetInstance()->Translate(out, "", key, english);
    return out;
}

}  // namespace

// Only the object name is set here. OnInitDialog creates the widgets and must have run before a
// method that uses them.
CBAC5621AnalysisDialog::CBAC5621AnalysisDialog(QWidget* parent) : CBaseDialog(Step::Bac5621Analysis, parent)
{
    setObjectName("IDD_BAC5621_ANALYSIS");
}

bool CBAC5621AnalysisDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    title_ = new QLabel(this);
    title_->setFont(PageTitleFont());
    enable_ = new QCheckBox(this);
    group_ = new QGroupBox(this);
    auto* groupLayout = new QGridLayout(group_);
    auto* testLabel = new QLabel(group_);
    auto* processLabel = new QLabel(group_);
    testTc_ = new QComboBox(group_);
    processTc_ = new QComboBox(group_);
    auto* add = new QPushButton(group_);
    auto* remove = new QPushButton(group_);
    grid_ = new CFListCtrl(group_);
    grid_->setObjectName("IDC_LIST_BAC5621_PAIRS");
    groupLayout->addWidget(testLabel, 0, 0);
    // The buddy makes the label's mnemonic work: Alt+E from "T&est TC" moves the focus to this
    // combo box.
    testLabel->setBuddy(testTc_);
    groupLayout->addWidget(testTc_, 0, 1);
    groupLayout->addWidget(processLabel, 1, 0);
    processLabel->setBuddy(processTc_);
    groupLayout->addWidget(processTc_, 1, 1);
    groupLayout->addWidget(add, 0, 2);
    groupLayout->addWidget(remove, 1, 2);
    // The grid spans all four columns. Column 3 holds nothing else and takes the spare width, so
    // the combo boxes and buttons above stay together at the left.
    groupLayout->addWidget(grid_, 2, 0, 1, 4);
    groupLayout->setColumnStretch(3, 1);
    groupLayout->setRowStretch(2, 1);

    // The row's step moves go through Navigate, so that CanLeave can hold the engineer on the
    // page.
    QHBoxLayout* buttons = PageButtons({.step = Step::Bac5621Analysis,
                                        .toStart = true,
                                        .back = true,
                                        .backKey = "IDC_BTN_PREVIOUS_STEP",
                                        .next = true,
                                        .order = {PageButton::Stretch, PageButton::ToStart, PageButton::Back,
                                                  PageButton::Next, PageButton::Close, PageButton::Help},
                                        .styleIcons = true,
                                        .move = [this](Step to) { Navigate(to); },
                                        .nextButton = &next_});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 16);
    layout->addWidget(title_);
    layout->addWidget(enable_);
    layout->addWidget(group_, 1);
    layout->addLayout(buttons);

    SetupTextGrid(grid_);
    // Sized to the grid when shown (showEvent).
    InsertGridColumns(this, grid_, kPairColumns, 300, false);
    // The names the thermocouple lists give are made with these.
    Caption(grid_, [this] {
        // LoadPage builds the names from these prefixes, so names already listed keep their old
        // prefix until the page is loaded again. Pairs are matched by sequence number, not by
        // name, and a changed prefix does not affect them.
        tcPrefix_ = Ui("TC_STR_ID", "TC");
        ctcPrefix_ = Ui("CTC_STR_ID", "CTC");
    });

    Caption(title_, "IDS_BAC5621_ANALYSIS_DIALOG", "BAC5621 Analysis");
    Caption(enable_, "IDS_ENABLE_BAC5621_ANALYSIS", "Enable BAC5621 analysis");
    Caption(group_, "IDS_BAC5621_COMPARE", "Thermocouples to compare");
    Caption(testLabel, "IDC_ST_BAC5621_TEST_TC", "T&est TC");
    Caption(processLabel, "IDC_ST_BAC5621_PROCESS_TC", "&Process TC");
    Caption(add, "IDC_BTN_ADD", "&Add");
    Caption(remove, "IDC_BTN_REMOVE", "&Remove");

    // Qt emits clicked for the user's action but not for setChecked, so loading a profile does not
    // mark the page as modified through this handler.
    connect(enable_, &QCheckBox::clicked, this, [this] {
        EnableCompare();
        SetModified();
    });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    return true;
}

void CBAC5621AnalysisDialog::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    SetGridColumnWidths(grid_, kPairColumns, TextGridWidth(grid_));
}

// Disabling the group box disables the combo boxes, buttons and grid inside it. The listed pairs
// stay in the grid and are still stored.
void CBAC5621AnalysisDialog::EnableCompare()
{
    group_->setEnabled(enable_->isChecked());
}

void CBAC5621AnalysisDialog::OnAdd()
{
    // LoadPage leaves both lists at index -1, so nothing is added until a thermocouple has been
    // chosen in each.
    if (testTc_->currentIndex() < 0 || processTc_->currentIndex() < 0) return;
    const int test = testTc_->currentData().toInt();
    const int process = processTc_->currentData().toInt();
    // A pair listed twice would be compared and printed twice: the one there is shown instead.
    for (FLHandle row : Rows(grid_))
        if (grid_->GetItemData(row, kTestColumn) == test && grid_->GetItemData(row, kProcessColumn) == process) {
            grid_->SetFocusCell(row, kTestColumn, 1);
            return;
        }
    const FLHandle row =
        AppendRow(grid_, {testTc_->currentText().toStdString(), processTc_->currentText().toStdString()}, -1);
    // The cells' text is for display only. The duplicate check above and StorePage read these
    // numbers, so a row without them would be stored as a wrong pair.
    grid_->SetItemData(row, kTestColumn, test);
    grid_->SetItemData(row, kProcessColumn, process);
    SetModified();
}

void CBAC5621AnalysisDialog::OnRemove()
{
    // The page counts as modified only when the grid reports that a row was deleted.
    if (grid_->DeleteFocusRow()) SetModified();
}

// Only an enabled analysis with an empty grid holds the engineer here; switched off, the page may
// be left with or without pairs. Navigate asks this, StorePage does not.
bool CBAC5621AnalysisDialog::CanLeave()
{
    if (!enable_->isChecked() || grid_->GetChildCount(fl::kRoot) > 0) return true;
    VeskPrompt::Ask(this, "MSG_NO_CMP_FOR_BAC5621",
                    QString::fromStdString(Ui("MSG_NO_CMP_FOR_BAC5621",
                                              "The BAC5621 analysis is enabled but no thermocouples are paired. On "
                                              "the BAC5621 Analysis page, add at least one pair of a test TC and a "
                                              "process TC, or switch the analysis off.")),
                    QMessageBox::Ok, QMessageBox::Warning);
    return false;
}

void CBAC5621AnalysisDialog::Navigate(Step toStep)
{
    if (CanLeave()) SwitchStep(this, Step::Bac5621Analysis, toStep, -1);
}

// Fills the combo boxes first, collecting the sequence numbers that exist, and then lists the
// profile's pairs checked against them. Needs surveyData_ to be set.
void CBAC5621AnalysisDialog::LoadPage()
{
    // Filling the page is not an edit. Tracking comes back on in the last line, so a return added
    // in between would have to restore it.
    changeTracking = false;
    const Def& def = *surveyData_;
    testTc_->clear();
    processTc_->clear();
    const std::vector<Def::Thermocouple> tcs = SurveyThenControl(def.TcList);
    std::set<int> survey, control;
    for (const Def::Thermocouple& tc : tcs) {
        // Any type other than TYPE_NORMAL goes to the process list.
        const bool normal = tc.Type == Def::Thermocouple::TYPE_NORMAL;
        QComboBox* list = normal ? testTc_ : processTc_;
        list->addItem(QString::fromStdString(NumberedName(normal ? tcPrefix_ : ctcPrefix_, tc.SequenceNumber)),
                      tc.SequenceNumber);
        (normal ? survey : control).insert(tc.SequenceNumber);
    }
    // Qt selects the first item added to an empty combo box; this clears that choice, so Add needs
    // a deliberate one.
    testTc_->setCurrentIndex(-1);
    processTc_->setCurrentIndex(-1);
    enable_->setChecked(def.BAC5621Analysis.Enabled != 0);
    grid_->DeleteAllRows();
    // A pair the profile holds twice (stored before adding was checked, or edited elsewhere) is
    // listed once, so the next store keeps it once and the report compares it once.
    std::set<std::pair<int, int>> listed;
    for (const Def::BAC5621Compare& c : def.BAC5621Analysis.CompareList) {
        // With survey thermocouples 1 and 2 only, a stored pair (3, 1) is skipped. StorePage
        // rebuilds the list from the grid, so the next store drops that pair from the profile too.
        if (survey.count(c.TcSequenceNumber) == 0 || control.count(c.CTcSequenceNumber) == 0) continue;
        if (!listed.emplace(c.TcSequenceNumber, c.CTcSequenceNumber).second) continue;
        const FLHandle row = AppendRow(
            grid_, {NumberedName(tcPrefix_, c.TcSequenceNumber), NumberedName(ctcPrefix_, c.CTcSequenceNumber)}, -1);
        grid_->SetItemData(row, kTestColumn, c.TcSequenceNumber);
        grid_->SetItemData(row, kProcessColumn, c.CTcSequenceNumber);
    }
    // setChecked above did not run the clicked handler, so the group's state is set here.
    EnableCompare();
    changeTracking = true;
}

void CBAC5621AnalysisDialog::StorePage()
{
    Def::BAC5621AnalysisRecord& analysis = surveyData_->BAC5621Analysis;
    // The list is rebuilt from the grid's rows, in their order, even when the analysis is off;
    // switching it on again later finds the same pairs.
    analysis.CompareList.clear();
    analysis.Enabled = enable_->isChecked() ? 1 : 0;
    for (FLHandle row : Rows(grid_))
        analysis.CompareList.push_back(
            {static_cast<int>(grid_->GetItemData(row, kTestColumn)), static_cast<int>(grid_->GetItemData(row, kProcessColumn))});
}

}  // namespace VeskWizard
