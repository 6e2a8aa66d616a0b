// The printing page and the report run behind it.
#include "VeskWizard/PrintingPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "Docwright/Docwright.h"
#include "Generator/CupsPrinter.h"
#include "Generator/Output.h"
#include "Generator/VeskException.h"
#include "Tessel/ReportDocument.h"
#include "Vaultry/Vaultry.h"
#include "VeskCore/CommandServer.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UploadFailureText.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/IndexWait.h"
#include "VeskWizard/PrintingNotices.h"
#include "VeskWizard/PrintingRules.h"
#include "VeskWizard/WizardWidgets.h"
#include "platform/cancel.h"
#include "platform/systemtime.h"

using ReportTessel::VeskReportDef;
namespace content = ReportTessel::content;
namespace target = ReportTessel::target;
using VeskShell::UiText;

namespace {

struct ContentItem {
    const char* key;
    const char* english;
    int bit;
};
constexpr ContentItem kContent[] = {
    {"IDC_CHECK_SUMMARY", "Summary", content::kHeaderPages},
    {"IDC_CHECK_DATA", "Data", content::kSummary},
    {"IDC_CHECK_CHARTS", "Charts", content::kSetpointCharts},
    {"IDC_CHECK_SUMMARY_TREND", "Summary trend", content::kSummaryChart},
    {"IDC_CHECK_ENERGY_PROFILES", "Energy profiles", content::kEnergyTrend},
    {"IDC_CHECK_THERMAL_IMAGES", "Thermal images", content::kThermalImages},
    {"IDC_RAMP_UP_CALCULATION_CHECK", "Ramp-up calculation", content::kRampUpTimes},
    {"IDC_LAG_TIME_CALCULATION_CHECK", "Lag-time calculation", content::kLagTimes},
};

// The CUPS destinations of this machine, the default one first.
QStringList PrinterNames()
{
    QStringList names;
    for (const std::string& name : Generator::PrinterNames()) names.append(QString::fromStdString(name));
    return names;
}

QMessageBox::Icon IconOf(VeskWizard::NoticeIcon icon)
{
    switch (icon) {
    case VeskWizard::NoticeIcon::Information: return QMessageBox::Information;
    case VeskWizard::NoticeIcon::Critical: return QMessageBox::Critical;
    case VeskWizard::NoticeIcon::Warning: break;
    }
    return QMessageBox::Warning;
}

}  // namespace

