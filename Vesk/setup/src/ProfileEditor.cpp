// The profile settings editor: a property grid over the survey definition of any stored profile.
#include "VeskSetup/ProfileEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "CFListCtrl.h"
#include "Lexicon/Lexicon.h"
#include "VeskCore/ProfileConversion.h"
#include "VeskCore/UiText.h"
#include "VeskShell/Pages.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"

namespace {

// The profile list's one column.
enum ProfileColumn : int { kProfileNameColumn };

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A page label's text as a row name: without the mnemonic marker that only a label with a buddy shows.
QString Caption(const char* key)
{
    std::string out;
    GetUiText(out, key);
    QString text;
    const QString marked = Q(out);
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (marked[i] == '&' && i + 1 < marked.size()) ++i;
        text += marked[i];
    }
    return text;
}

// The dialog's last size, kept for the next time it opens in this run.
QSize& RememberedSize()
{
    static QSize size;
    return size;
}

}  // namespace

void CVeskStringDataProperty::SetValue(const VARIANT& value)
{
    if (const std::string* text = value.bstrVal()) *target_ = *text;
}

void CVeskBoolDataProperty::SetValue(const VARIANT& value)
{
    const auto flag = value.boolVal();
    *target_ = flag.has_value() && *flag != 0 ? 1 : 0;
}

void CVeskDoubleDataProperty::SetValue(const VARIANT& value)
{
    if (value.vt() == VT_I4)
        *target_ = static_cast<double>(*value.lVal());
    else if (const auto d = value.dblVal())
        *target_ = *d;
}

CEditVeskSettingsDialog::CEditVeskSettingsDialog(CSurveyData* survey, QWidget* parent)
    : QDialog(parent), survey_(survey), list_(new CFListCtrl(this)), grid_(new QTreeWidget(this))
{
    setObjectName("IDD_EDIT_VESK_SETTINGS_DIALOG");
    setWindowTitle(Caption("IDD_EDIT_VESK_SETTINGS_DIALOG"));
    setSizeGripEnabled(true);
    SetPageBackground(this, VeskShell::kPageColour);
    list_->setObjectName("IDC_LIST_PROFILES");
    grid_->setObjectName("IDC_PROPERTY_GRID");
    grid_->setColumnCount(2);
    grid_->setHeaderLabels({Caption("IDS_PROPERTY_COLUMN"), Caption("IDS_VALUE_COLUMN")});
    grid_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grid_->header()->setStretchLastSection(true);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);

    // Every stored profile with its rows, read whole or not at all: a profile missing rows here
    // would be written back without them. A later one of the same name wins the name.
    if (VeskDb::DbGetWholeProfiles(&records_, nullptr) != 0) {
        records_.clear();
        VeskShell::ShowMessage(this, "MSG_PROFILES_NOT_READ", nullptr, QMessageBox::Ok, QMessageBox::Warning);
    }
    for (VeskDb::Profile& record : records_) byName_[record.Name] = &record;

    SetupTextGrid(list_);
    list_->InsertColumn(kProfileNameColumn, S(Caption("IDS_SEL_PROFILE_FOR_UPDATE")), 200);
    list_->setFixedWidth(220);
    for (const VeskDb::Profile& record : records_) list_->InsertRow(fl::kRoot, fl::kAppend, record.Name);
    list_->SetNotifyHandler([this](FL_NOTIFYINFO& info) {
        if (info.hdr.code == fl::kNotifyFocus) SelectRow(info.row);
        return 0;
    });

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(Caption("IDOK"), QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(Caption("IDCANCEL"), QDialogButtonBox::RejectRole);
    ok->setObjectName("IDOK");
    cancel->setObjectName("IDCANCEL");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CEditVeskSettingsDialog::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CEditVeskSettingsDialog::OnCancel);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(list_);
    top->addWidget(grid_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    SizeWithinScreen(this, RememberedSize().isValid() ? RememberedSize() : QSize(760, 560));

    // The current profile opens first.
    for (FLHandle row = list_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = list_->GetNextRow(row, fl::kNextSibling)) {
        if (survey_ != nullptr && list_->GetItemText(row, kProfileNameColumn) == survey_->ProfileName) {
            list_->SetFocusCell(row, -1, 1);
            if (shown_ == nullptr) SelectRow(row);
            break;
        }
    }
    initialised_ = true;
}

