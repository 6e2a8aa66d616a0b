// The reports tab: lists, saves and loads retained report files of whole surveys.
#include "VeskShell/ReportsDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Localization/Localization.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/ProfileConversion.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"
#include "platform/paths.h"
#include "platform/temporary_files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtension = ".veskrep";

QString Key(const char* key) { return VeskShell::UiText(key, key); }

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether a retained report named `name` is there: its own file, whatever the folder's listing
// gave (a folder that cannot be listed lists nothing), or one whose name equals `name` without
// regard to case (file names on this system are case-sensitive; the reports folder was not). A
// path that cannot be looked at (the folder is a file) cannot be written either: the save says so.
bool NameTaken(const CReportsDialog::ReportListing& listing, const std::string& folder, const std::string& name)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(platform::JoinPath(folder, name + kExtension), ec);
    if (!ec && status.type() != fs::file_type::not_found) return true;
    std::vector<std::pair<std::string, std::string>> existing;
    if (!listing(folder, existing)) return false;
    const std::string wanted = Lower(name);
    return std::any_of(existing.begin(), existing.end(), [&](const auto& entry) { return Lower(entry.first) == wanted; });
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Whether "<name>.veskrep" is short enough to be a file's name in the folder (which need not
// exist yet), by the rule the report files' names are cut to: never over 255 bytes, though Linux
// says 1530 for a vfat or exFAT disk, which takes 255 characters. Refused by the file system
// instead, the save would blame the folder.
bool FitsAFileName(const std::string& folder, const std::string& name)
{
    return name.size() + std::strlen(kExtension) <= platform::FileNameRoom(folder + "/");
}

// A report's file path as its bytes on disk. The item text cannot stand for it: a name that is
// not UTF-8 (copied from a Windows PC) shows with U+FFFD, which leads to no file.
constexpr int kPathRole = Qt::UserRole + 1;

// A file name as the user reads it; only for display, never turned back into a path.
QString DisplayName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

std::string ReportName(const std::string& path) { return fs::path(path).stem().string(); }

}  // namespace