CDlgPrinting::CDlgPrinting(QWidget* parent) : CWizardPage(kStepId, parent)
{
    setObjectName("IDD_PRINTING");
    auto* title = new QLabel(this);
    title->setFont(PageTitleFont());
    Caption(title, "IDS_PRINTING_DIALOG", "Printing");

    auto* printerGroup = new QGroupBox(this);
    Caption(printerGroup, "IDC_GROUP_SELECT_PRINTER", "Printer");
    printer_ = new QLineEdit(printerGroup);
    printer_->setObjectName("IDC_EDIT_PRINTER");
    printer_->setReadOnly(true);
    printerButton_ = new QPushButton("...", printerGroup);
    printerButton_->setObjectName("IDC_BTN_SELECT_PRINTER");
    printerButton_->setFixedWidth(32);
    Tip(printerButton_, "IDS_TIP_SELECT_PRINTER", "Choose the printer");
    auto* printerLayout = new QHBoxLayout(printerGroup);
    printerLayout->addWidget(printer_, 1);
    printerLayout->addWidget(printerButton_);

    auto* setupGroup = new QGroupBox(this);
    Caption(setupGroup, "IDC_GROUP_PRINTING_SETUP", "Printing setup");
    auto* pageSizeLabel = new QLabel(setupGroup);
    Caption(pageSizeLabel, "IDC_ST_PAGE_SIZE", "&Page size:");
    pageSize_ = new QComboBox(setupGroup);
    pageSize_->setObjectName("IDC_COMBO_PAGE_SIZE");
    auto* copiesLabel = new QLabel(setupGroup);
    Caption(copiesLabel, "IDC_ST_COPLES", "C&opies:");
    copies_ = new QSpinBox(setupGroup);
    copies_->setObjectName("IDC_EDIT_COPIES");
    copies_->setRange(1, VeskWizard::kMaxCopies);  // a typed value outside is refused by the box itself
    auto* setupLayout = new QGridLayout(setupGroup);
    setupLayout->addWidget(pageSizeLabel, 0, 0);
    pageSizeLabel->setBuddy(pageSize_);
    setupLayout->addWidget(pageSize_, 0, 1);
    setupLayout->addWidget(copiesLabel, 1, 0);
    copiesLabel->setBuddy(copies_);
    setupLayout->addWidget(copies_, 1, 1);

    auto* targetGroup = new QGroupBox(this);
    Caption(targetGroup, "IDC_GROUP_OUTPUT_TARGET", "Output");
    printerCheck_ = new QCheckBox(targetGroup);
    Caption(printerCheck_, "IDC_CHECK_PRINTER", "Printer");
    pdfCheck_ = new QCheckBox(targetGroup);
    Caption(pdfCheck_, "IDC_CHECK_PDF", "PDF");
    auto* folderLabel = new QLabel(targetGroup);
    Caption(folderLabel, "IDC_ST_SELECT_FOLDER", "PDF &folder");
    pdfFolder_ = new QLineEdit(targetGroup);
    pdfFolder_->setObjectName("IDC_EDIT_PDF_FOLDER");
    folderButton_ = new QPushButton("...", targetGroup);
    folderButton_->setObjectName("IDC_BTN_SELECT_FOLDER");
    folderButton_->setFixedWidth(32);
    Tip(folderButton_, "IDS_TIP_SELECT_PDF_FOLDER", "Choose the folder the PDF reports are written to");
    openPdf_ = new QCheckBox(targetGroup);
    Caption(openPdf_, "IDC_CHECK_OPEN_PDF_AFTER", "Open the PDF after printing");
    auto* targetLayout = new QGridLayout(targetGroup);
    // The two outputs share a row, so that the page's tallest column leaves room for the rest.
    targetLayout->addWidget(printerCheck_, 0, 0);
    targetLayout->addWidget(pdfCheck_, 0, 1);
    targetLayout->addWidget(folderLabel, 1, 0);
    folderLabel->setBuddy(pdfFolder_);
    targetLayout->addWidget(pdfFolder_, 1, 1);
    targetLayout->addWidget(folderButton_, 1, 2);
    targetLayout->addWidget(openPdf_, 2, 0, 1, 3);
    targetLayout->setColumnStretch(1, 1);

    auto* itemsGroup = new QGroupBox(this);
    Caption(itemsGroup, "IDC_GROUP_ITEMS_TO_PRINT", "Items to print");
    auto* itemsLayout = new QGridLayout(itemsGroup);
    auto* advancedGroup = new QGroupBox(this);
    Caption(advancedGroup, "IDC_ADVANCED_CALCULATIONS_STATIC", "Advanced calculations");
    auto* advancedLayout = new QVBoxLayout(advancedGroup);
    for (int i = 0; i < 8; ++i) {
        QWidget* group = i < 6 ? itemsGroup : advancedGroup;
        auto* box = new QCheckBox(group);
        Caption(box, kContent[i].key, kContent[i].english);
        content_[i] = {box, kContent[i].bit};
        if (i < 6) itemsLayout->addWidget(box, i % 3, i / 3);
        else advancedLayout->addWidget(box);
    }

    auto* previewGroup = new QGroupBox(this);
    Caption(previewGroup, "IDC_GROUP_PREVIEW", "Preview and result");
    auto* preview = new QPushButton(previewGroup);
    Caption(preview, "IDC_BTN_PRINT_PREVIEW", "Print pre&view");
    result_ = new QComboBox(previewGroup);
    result_->setObjectName("IDC_COMBO_SURVEY_RESULT");
    Tip(result_, "IDS_TIP_SURVEY_RESULT",
        "Result the report states: AUTO takes the one the survey's data gives; Check result shows it");
    auto* check = new QPushButton(previewGroup);
    Caption(check, "IDC_BUTTON_CHECK_RESULT", "Chec&k result");
    auto* previewLayout = new QHBoxLayout(previewGroup);
    previewLayout->addWidget(preview);
    previewLayout->addStretch();
    previewLayout->addWidget(result_);
    previewLayout->addWidget(check);

    auto* dataGroup = new QGroupBox(this);
    Caption(dataGroup, "IDC_ST_GROUP_DATA", "Data tables");
    auto* everyLabel = new QLabel(dataGroup);
    Caption(everyLabel, "IDC_ST_PRINT_SAMPLES_FOR_EVERY", "Print a sample &every");
    sampleStep_ = new QSpinBox(dataGroup);
    sampleStep_->setObjectName("IDC_EDIT_SAMPLE_STEP");
    auto* minutes = new QLabel(dataGroup);
    Caption(minutes, "IDC_ST_MIN", "min");
    auto* channels = new QPushButton(dataGroup);
    Caption(channels, "IDC_BTN_SELECT_CHANNELS_TO_PILOT", "&Select channels to plot");
    auto* dataLayout = new QHBoxLayout(dataGroup);
    dataLayout->addWidget(everyLabel);
    everyLabel->setBuddy(sampleStep_);
    dataLayout->addWidget(sampleStep_);
    dataLayout->addWidget(minutes);
    dataLayout->addStretch();
    dataLayout->addWidget(channels);

    auto* print = new CImageButton(this);
    Caption(print, "IDC_BTN_PRINT", "P&rint");
    auto* upload = new QPushButton(this);
    Caption(upload, "IDC_BTN_UPLOAD_QUVO_FILES", "&Upload");
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(upload);
    actions->addWidget(print);

    QHBoxLayout* buttons = PageButtons({.step = kStepId, .toStart = true, .back = true});

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(printerGroup);
    left->addWidget(setupGroup);
    left->addWidget(targetGroup);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(itemsGroup);
    right->addWidget(advancedGroup);
    // Beside the output rather than below it: on a 1024 x 600 screen the page then fits without
    // scrolling, and Preview and Check result are in sight with Print.
    right->addWidget(previewGroup);
    right->addStretch();
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(columns);
    layout->addWidget(dataGroup);
    layout->addStretch();
    // Print and Upload stay beside the page buttons, in sight in a window of any size.
    auto* footer = new QVBoxLayout;
    footer->addLayout(actions);
    footer->addLayout(buttons);
    layout->addLayout(footer);

    connect(print, &QPushButton::clicked, this, &CDlgPrinting::OnPrint);
    connect(preview, &QPushButton::clicked, this, &CDlgPrinting::OnPreview);
    connect(check, &QPushButton::clicked, this, &CDlgPrinting::OnCheckResult);
    connect(upload, &QPushButton::clicked, this, &CDlgPrinting::OnUpload);
    connect(printerButton_, &QPushButton::clicked, this, &CDlgPrinting::OnSelectPrinter);
    connect(folderButton_, &QPushButton::clicked, this, &CDlgPrinting::OnSelectPdfFolder);
    connect(channels, &QPushButton::clicked, this, [this] { VeskWizard::SwitchStep(this, kStepId, Step::TrendsSetup); });
    auto checked = [this] {
        UpdateOutputControls();
        SetModified();
    };
    for (QCheckBox* box : {printerCheck_, pdfCheck_, openPdf_}) connect(box, &QCheckBox::clicked, this, checked);
    for (const ContentBox& item : content_) connect(item.box, &QCheckBox::clicked, this, checked);
    connect(printer_, &QLineEdit::textChanged, this, [this] {
        UpdateOutputControls();
        SetModified();
    });
    connect(pdfFolder_, &QLineEdit::textChanged, this, [this] { SetModified(); });
    connect(pageSize_, &QComboBox::currentIndexChanged, this, [this] { SetModified(); });
    // The profile keeps the sample step too.
    connect(sampleStep_, &QSpinBox::valueChanged, this, [this] { SetModified(); });
}