CEditVeskSettingsDialog::~CEditVeskSettingsDialog() { ClearGrid(); }

void CEditVeskSettingsDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (initialised_) RememberedSize() = size();
}

void CEditVeskSettingsDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focus = focusWidget();
    // The lines' editors are always open and hand Enter on; without this the dialog's default
    // button would take it and write every edited profile back while a value is still being typed.
    if (!enter || focus == nullptr || focus == grid_ || !grid_->isAncestorOf(focus)) {
        QDialog::keyPressEvent(event);
        return;
    }
    for (QTreeWidgetItemIterator it(grid_); *it != nullptr; ++it) {
        QWidget* editor = grid_->itemWidget(*it, 1);
        if (editor != nullptr && (editor == focus || editor->isAncestorOf(focus))) {
            grid_->setCurrentItem(*it);
            break;
        }
    }
    grid_->setFocus(Qt::OtherFocusReason);
    event->accept();
}

void CEditVeskSettingsDialog::SelectRow(std::uint32_t row)
{
    if (row == fl::kNoRow) return;
    const std::string name = list_->GetItemText(row, kProfileNameColumn);
    CSurveyReportDef* def = nullptr;
    if (const auto found = edited_.find(name); found != edited_.end()) {
        def = found->second.get();
    } else if (survey_ != nullptr && name == survey_->ProfileName) {
        def = survey_;
    } else if (const auto record = byName_.find(name); record != byName_.end()) {
        // Converted on its own: the running survey's number precision stays as it is, and the
        // profile keeps its own in the definition.
        auto made = std::make_unique<CSurveyReportDef>();
        ProfileToReportDefDetached(*made, *record->second);
        def = made.get();
        edited_[name] = std::move(made);
    }
    if (def == nullptr) return;
    shownName_ = name;
    FillGrid(def);
}

void CEditVeskSettingsDialog::ClearGrid()
{
    editors_.clear();
    grid_->clear();
    items_.clear();
    shown_ = nullptr;
}

void CEditVeskSettingsDialog::Changed(CVeskDataPropertyIfc* item, const VARIANT& value)
{
    item->SetValue(value);
    if (edited_.count(shownName_) != 0 && shown_ != survey_) changed_.insert(shownName_);
}

QTreeWidgetItem* CEditVeskSettingsDialog::AddText(QTreeWidgetItem* parent, const char* key, std::string* field)
{
    auto* line = parent != nullptr ? new QTreeWidgetItem(parent, {Caption(key)}) : new QTreeWidgetItem(grid_, {Caption(key)});
    auto* item = new CVeskStringDataProperty(field);
    items_.emplace_back(item);
    auto* edit = new QLineEdit(Q(*field));
    edit->setFrame(false);
    connect(edit, &QLineEdit::textEdited, this, [this, item](const QString& text) { Changed(item, VARIANT::Bstr(S(text))); });
    grid_->setItemWidget(line, 1, edit);
    editors_.emplace(key, edit);
    return line;
}

