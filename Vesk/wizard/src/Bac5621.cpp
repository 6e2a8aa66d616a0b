// The BAC5621 analysis page: switches the analysis on and lists the survey/control thermocouple pairs.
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

#include "CFListCtrl.h"
#include "DetailCommon.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskPrompt/Prompt.h"
#include "VeskWizard/TrendsPages.h"
#include "VeskWizard/WizardWidgets.h"

namespace VeskWizard {

using Def = ReportTessel::VeskReportDef;

namespace {

std::string Ui(const char* key, const char* english)
{
    std::string out;
    CUiLexicon::GetInstance()->Translate(out, "", key, english);
    return out;
}

}  // namespace

CBAC5621AnalysisDialog::CBAC5621AnalysisDialog(QWidget* parent) : CBaseDialog(Step::Bac5621Analysis, parent)
{
    setObjectName("IDD_BAC5621_ANALYSIS");
}

bool CBAC5621AnalysisDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    title_ = new QLabel(this);
    title_->setFont(PageTitleFont());
    enable = new QCheckBox(this);
    group_ = new QGroupBox(this);
    auto* groupLayout = new QGridLayout(group_);
    auto* testLabel = new QLabel(group_);
    auto* processLabel = new QLabel(group_);
    testTc = new QComboBox(group_);
    processTc = new QComboBox(group_);
    auto* add = new QPushButton(group_);
    auto* remove = new QPushButton(group_);
    grid = new CFListCtrl(group_);
    grid->setObjectName("IDC_LIST_BAC5621_PAIRS");
    groupLayout->addWidget(testLabel, 0, 0);
    testLabel->setBuddy(testTc);
    groupLayout->addWidget(testTc, 0, 1);
    groupLayout->addWidget(processLabel, 1, 0);
    processLabel->setBuddy(processTc);
    groupLayout->addWidget(processTc, 1, 1);
    groupLayout->addWidget(add, 0, 2);
    groupLayout->addWidget(remove, 1, 2);
    groupLayout->addWidget(grid, 2, 0, 1, 4);
    groupLayout->setColumnStretch(3, 1);
    groupLayout->setRowStretch(2, 1);

    QPushButton* toStart = IconButton(this, QStyle::SP_MediaSkipBackward, "IDC_BTN_TO_START");
    QPushButton* previous = IconButton(this, QStyle::SP_ArrowBack, "IDC_BTN_PREVIOUS_STEP");
    next = IconButton(this, QStyle::SP_ArrowForward, "IDC_BTN_NEXT_STEP");
    QPushButton* close = new QPushButton(this);
    QPushButton* help = IconButton(this, QStyle::SP_DialogHelpButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {toStart, previous, next, close, help}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 16);
    layout->addWidget(title_);
    layout->addWidget(enable);
    layout->addWidget(group_, 1);
    layout->addLayout(buttons);

    SetupTextGrid(grid);
    grid->InsertColumn(0, Ui("IDS_BAC5621_TEST_TC", "Test TC"), 150);
    grid->InsertColumn(1, Ui("IDS_BAC5621_PROCESS_TC", "Process TC"), 150);

    // The page's texts come from the shared lexicon: the key is the default there.
    struct Text {
        QWidget* control;
        const char* key;
        const char* english;
    };
    for (const Text& t : {Text{title_, "IDS_BAC5621_ANALYSIS_DIALOG", "BAC5621 Analysis"},
                          Text{enable, "IDS_ENABLE_BAC5621_ANALYSIS", "Enable BAC5621 analysis"},
                          Text{group_, "IDS_BAC5621_COMPARE", "Thermocouples to compare"},
                          Text{testLabel, "IDC_ST_BAC5621_TEST_TC", "T&est TC"},
                          Text{processLabel, "IDC_ST_BAC5621_PROCESS_TC", "&Process TC"},
                          Text{add, "IDC_BTN_ADD", "Add"},
                          Text{remove, "IDC_BTN_REMOVE", "Remove"},
                          Text{toStart, "IDC_BTN_TO_START", "To Start"},
                          Text{previous, "IDC_BTN_PREVIOUS_STEP", "Back"},
                          Text{next, "IDC_BTN_NEXT_STEP", "Next"},
                          Text{close, "IDC_BTN_CLOSE", "Close"},
                          Text{help, "IDC_BTN_HELP", "Help"}})
        captions_.Add(t.control, t.key, t.english);
    RetranslateTexts();