bool CDlgPrinting::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    copies_->setValue(1);
    maxSampleStep_ = VeskWizard::MaxSampleStep(GetConfigParamValue("Vesk", "MaxPrintEvery"));
    sampleStep_->setRange(1, maxSampleStep_);
    if (surveyData_ != nullptr) sampleStep_->setValue(surveyData_->SampleStep);
    pageSize_->clear();
    for (const VeskWizard::PageFormat& format : VeskWizard::kPageFormats)
        VeskWizard::AddSorted(pageSize_, QString::fromLatin1(format.display), format.id);
    pageSize_->setCurrentIndex(1);
    FillResultList(VeskReportDef::RESULT_AUTO);
    // Sorted by their texts, the results change places with the language; the chosen one stays.
    Caption(result_, [this] { FillResultList(result_->currentData().isValid() ? result_->currentData().toInt() : -1); });
    UpdateOutputControls();
    return true;
}

void CDlgPrinting::FillResultList(int selectValue)
{
    result_->clear();
    for (const VeskWizard::ResultChoice& item : VeskWizard::kResultChoices)
        VeskWizard::AddSorted(result_, UiText(item.key, item.english), item.value);
    SelectResult(selectValue);
}

void CDlgPrinting::SelectResult(int value) { result_->setCurrentIndex(result_->findData(value)); }