CReportsDialog::CReportsDialog(QWidget* parent)
    : CBaseDialog(kTemplateId, parent),
      currentLabel_(new QLabel(this)),
      currentName_(new QLabel(this)),
      reportsGroup_(new QGroupBox(this)),
      availableLabel_(new QLabel(reportsGroup_)),
      reports_(new QComboBox(reportsGroup_)),
      load_(new QPushButton(reportsGroup_)),
      descriptionLabel_(new QLabel(reportsGroup_)),
      description_(new QTextEdit(reportsGroup_)),
      saveGroup_(new QGroupBox(this)),
      saveCurrent_(new QRadioButton(saveGroup_)),
      saveNew_(new QRadioButton(saveGroup_)),
      newNameLabel_(new QLabel(saveGroup_)),
      newName_(new QLineEdit(saveGroup_)),
      save_(new QPushButton(saveGroup_)),
      newDescriptionLabel_(new QLabel(saveGroup_)),
      newDescription_(new QTextEdit(saveGroup_))
{
    currentLabel_->setObjectName("IDC_STATIC_CURRENT_REPORT");
    currentName_->setObjectName("IDC_STATIC_CURRENT_REPORT_NAME");
    reportsGroup_->setObjectName("IDC_STATIC_REPORTS");
    availableLabel_->setObjectName("IDC_STATIC_AVAILABLE_REPORTS");
    reports_->setObjectName("IDC_COMBO_REPORTS");
    load_->setObjectName("IDC_BTN_LOAD");
    descriptionLabel_->setObjectName("IDC_STATIC_REPORT_DESCRIPTION");
    description_->setObjectName("IDC_EDIT_REPORT_DESCRIPTION");
    saveGroup_->setObjectName("IDC_STATIC_SAVE_REPORT");
    saveCurrent_->setObjectName("IDC_RADIO_SAVE_CURRENT");
    saveNew_->setObjectName("IDC_RADIO_SAVE_NEW");
    newNameLabel_->setObjectName("IDC_STATIC_NEW_REPORT_NAME");
    newName_->setObjectName("IDC_EDIT_NEW_REPORT_NAME");
    save_->setObjectName("IDC_BTN_SAVE");
    newDescriptionLabel_->setObjectName("IDC_STATIC_NEW_REPORT_DESCRIPTION");
    newDescription_->setObjectName("IDC_EDIT_NEW_REPORT_DESCRIPTION");
    description_->setAcceptRichText(false);
    newDescription_->setAcceptRichText(false);
    description_->setTabChangesFocus(true);
    newDescription_->setTabChangesFocus(true);
    // It shows a name as the user typed it; "<b>Oven" must not turn into a bold "Oven".
    currentName_->setTextFormat(Qt::PlainText);
    currentName_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = currentName_->font();
    bold.setBold(true);
    currentName_->setFont(bold);

    auto* left = new QVBoxLayout(reportsGroup_);
    left->addWidget(availableLabel_);
    auto* pick = new QHBoxLayout;
    pick->addWidget(reports_, 1);
    pick->addWidget(load_);
    left->addLayout(pick);
    left->addWidget(descriptionLabel_);
    left->addWidget(description_, 1);
    availableLabel_->setBuddy(reports_);
    descriptionLabel_->setBuddy(description_);

    auto* right = new QVBoxLayout(saveGroup_);
    right->addWidget(saveCurrent_);
    right->addWidget(saveNew_);
    right->addWidget(newNameLabel_);
    right->addWidget(newName_);
    right->addWidget(newDescriptionLabel_);
    right->addWidget(newDescription_, 1);
    right->addWidget(save_, 0, Qt::AlignRight);
    newNameLabel_->setBuddy(newName_);
    newDescriptionLabel_->setBuddy(newDescription_);

    auto* top = new QHBoxLayout;
    top->addWidget(currentLabel_);
    top->addWidget(currentName_, 1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(reportsGroup_, 1);
    groups->addWidget(saveGroup_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->addLayout(top);
    layout->addLayout(groups, 1);

    // Keyboard order follows the reading order of each group, the save button last.
    setTabOrder(reports_, load_);
    setTabOrder(load_, description_);
    setTabOrder(description_, saveCurrent_);
    setTabOrder(saveCurrent_, saveNew_);
    setTabOrder(saveNew_, newName_);
    setTabOrder(newName_, newDescription_);
    setTabOrder(newDescription_, save_);

    connect(saveCurrent_, &QRadioButton::clicked, this, [this] { OnSaveModeChanged(); });
    connect(saveNew_, &QRadioButton::clicked, this, [this] { OnSaveModeChanged(); });
    connect(save_, &QPushButton::clicked, this, [this] { OnSaveReport(); });
    connect(load_, &QPushButton::clicked, this, [this] { OnLoadReport(); });
    connect(reports_, &QComboBox::currentIndexChanged, this, [this] { OnReportSelChange(); });
    Caption(currentLabel_, "IDS_CURRENT_REPORT");
    Caption(reportsGroup_, "IDS_REPORTS");
    Caption(availableLabel_, "IDS_AVAILABLE_REPORTS");
    Caption(load_, "IDS_LOAD");
    Caption(descriptionLabel_, "IDS_REPORT_DESCRIPTION");
    Caption(saveGroup_, "IDS_SAVE_REPORT");
    Caption(saveCurrent_, "IDS_SAVE_CURRENT_REPORT");
    Caption(saveNew_, "IDS_SAVE_NEW_REPORT");
    Caption(newNameLabel_, "IDS_NEW_REPORT_NAME");
    Caption(save_, "IDS_SAVE");
    Caption(newDescriptionLabel_, "IDS_NEW_REPORT_DESCRIPTION");
    // The list's first entry stands for the default report.
    Caption(reports_, [this] {
        if (reports_->count() > 0 && reports_->itemData(0).toInt() == 0)
            reports_->setItemText(0, "<" + Key("IDS_DEF_REP_NAME") + ">");
    });
}

std::string CReportsDialog::ReportFolder() { return platform::JoinPath(GetDataFolder(), "Retain reports"); }

bool CReportsDialog::ListReportFiles(const std::string& folder, std::vector<std::pair<std::string, std::string>>& list)
{
    list.clear();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // No folder yet is no report yet: the first save makes it.
    if (ec) return ec == std::errc::no_such_file_or_directory;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::error_code type;
        if (path.extension() != kExtension || it->is_directory(type)) continue;
        list.emplace_back(path.stem().string(), path.string());
    }
    if (ec) {  // a read that broke off lists part of the folder at best
        list.clear();
        return false;
    }
    // The folder lists its files in no useful order here (by hash, by creation); users look for a
    // report by its name, so the names come in alphabetical order, letter case aside.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        const std::string la = Lower(a.first);
        const std::string lb = Lower(b.first);
        return la != lb ? la < lb : a.first < b.first;
    });
    return true;
}