QTreeWidgetItem* CEditVeskSettingsDialog::AddChoice(const char* key, std::string* field, const std::vector<std::string>& choices)
{
    auto* line = new QTreeWidgetItem(grid_, {Caption(key)});
    auto* item = new CVeskStringDataProperty(field);
    items_.emplace_back(item);
    auto* box = new QComboBox;
    for (const std::string& choice : choices)
        if (box->findText(Q(choice), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) box->addItem(Q(choice));
    // The field's text shows first, even when it is not a choice.
    const int at = box->findText(Q(*field), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) {
        box->setCurrentIndex(at);
    } else {
        box->setPlaceholderText(Q(*field));
        box->setCurrentIndex(-1);
    }
    connect(box, &QComboBox::activated, this, [this, item, box](int index) {
        Changed(item, VARIANT::Bstr(S(box->itemText(index))));
    });
    grid_->setItemWidget(line, 1, box);
    editors_.emplace(key, box);
    return line;
}

void CEditVeskSettingsDialog::FillGrid(CSurveyReportDef* def)
{
    grid_->setUpdatesEnabled(false);
    ClearGrid();
    shown_ = def;
    std::vector<std::string> types, reportLanguages, uiLanguages, dates, times, units;
    std::list<VeskDb::InstrumentType> typeRows;
    VeskDb::DbGetInstrumentTypeList(&typeRows);
    for (const auto& row : typeRows) types.push_back(row.Type);
    CLexicon lexicon;
    lexicon.GetReportLanguageList(reportLanguages);
    lexicon.GetUILanguageList(uiLanguages);
    std::list<VeskDb::DateFormat> dateRows;
    VeskDb::DbGetDateFormatList(&dateRows);
    for (const auto& row : dateRows) dates.push_back(row.Format);
    std::list<VeskDb::TimeFormat> timeRows;
    VeskDb::DbGetTimeFormatList(&timeRows);
    for (const auto& row : timeRows) times.push_back(row.Format);
    std::list<VeskDb::TemperatureUnit> unitRows;
    VeskDb::DbGetTemperatureUnitList(&unitRows);
    for (const auto& row : unitRows) units.push_back(row.Value);

    AddText(nullptr, "IDC_ST_CUSTOMER", &def->CustomerName);
    AddText(nullptr, "IDC_ST_ADDRESS", &def->CustomerAddress);
    AddText(nullptr, "IDC_ST_APPLIANCE_ID", &def->ApplianceId);
    AddText(nullptr, "IDC_ST_MANUFACTURER", &def->ApplianceManufacturer);
    AddText(nullptr, "IDC_ST_MODEL", &def->ApplianceModel);
    AddText(nullptr, "IDC_ST_SERIAL_NO", &def->ApplianceSerial);
    AddText(nullptr, "IDC_ST_TEST_SPECIFICATION", &def->TestSpecification);
    AddChoice("IDC_ST_SURVEY_ENGINEER", &def->Engineer, def->EngineerList);
    AddText(nullptr, "IDC_ST_REPORT_GENERATED_BY", &def->GeneratedBy);
    AddChoice("IDC_ST_INSTRUMENT_TYPE", &def->InstrumentType, types);
    AddText(nullptr, "IDC_ST_COMPANY_NAME", &def->CompanyName);
    AddText(nullptr, "IDC_ST_ADDRESS", &def->CompanyAddress);
    AddText(nullptr, "IDC_ST_HEADER_LINE_1", &def->CompanyInfo1);
    AddText(nullptr, "IDC_ST_HEADER_LINE_2", &def->CompanyInfo2);
    AddText(nullptr, "IDC_ST_SOFTWARE_VERSION", &def->FooterLeft);

    auto* group = new QTreeWidgetItem(grid_, {Caption("IDC_GROUP_DIAGRAM")});
    {
        auto* line = new QTreeWidgetItem(group, {Caption("IDC_CHECK_LOAD_FROM_FILE")});
        auto* item = new CVeskBoolDataProperty(&def->AppliancePictureEnabled);
        items_.emplace_back(item);
        auto* box = new QComboBox;
        box->addItems({Caption("IDS_YES"), Caption("IDS_NO")});
        box->setCurrentIndex(def->AppliancePictureEnabled > 0 ? 0 : 1);
        connect(box, &QComboBox::activated, this, [this, item](int index) { Changed(item, VARIANT::Bool(index == 0)); });
        grid_->setItemWidget(line, 1, box);
        editors_.emplace("IDC_CHECK_LOAD_FROM_FILE", box);
    }
    AddText(group, "IDS_PICTURE_PATH", &def->AppliancePicture);
    AddText(group, "IDC_ST_NOTE_FOR_DRAWING", &def->PictureNote);
    group->setExpanded(true);

    for (auto [key, field] : {std::pair<const char*, double*>{"IDC_ST_MONITORING_THRESHOLD", &def->MonitoringThreshold},
                              std::pair<const char*, double*>{"IDC_ST_STABLE_PERIOD", &def->StablePeriod}}) {
        auto* line = new QTreeWidgetItem(grid_, {Caption(key)});
        auto* item = new CVeskDoubleDataProperty(field);
        items_.emplace_back(item);
        auto* spin = new QSpinBox;
        spin->setRange(-10000000, 10000000);
        spin->setFrame(false);
        {
            // Shown as a whole number; the field keeps its fraction until the line is changed.
            const QSignalBlocker block(spin);
            spin->setValue(static_cast<int>(std::trunc(std::clamp(*field, -1e7, 1e7))));
        }
        connect(spin, &QSpinBox::valueChanged, this, [this, item](int value) { Changed(item, VARIANT::I4(value)); });
        grid_->setItemWidget(line, 1, spin);
        editors_.emplace(key, spin);
    }
    AddChoice("IDC_ST_CALVANE_REPORT", &def->ReportLanguage, reportLanguages);
    AddChoice("IDC_ST_UI", &def->UILanguage, uiLanguages);
    AddChoice("IDC_ST_DATE_FORMAT", &def->DateFormat, dates);
    AddChoice("IDC_ST_TIME_FORMAT", &def->TimeFormat, times);
    AddChoice("IDC_ST_TEMPERATURE_UNITS", &def->TemperatureUnit, units);
    AddText(nullptr, "IDC_ST_SELECT_FOLDER", &def->PdfFilePath);
    grid_->setUpdatesEnabled(true);
}

QWidget* CEditVeskSettingsDialog::Editor(const char* key) const
{
    const auto found = editors_.find(key);
    return found == editors_.end() ? nullptr : found->second;
}

void CEditVeskSettingsDialog::OnOK()
{
    if (survey_ != nullptr) survey_->SetModified();
    // Only the profiles whose lines were changed go back, each with its own precision, each
    // replaced in one transaction: a profile that cannot be written stays as it was stored.
    QString failed;
    for (const auto& [name, def] : edited_) {
        if (changed_.count(name) == 0) continue;
        const auto record = byName_.find(name);
        if (record == byName_.end()) continue;
        VeskDb::Profile fresh;
        fresh.Name = name;
        fresh.Description = record->second->Description;
        fresh.ReportNameTextKey = record->second->ReportNameTextKey;
        ReportDefToProfileDetached(fresh, *def);
        const int oldId = record->second->PK_Id;
        // The profile of that name is replaced: another program or PC may have stored it since
        // the dialog read it, under a new key, and replacing by the old key would add a second.
        int replacedId = 0;
        if (VeskDb::DbStoreProfileByName(&fresh, &replacedId) != 0) {
            failed += "\n" + Q(name);
            continue;
        }
        // Written: a second OK does not write it again, and the running survey's profile record
        // follows the new key.
        record->second->PK_Id = fresh.PK_Id;
        changed_.erase(name);
        if (survey_ != nullptr) {
            int& current = survey_->GetProfile().PK_Id;
            if (current == oldId || (replacedId != 0 && current == replacedId)) current = fresh.PK_Id;
        }
    }
    if (!failed.isEmpty()) {
        // The dialog stays open with the edits, so the user may try again or cancel.
        VeskShell::ShowMessage(this, "MSG_PROFILES_NOT_STORED", nullptr, QMessageBox::Ok, QMessageBox::Warning,
                               failed.mid(1));
        return;
    }
    ClearGrid();
    accept();
}

void CEditVeskSettingsDialog::OnCancel() { reject(); }

void CEditVeskSettingsDialog::reject()
{
    // The line editors hand Escape on to the dialog: a user who meant to undo one value would
    // otherwise lose every profile edited here.
    if (!changed_.empty() && !VeskShell::MayDropEdits(this)) return;
    ClearGrid();
    QDialog::reject();
}