void CDlgPrinting::UpdateOutputControls()
{
    printerCheck_->setEnabled(!printer_->text().isEmpty());
    pdfFolder_->setEnabled(pdfCheck_->isChecked());
    folderButton_->setEnabled(pdfCheck_->isChecked());
}

void CDlgPrinting::LoadPage()
{
    if (surveyData_ == nullptr) return;
    changeTracking = false;
    const VeskWizard::PrintingSettings settings = VeskWizard::PrintingSettingsOf(*surveyData_);
    printer_->setText(QString::fromStdString(settings.printer));
    pageSize_->setCurrentIndex(pageSize_->findData(settings.pageFormat));
    copies_->setValue(settings.copies);
    pdfFolder_->setText(QString::fromStdString(settings.pdfFolder));
    pdfCheck_->setChecked(settings.pdf);
    printerCheck_->setChecked(settings.toPrinter);
    openPdf_->setChecked(settings.openPdf);
    for (const ContentBox& item : content_) item.box->setChecked((settings.content & item.bit) != 0);
    SelectResult(settings.result);
    sampleStep_->setValue(settings.sampleStep);
    UpdateOutputControls();
    changeTracking = true;
}

void CDlgPrinting::StorePage()
{
    if (surveyData_ == nullptr) return;
    VeskWizard::PrintingSettings settings;
    settings.printer = printer_->text().toStdString();
    settings.pageFormat = pageSize_->currentIndex() < 0 ? -1 : pageSize_->currentData().toInt();
    settings.copies = copies_->value();
    settings.pdfFolder = pdfFolder_->text().toStdString();
    settings.pdf = pdfCheck_->isChecked();
    settings.toPrinter = printerCheck_->isChecked();
    settings.openPdf = openPdf_->isChecked();
    settings.content = 0;
    for (const ContentBox& item : content_)
        if (item.box->isChecked()) settings.content |= item.bit;
    settings.result = result_->currentIndex() < 0 ? -1 : result_->currentData().toInt();
    settings.sampleStep = sampleStep_->value();
    settings.sampleStepTaken = sampleStep_->hasAcceptableInput();
    VeskWizard::StorePrintingSettings(*surveyData_, settings);
}

bool CDlgPrinting::Show(const VeskWizard::Notice& notice)
{
    const QMessageBox::StandardButtons buttons = notice.question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    return VeskPrompt::Ask(this, notice.id.c_str(), QString::fromStdString(VeskWizard::Render(notice.text)), buttons,
                           IconOf(notice.icon)) == QMessageBox::Yes;
}

bool CDlgPrinting::CheckBeforeRun(VeskWizard::PrintRun run)
{
    if (surveyData_ == nullptr) return false;
    const VeskWizard::PrintCheckInput input{*surveyData_, run, sampleStep_->hasAcceptableInput(), maxSampleStep_,
                                            pdfFolder_->text().toStdString(),
                                            GetConfigParamValue("Vesk", "MaxSurveyDuration"),
                                            surveyData_->SourceClock.get()};
    // Each notice but a question answered Yes stops the run.
    for (const VeskWizard::Notice& notice : VeskWizard::NoticesBeforeRun(input))
        if (!Show(notice) || !notice.question) return false;
    return true;
}

void CDlgPrinting::OnPrint() { RunReport(false); }

void CDlgPrinting::OnPreview() { RunReport(true); }