void CReportsDialog::SetReportListing(ReportListing listing)
{
    listing_ = listing ? std::move(listing) : ReportListing(&CReportsDialog::ListReportFiles);
}

bool CReportsDialog::IsValidReportName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c == '/' || c == '\\' || c < 0x20; });
}

void CReportsDialog::LoadPage()
{
    std::vector<std::pair<std::string, std::string>> entries;
    const bool listed = listing_(ReportFolder(), entries);
    {
        const QSignalBlocker block(reports_);
        reports_->clear();
        reports_->addItem("<" + Key("IDS_DEF_REP_NAME") + ">", 0);
        reports_->setCurrentIndex(0);
        for (const auto& entry : entries) AddReport(entry.first, entry.second);
    }
    ShowCurrentReport(surveyData_ != nullptr ? surveyData_->RetainedReportName : std::string());
    // Only the placeholder would read as a folder without reports.
    if (!listed)
        VeskShell::ShowMessage(this, "MSG_REPORTS_NOT_LISTED", nullptr, QMessageBox::Ok, QMessageBox::Warning);
}

void CReportsDialog::AddReport(const std::string& name, const std::string& path)
{
    reports_->addItem(DisplayName(name), 1);
    reports_->setItemData(reports_->count() - 1, QByteArray::fromStdString(path), kPathRole);
}

std::string CReportsDialog::ReportPath(int index) const
{
    if (index < 0 || reports_->itemData(index).toInt() == 0) return {};
    return reports_->itemData(index, kPathRole).toByteArray().toStdString();
}

void CReportsDialog::ShowCurrentReport(const std::string& name)
{
    int found = -1;
    int placeholder = 0;
    for (int i = 0; i < reports_->count(); ++i) {
        const std::string path = ReportPath(i);
        if (!path.empty() && ReportName(path) == name) {
            found = i;
            break;
        }
        if (reports_->itemData(i).toInt() == 0) placeholder = i;
    }
    const QSignalBlocker block(reports_);
    if (found >= 0) {
        reports_->setCurrentIndex(found);
        currentName_->setText(DisplayName(name));
        description_->setPlainText(surveyData_ != nullptr ? Text(surveyData_->Description) : QString());
    } else {
        reports_->setCurrentIndex(placeholder);
        currentName_->setText(reports_->itemText(placeholder));
        description_->clear();
    }
    saveCurrent_->setEnabled(found >= 0);
    saveCurrent_->setChecked(found >= 0);
    saveNew_->setChecked(found < 0);
    EnableNewReportGroup(found < 0);
}

void CReportsDialog::EnableNewReportGroup(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{newNameLabel_, newName_, newDescriptionLabel_, newDescription_})
        w->setEnabled(enable);
}