    connect(enable, &QCheckBox::clicked, this, [this] {
        EnableCompare();
        SetModified();
    });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(toStart, &QPushButton::clicked, this, [this] { Navigate(Steps::ToStart()); });
    connect(previous, &QPushButton::clicked, this, [this] { Navigate(Steps::Back(Step::Bac5621Analysis)); });
    connect(next, &QPushButton::clicked, this, [this] { Navigate(Steps::Next(Step::Bac5621Analysis)); });
    connect(close, &QPushButton::clicked, this, [this] { CloseProgram(this); });
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(this); });
    return true;
}

void CBAC5621AnalysisDialog::showEvent(QShowEvent* event)
{
    CBaseDialog::showEvent(event);
    const int w = TextGridWidth(grid);
    grid->SetColumnWidth(0, w / 2);
    grid->SetColumnWidth(1, w / 2);
}

void CBAC5621AnalysisDialog::RetranslateTexts()
{
    captions_.Apply();
    tcPrefix_ = Ui("TC_STR_ID", "TC");
    ctcPrefix_ = Ui("CTC_STR_ID", "CTC");
    grid->SetColumnHeading(0, Ui("IDS_BAC5621_TEST_TC", "Test TC"));
    grid->SetColumnHeading(1, Ui("IDS_BAC5621_PROCESS_TC", "Process TC"));
}

void CBAC5621AnalysisDialog::EnableCompare()
{
    group_->setEnabled(enable->isChecked());
}

void CBAC5621AnalysisDialog::OnAdd()
{
    if (testTc->currentIndex() < 0 || processTc->currentIndex() < 0) return;
    const FLHandle row =
        AppendRow(grid, {testTc->currentText().toStdString(), processTc->currentText().toStdString()}, -1);
    grid->SetItemData(row, 0, testTc->currentData().toInt());
    grid->SetItemData(row, 1, processTc->currentData().toInt());
    SetModified();
}

void CBAC5621AnalysisDialog::OnRemove()
{
    const FLHandle row = grid->GetFocusRow();
    if (row != fl::kNoRow) grid->DeleteRow(row);
    SetModified();
}

bool CBAC5621AnalysisDialog::CanLeave()
{
    if (!enable->isChecked() || grid->GetChildCount(fl::kRoot) > 0) return true;
    VeskPrompt::Ask(this, "MSG_NO_CMP_FOR_BAC5621",
                    QString::fromStdString(Ui("MSG_NO_CMP_FOR_BAC5621",
                                              "The BAC5621 analysis is enabled but no thermocouples are paired. Add at "
                                              "least one pair or switch the analysis off.")),
                    QMessageBox::Ok, QMessageBox::Warning);
    return false;
}

void CBAC5621AnalysisDialog::Navigate(Step toStep)
{
    if (CanLeave()) SwitchStep(this, Step::Bac5621Analysis, toStep, -1);
}

void CBAC5621AnalysisDialog::LoadPage()
{
    changeTracking = false;
    const Def& def = *surveyData_;
    testTc->clear();
    processTc->clear();
    const std::vector<Def::Thermocouple> tcs = SurveyThenControl(def.TcList);
    std::set<int> survey, control;
    for (const Def::Thermocouple& tc : tcs) {
        const bool normal = tc.Type == Def::Thermocouple::TYPE_NORMAL;
        QComboBox* list = normal ? testTc : processTc;
        list->addItem(QString::fromStdString(NumberedName(normal ? tcPrefix_ : ctcPrefix_, tc.SequenceNumber)),
                      tc.SequenceNumber);
        (normal ? survey : control).insert(tc.SequenceNumber);
    }
    testTc->setCurrentIndex(-1);
    processTc->setCurrentIndex(-1);
    enable->setChecked(def.BAC5621Analysis.Enabled != 0);
    grid->DeleteAllRows();
    for (const Def::BAC5621Compare& c : def.BAC5621Analysis.CompareList) {
        if (survey.count(c.TcSequenceNumber) == 0 || control.count(c.CTcSequenceNumber) == 0) continue;
        const FLHandle row = AppendRow(
            grid, {NumberedName(tcPrefix_, c.TcSequenceNumber), NumberedName(ctcPrefix_, c.CTcSequenceNumber)}, -1);
        grid->SetItemData(row, 0, c.TcSequenceNumber);
        grid->SetItemData(row, 1, c.CTcSequenceNumber);
    }
    EnableCompare();
    changeTracking = true;
}

void CBAC5621AnalysisDialog::StorePage()
{
    Def::BAC5621AnalysisRecord& analysis = surveyData_->BAC5621Analysis;
    analysis.CompareList.clear();
    analysis.Enabled = enable->isChecked() ? 1 : 0;
    for (FLHandle row : Rows(grid))
        analysis.CompareList.push_back(
            {static_cast<int>(grid->GetItemData(row, 0)), static_cast<int>(grid->GetItemData(row, 1))});
}

}  // namespace VeskWizard