void CDlgPrinting::RunReport(bool preview)
{
    StorePage();
    if (!CheckBeforeRun(preview ? VeskWizard::kRunPreview : VeskWizard::kRunPrint)) return;
    CSurveyData& def = *surveyData_;
    const VeskWizard::RunPreparation prepared = VeskWizard::PrepareReportRun(def, preview);

    const QString createStep = UiText("IDS_STEP_CREATE_REPORT", "Reading the data and evaluating the survey...");
    const QString generateStep = UiText("IDS_STEP_GENERATE_REPORT", "Writing the report...");
    const std::string defaultFolder = VeskWizard::DefaultReportFolder();
    // A wrong period or a week of one-second readings is stopped with Cancel rather than sat out.
    // The run owns what it reads and writes, a copy of the definition and its outcome: stopped
    // while it waits in a read that never ends (a share that stopped answering), it is left to
    // end on its own with the page free again, and what it brings back then is dropped.
    struct OwnedRun {
        ReportTessel::VeskReportDef Definition;
        VeskWizard::RunOutcome Outcome;
    };
    const auto run = std::make_shared<OwnedRun>(OwnedRun{def, {}});
    const bool ran = VeskShell::RunOwnedWithProgress(this, UiText("IDS_REPORT_RUN", "Survey report"),
                                                     [run, preview, createStep, generateStep, defaultFolder](
                                                         VeskShell::ProgressReporter& progress) {
        const VeskWizard::IndexWaitsTold told(progress);
        VeskWizard::RunOutcome& outcome = run->Outcome;
        progress.Report(createStep, -1);
        const platform::CancelCheck cancel = [&progress] { return progress.Cancelled(); };
        try {
            Docwright::Creation created = Docwright::CreateReport(&run->Definition, cancel);
            outcome.createRc = created.Code;
            outcome.createError = std::move(created.Error);
            outcome.createFailure = created.Failure;
            outcome.fallbacks = std::move(created.WindowFallbacks);
            outcome.rampBreaks = std::move(created.RampBreaks);
            outcome.verdict = created.Verdict;
            outcome.clock = created.Clock;
            ReportTessel::ReportDocument* document = created.Document.get();
            if (outcome.createRc == Docwright::CALC_OK && document != nullptr) {
                ReportTessel::OutputDef output;
                if (preview) {
                    document->GetOutputDef(&output);
                    const std::size_t slash = output.PdfPath.rfind('/');
                    const std::string folder = slash == std::string::npos ? defaultFolder : output.PdfPath.substr(0, slash + 1);
                    const std::string previewFile = folder + "preview.pdf";
                    std::remove(previewFile.c_str());
                    document->SetOutputFileName(previewFile);
                }
                progress.Report(generateStep, -1);
                Generator::Generation generated = Generator::Generate(document, cancel);
                outcome.generateRc = generated.Code;
                outcome.pdfFailure = std::move(generated.Pdf);
                outcome.printFailure = std::move(generated.Print);
                outcome.unreadPictures = std::move(generated.UnreadPictures);
                document->GetOutputDef(&output);
                outcome.pdfPath = output.PdfPath;
            }
        } catch (const VeskError::VeskException& e) {
            outcome.generatorException = true;
            outcome.exceptionText = e.what();
        } catch (...) {
            outcome.otherException = true;
        }
    });
    // The creator writes its verdict and the file name into the definition, as it would have here.
    if (ran) static_cast<ReportTessel::VeskReportDef&>(def) = run->Definition;
    const int verdictOfRun = VeskWizard::EndReportRun(def, preview, prepared);
    // Stopped, or left to end on its own: nothing of it is kept, and there is nothing to warn about.
    if (!ran) return;
    for (const VeskWizard::RunStep& step : VeskWizard::AfterReportRun(def, run->Outcome, preview, prepared, verdictOfRun)) {
        if (step.kind == VeskWizard::RunStep::OpenPdf) OpenPdf(QString::fromStdString(step.pdf));
        else Show(step.notice);
    }
}

void CDlgPrinting::OpenPdf(const QString& pdf)
{
    VeskPrompt::Prompt().OpenDocument(pdf, this, [this, pdf](const VeskPrompt::OpenOutcome& outcome) {
        // The file is there all the same: the user is told where, and why no viewer showed it.
        const QString why =
            outcome.kind == VeskPrompt::OpenOutcome::NO_VIEWER
                ? UiText("MSG_NO_PDF_OPENER", "xdg-open, the desktop's opener of documents, is not installed (Debian package xdg-utils).")
                : UiText("MSG_PDF_OPENER_FAILED", "No application opened it (xdg-open ended with code %1).").arg(outcome.exitCode);
        VeskPrompt::Ask(this, "MSG_PDF_NOT_OPENED",
                        UiText("MSG_PDF_NOT_OPENED", "The PDF file could not be opened: %1").arg(why) + "\n" +
                            UiText("REPORT_PDF_WRITTEN_TO", "The PDF file is %1").arg(pdf),
                        QMessageBox::Ok, QMessageBox::Warning);
    });
}