void CReportsDialog::OnSaveModeChanged() { EnableNewReportGroup(saveNew_->isChecked()); }

void CReportsDialog::OnReportSelChange()
{
    const int index = reports_->currentIndex();
    if (index < 0) return;
    const std::string path = ReportPath(index);
    std::string text;
    if (!path.empty()) ReadReportDescription(path, text);
    description_->setPlainText(Text(text));
    if (reports_->itemData(index).toInt() != 0) {
        saveCurrent_->setEnabled(true);
    } else {
        saveCurrent_->setEnabled(false);
        saveCurrent_->setChecked(false);
        saveNew_->setChecked(true);
        EnableNewReportGroup(true);
    }
}

namespace {

// Writes the survey to the file off the GUI thread; false, after saying why, when it could not be
// written.
bool WriteReport(QWidget* parent, const CSurveyReportDef& def, const std::string& path)
{
    bool saved = false;
    int error = 0;
    VeskShell::RunWithProgress(parent, VeskShell::UiText("IDS_SAVING_REPORT", "Saving the retained report..."), false,
                               [&](VeskShell::ProgressReporter&) { saved = SaveReportFile(def, path, &error); });
    if (saved) return true;
    std::error_code ec;
    // A report its owner protected is not the folder's fault: another name, or the protection off.
    if (error == EACCES && fs::is_regular_file(path, ec))
        VeskShell::ShowMessage(parent, "MSG_REPORT_READ_ONLY",
                               "The retained report is write-protected, so it was left as it is. Save the survey as a "
                               "new report, or make the file writable and save again.",
                               QMessageBox::Ok, QMessageBox::Warning, QString::fromStdString(path));
    // Checking the folder's rights, as the general message asks, would find nothing wrong.
    else if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        VeskShell::ShowMessage(parent, "MSG_REPORT_NO_ROOM",
                               "The retained report could not be saved: the disk has no room for it. A report saved "
                               "before under this name is left as it was. Make room on the disk, then save again.",
                               QMessageBox::Ok, QMessageBox::Critical, QString::fromStdString(path));
    else
        VeskShell::ShowMessage(parent, "MSG_SAVE_REPORT_ERR", nullptr, QMessageBox::Ok, QMessageBox::Critical);
    return false;
}

}  // namespace

void CReportsDialog::OnSaveReport()
{
    if (surveyData_ == nullptr) return;
    if (saveNew_->isChecked()) {
        SaveAsNew();
    } else if (saveCurrent_->isChecked()) {
        SaveOver();
    }
}