void CDlgPrinting::OnCheckResult()
{
    StorePage();
    if (!CheckBeforeRun(VeskWizard::kRunCheckResult)) return;
    CSurveyData& def = *surveyData_;
    VeskWizard::OrderThermocouples(def);
    // The check owns what it reads and writes, as a report run does (RunReport).
    struct OwnedCheck {
        ReportTessel::VeskReportDef Definition;
        int Result = VeskReportDef::RESULT_FAIL;
        int Prepared = -1;
        Docwright::CalcFailure Failure{};
        std::string StopsShort{};  // where the recorded history stops short, as the computation names it
        std::vector<Docwright::WindowFallback> Fallbacks{};
        Docwright::VerdictReason Verdict{};
        Docwright::SurveyClock Clock = Docwright::SurveyClock::PcZone();  // the times above are told by it
    };
    const auto check = std::make_shared<OwnedCheck>(OwnedCheck{def});
    const QString step = UiText("IDS_STEP_CHECK_RESULT", "Evaluating the survey...");
    const bool ran = VeskShell::RunOwnedWithProgress(this, UiText("IDS_REPORT_RUN", "Survey report"),
                                                     [check, step](VeskShell::ProgressReporter& progress) {
        const VeskWizard::IndexWaitsTold told(progress);
        int& result = check->Result;
        int& prepared = check->Prepared;
        Docwright::CalcFailure& failure = check->Failure;
        std::string& stopsShort = check->StopsShort;
        std::vector<Docwright::WindowFallback>& fallbacks = check->Fallbacks;
        Docwright::VerdictReason& verdict = check->Verdict;
        progress.Report(step, -1);
        const platform::CancelCheck cancel = [&progress] { return progress.Cancelled(); };
        try {
            // The data must be read before a verdict means anything: a survey whose data could
            // not be read has no result, which is not the same as a failed one.
            Docwright::DataCheck read = Docwright::CheckReportData(&check->Definition, cancel);
            prepared = read.Code;
            failure = read.Failure;
            check->Clock = read.Clock;
            // The computation's own words where they say what to do: the history stopping short,
            // a time in the hour the clocks repeat.
            if (prepared == Docwright::CALC_HISTORY_STOPS_SHORT ||
                failure.What == Docwright::CalcFailure::REPEATED_CLOCK)
                stopsShort = std::move(read.Error);
            fallbacks = std::move(read.WindowFallbacks);
            // A stop in the verdict's own read would leave the fail it starts from.
            if (prepared == Docwright::CALC_OK) {
                const Docwright::ResultCheck checked = Docwright::CheckResult(&check->Definition, cancel);
                result = checked.Result;
                if (checked.Code == Docwright::CALC_CANCELLED)
                    prepared = Docwright::CALC_CANCELLED;
                else
                    verdict = checked.Verdict;
            }
        } catch (...) {
            prepared = -1;
        }
    });
    // Left to end on its own after a Cancel: the result shown stays, and nothing went wrong.
    if (!ran) return;
    static_cast<ReportTessel::VeskReportDef&>(def) = check->Definition;
    for (const VeskWizard::Notice& notice : VeskWizard::AfterResultCheck(
             def, {check->Prepared, check->Result, check->Failure, check->StopsShort, check->Fallbacks, check->Verdict,
              check->Clock}))
        Show(notice);
}

void CDlgPrinting::OnUpload()
{
    if (surveyData_ == nullptr) return;
    CSurveyData& def = *surveyData_;
    if (const std::vector<VeskWizard::Notice> refused = VeskWizard::NoticesBeforeUpload(def, uploaded_);
        !refused.empty()) {
        Show(refused.front());
        return;
    }
    const VeskWizard::CentralLogin login{def.HostAddress, def.User, def.Pwd, def.DbName};
    // Advice that sends the engineer to the list of reports to update only for a report that is in it.
    const auto failureText = [&](const VeskRdbm::UploadFailure& why) {
        return VeskWizard::ReportListed(def.ReportNumber) ? UploadFailureText(why) : UnlistedUploadFailureText(why);
    };
    // The printed PDF first: a report that cannot go up was refused only after the engineer had
    // answered whether to record it and picked history files for it.
    if (VeskRdbm::UploadFailure why; !VeskWizard::PrintedPdfFits(def, login, why)) {
        Show(VeskWizard::UploadAnswer("UPLOAD_FAILED", failureText(why)));
        return;
    }
    // The central database is asked first: with none set up (the settings still the shipped ones)
    // the engineer was asked for history files with no word why, only to be told afterwards that
    // nothing could be sent. Off the GUI thread, as the upload: a server may take long to answer.
    bool reached = false;
    std::chrono::steady_clock::duration waited{};
    VeskShell::RunWithProgress(this, UiText("IDS_UPLOADING_REPORT", "Uploading the report to the central database..."),
                               false, [&](VeskShell::ProgressReporter&) {
                                   const auto asked = std::chrono::steady_clock::now();
                                   reached = VeskWizard::CentralReachable(login);
                                   waited = std::chrono::steady_clock::now() - asked;
                               });
    // One that is set up and does not answer (a customer's site without network) still takes the
    // report: recorded here, it is sent later from the central-database page.
    if (!reached && !VeskWizard::CentralSetUp(login)) {
        Show(VeskWizard::CentralNotReached(def.HostAddress, def.DbName));
        return;
    }
    if (!reached && !Show(VeskWizard::CentralNotAnswering(def.HostAddress, def.DbName))) return;
    VeskPrompt::FileRequest request;
    request.caption = UiText("IDS_UPLOAD_PICK_HISTORY_FILES",
                             "Upload: the recorder history files (*.quvo) to send with the report (Cancel sends none)");
    request.filter = QStringLiteral("QUVO (*.quvo)");
    // Where the survey's history files are: the program's working folder holds none of them.
    request.folder = QString::fromStdString(VeskWizard::HistoryFolder(def));
    QStringList picked;
    std::vector<std::string> history;
    if (VeskPrompt::Prompt().OpenFiles(this, request, picked))
        for (const QString& path : picked) history.push_back(path.toStdString());
    // Packing the history files and waiting on the central database can take long: off the GUI
    // thread, which leaves the survey data alone while the modal progress dialog is up.
    std::string answer;
    VeskRdbm::UploadFailure why;
    const VeskWizard::UploadedReport sending{def.ReportNumber, def.GenerationTime};
    VeskShell::RunWithProgress(this, UiText("IDS_UPLOADING_REPORT", "Uploading the report to the central database..."),
                               false, [&](VeskShell::ProgressReporter&) {
                                   answer = reached ? VeskWizard::UploadReport(def, login, history, &why, waited)
                                                    : VeskWizard::RecordReportForLater(def, history, &why);
                               });
    if (answer == "UPLOAD_COMPLETE" || answer == "UPLOAD_COMPLETE_RECORD_KEPT") uploaded_ = sending;
    if (answer == "UPLOAD_RECORDED_FOR_LATER")
        Show(VeskWizard::RecordedForLater(def.ReportNumber));
    else if (answer == "UPLOAD_FAILED" && VeskWizard::ReportListed(def.ReportNumber))
        Show(VeskWizard::UploadAnswer(answer, failureText(why), def.ReportNumber));
    else
        Show(VeskWizard::UploadAnswer(answer, answer == "UPLOAD_FAILED" ? failureText(why) : std::string()));
}

void CDlgPrinting::OnSelectPrinter()
{
    const QStringList printers = PrinterNames();
    if (printers.isEmpty()) {
        // An empty list would leave the button doing nothing, with no word why.
        VeskPrompt::Ask(this, "MSG_NO_PRINTERS",
                        UiText("MSG_NO_PRINTERS",
                               "The print service (CUPS) lists no printers: it is not running, or no printer is set "
                               "up. Set up a printer in the system's printer settings or start the print service, "
                               "then choose it here. The report can still be written as a PDF file."),
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    QString chosen = printer_->text();
    if (VeskPrompt::Prompt().Printer(this, UiText("IDS_SELECT_PRINTER", "Select printer"), printers, chosen) &&
        chosen.compare(printer_->text(), Qt::CaseInsensitive) != 0) {
        SetModified();
        printer_->setText(chosen);
    }
    UpdateOutputControls();
}

void CDlgPrinting::OnSelectPdfFolder()
{
    QString folder;
    if (!VeskPrompt::Prompt().Folder(this, UiText("IDS_SELECT_PDF_FOLDER", "Select the PDF folder"), pdfFolder_->text(), folder))
        return;
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    if (folder.compare(pdfFolder_->text(), Qt::CaseInsensitive) != 0) {
        SetModified();
        pdfFolder_->setText(folder);
    }
}