void CReportsDialog::SaveAsNew()
{
    const std::string name = newName_->text().toStdString();
    if (name.empty()) {
        VeskShell::ShowMessage(this, "MSG_EMPTY_REPORT_NAME", nullptr);
        return;
    }
    surveyData_->Description = TypedText(newDescription_).toStdString();
    if (!IsValidReportName(name)) {
        VeskShell::ShowMessage(this, "MSG_INVALID_REPORT_NAME", nullptr);
        return;
    }
    const std::string folder = ReportFolder();
    if (!FitsAFileName(folder, name)) {
        VeskShell::ShowMessage(this, "MSG_REPORT_NAME_TOO_LONG", nullptr);
        return;
    }
    if (NameTaken(listing_, folder, name)) {
        VeskShell::ShowMessage(this, "MSG_DUPLICATED_REPORT_NAME", nullptr);
        return;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string path = platform::JoinPath(folder, name + kExtension);
    if (!WriteReport(this, *surveyData_, path)) return;
    {
        const QSignalBlocker block(reports_);
        AddReport(name, path);
        reports_->setCurrentIndex(reports_->count() - 1);
    }
    SavedAs(name);
    newName_->clear();
    newDescription_->clear();
    ShowCurrentReport(name);
}

void CReportsDialog::SaveOver()
{
    const std::string path = ReportPath(reports_->currentIndex());
    if (path.empty()) return;
    const std::string name = ReportName(path);
    // The selection may be another report the user only looked at: replacing that one with this
    // survey is asked first. Saving over the report the survey came from asks nothing.
    if (name != surveyData_->RetainedReportName &&
        VeskShell::ShowMessage(this, "MSG_REPLACE_OTHER_REPORT", nullptr, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Question, DisplayName(name)) != QMessageBox::Yes)
        return;
    surveyData_->Description = TypedText(description_).toStdString();
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (!WriteReport(this, *surveyData_, path)) return;
    SavedAs(name);
    currentName_->setText(DisplayName(name));
}

void CReportsDialog::SavedAs(const std::string& name)
{
    // The survey is the report just written now, as after a load of it: the title names that
    // report, and nothing of the survey is unsaved, so Close has nothing to ask. The profile it
    // may have come from is not what was saved; a profile save asks which one.
    surveyData_->RetainedReportName = name;
    surveyData_->LeaveProfile();
    surveyData_->ClearModified();
}

void CReportsDialog::OnLoadReport()
{
    const int index = reports_->currentIndex();
    if (index < 0 || surveyData_ == nullptr) return;
    const std::string path = ReportPath(index);
    if (path.empty()) {
        VeskShell::ShowMessage(this, "MSG_NO_REPORT_TO_LOAD", nullptr);
        return;
    }
    std::error_code ec;
    if (!fs::exists(path, ec) && !ec) {
        // Removed or moved since the list was made: not a damaged file, and no longer a choice.
        VeskShell::ShowMessage(this, "MSG_REPORT_FILE_GONE", nullptr, QMessageBox::Ok, QMessageBox::Warning);
        LoadPage();
        return;
    }
    if (VeskShell::ShowMessage(this, "MSG_DO_YOU_WANT_TO_LOAD_REPORT", nullptr, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Question) != QMessageBox::Yes)
        return;

    // Read into a copy off the GUI thread; the survey changes only when the whole file was read.
    CSurveyReportDef loaded = *surveyData_;
    bool ok = false;
    VeskShell::RunWithProgress(this, VeskShell::UiText("IDS_LOADING_REPORT", "Loading the retained report..."), false,
                               [&](VeskShell::ProgressReporter&) { ok = LoadReportFile(loaded, path); });
    if (!ok) {
        VeskShell::ShowMessage(this, "MSG_LOAD_REPORT_ERR", nullptr, QMessageBox::Ok, QMessageBox::Critical);
        return;
    }
    static_cast<CSurveyReportDef&>(*surveyData_) = loaded;
    surveyData_->RetainedReportName = ReportName(path);
    // The survey is this report now, not the profile loaded before it: a save asks for a profile.
    // Nothing of it is changed yet, so the title has no mark and Close has nothing to ask.
    surveyData_->ClearModified();
    surveyData_->LeaveProfile();
    ShowCurrentReport(surveyData_->RetainedReportName);

    surveyData_->DisplayLanguage = surveyData_->UILanguage;
    CUiLexicon::GetInstance()->SetLanguage(surveyData_->DisplayLanguage);
    // The report's own language, formats and decimals hold for the next report, as a loaded
    // profile's do; the ones before would print its dates and numbers otherwise.
    ApplyReportFormats(*surveyData_);
    Localization::GetInst()->SetFloatPrecision(surveyData_->FloatPrecision);
    CPageHost* host = CPageHost::OfWindow(this);
    if (host == nullptr || host->View() == nullptr) return;
    host->View()->OnLanguageChanged(surveyData_->DisplayLanguage);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CPageRegistry* registry = CPageRegistry::GetInstance();
    for (int i = 0; i < registry->GetCount(); ++i) registry->GetAt(i)->CloseDataConnection();
    QApplication::restoreOverrideCursor();
    // The pages shown again with the report are the report as it was loaded, not a change of it.
    surveyData_->ClearModified();
}
