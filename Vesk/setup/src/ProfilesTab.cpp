// The profiles tab: load, save, add, delete and edit the stored profiles.
#include "VeskSetup/ProfilesTab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <list>

#include "VeskDb/VeskDb.h"
#include "VeskPrompt/Prompt.h"
#include "VeskSetup/ProfileEditor.h"
#include "VeskSetup/ProfileSync.h"
#include "VeskShell/Pages.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/SurveySave.h"
#include "VeskShell/VeskView.h"

namespace {

// Shows the stored profiles twice, as a combo box to load from and as a list to delete from, and
// lets the user load, save, add, delete, edit and synchronize them. Refill reads the store once
// and fills both views, so a method that has changed the stored profiles calls it and then
// SelectCurrent, because Refill leaves the combo on its first entry. The survey data is shared by
// the whole page: it holds the current profile, and the handlers that load, save, add or delete
// return at once without it. Boxes with typed text are cleared only after a save or an add has
// succeeded.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

int RunModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace

// A replaceable function pointer, by default the plain modal exec. Only OnEditData goes through it
// here; the synchronization dialogs are run by the pointer or function of the same name in
// CProfilesForSyncDialog, so replacing this one leaves them unaffected.
int (*CISProfile::RunDialog)(QDialog& dialog) = &RunModal;

// ---- stored-profiles list ---------------------------------------------------------------------------

CListExistingProfiles::CListExistingProfiles(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setRootIsDecorated(false);
    // Several rows can be selected together, which is why OnDelete walks the whole list and asks
    // about each selected row in turn.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

// Records the profile without showing it: a row appears only with the next FillList. A second call
// with the same id replaces the name and description instead of adding an entry.
int CListExistingProfiles::AddProfile(int id, const std::string& name, const std::string& description)
{
    entries_[id] = {name, description};
    return 0;
}

void CListExistingProfiles::FillList()
{
    clear();
    for (const auto& [id, entry] : entries_) {
        auto* item = new QTreeWidgetItem(QStringList{Q(entry.first), Q(entry.second)});
        // The id travels with the row in its first column, and OnDelete reads it back from there.
        // Names alone would be a weaker key, as two may differ only in case.
        item->setData(0, Qt::UserRole, id);
        addTopLevelItem(item);
    }
}

void CListExistingProfiles::DeleteAllProfiles()
{
    clear();
    entries_.clear();
}

// Returns 0 when the id was known and 1 when it was not. The visible row stays until FillList, so
// OnDelete can call this while it counts through the rows without shifting their indexes.
int CListExistingProfiles::RemoveProfile(int id) { return entries_.erase(id) == 0 ? 1 : 0; }

// ---- tab ---------------------------------------------------------------------------------------------

CISProfile::CISProfile(QWidget* parent)
    : CSetupTabPage(Step::ProfilesTab, "IDD_IS_PROFILES", parent),
      current_(new QLineEdit(this)),
      profiles_(new QComboBox(this)),
      newName_(new QLineEdit(this)),
      description_(new QPlainTextEdit(this)),
      list_(new CListExistingProfiles(this))
{
    current_->setObjectName("IDC_EDIT_CURRENT_PROFILE");
    current_->setReadOnly(true);
    profiles_->setObjectName("IDC_COMBO_PROFILES");
    newName_->setObjectName("IDC_EDIT_NEW_PROFILE_NAME");
    LimitStoredText(newName_);
    description_->setObjectName("IDC_EDIT_DESCRIPTION");
    LimitStoredText(description_);
    description_->setMaximumHeight(54);
    list_->setObjectName("IDC_LIST_EXISTING_PROFILES");

    QGroupBox* manage = MakeGroup("IDC_GROUP_MANAGE_PROFILES");
    auto* mg = new QGridLayout(manage);
    mg->addWidget(MakeLabel("IDC_ST_CURRENT_PROFILE", current_), 0, 0);
    mg->addWidget(current_, 0, 1);
    mg->addWidget(MakeLabel("IDC_ST_LOAD_PROFILE", profiles_), 1, 0);
    mg->addWidget(profiles_, 1, 1);
    auto* load = MakeButton<QPushButton>("IDC_BTN_LOAD_PROFILE");
    mg->addWidget(load, 1, 2);
    mg->setColumnStretch(1, 1);

    QGroupBox* save = MakeGroup("IDC_GROUP_SAVE_CURRENT_DATA");
    auto* sg = new QGridLayout(save);
    sg->addWidget(MakeLabel("IDC_ST_NEW_PROFILE_NAME", newName_), 0, 0);
    sg->addWidget(newName_, 0, 1);
    sg->addWidget(MakeLabel("IDC_ST_DESCRIPTION", description_), 1, 0, Qt::AlignTop);
    sg->addWidget(description_, 1, 1);
    auto* saveButton = MakeButton<QPushButton>("IDC_BTN_SAVE");
    auto* add = MakeButton<QPushButton>("IDC_ADD_PROFILE_BUTTON");
    sg->addWidget(saveButton, 0, 2);
    sg->addWidget(add, 1, 2, Qt::AlignTop);
    sg->setColumnStretch(1, 1);

    QGroupBox* existing = MakeGroup("IDC_GROUP_MANAGE_EXISTING_PROFILES");
    auto* eg = new QGridLayout(existing);
    // The list spans rows 0 to 3 and the edit button sits in row 4. Row 3 alone has a stretch, so
    // the spare height goes there, below the button aligned to its top.
    eg->addWidget(list_, 0, 0, 4, 1);
    auto* remove = MakeButton<QPushButton>("IDC_BTN_MANAGE_DELETE");
    eg->addWidget(remove, 0, 1);
    eg->addWidget(MakeLabel("IDC_PROFILE_MANIPULATIONS_STATIC"), 1, 1);
    auto* syncCentral = MakeButton<QPushButton>("IDC_SYNC_WITH_CENTRAL_DB_BUTTON");
    auto* syncPc = MakeButton<QPushButton>("IDC_SYNC_WITH_PC_BUTTON");
    auto* editData = MakeButton<QPushButton>("IDC_EDIT_DATA_BUTTON");
    eg->addWidget(syncCentral, 2, 1);
    eg->addWidget(syncPc, 3, 1, Qt::AlignTop);
    eg->addWidget(editData, 4, 1, Qt::AlignTop);
    eg->setColumnStretch(0, 1);
    eg->setRowStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(manage);
    layout->addWidget(save);
    layout->addWidget(existing, 1);
    layout->addLayout(PageButtons(TabButtons()));

    connect(load, &QPushButton::clicked, this, &CISProfile::OnLoadProfile);
    connect(saveButton, &QPushButton::clicked, this, &CISProfile::OnSave);
    connect(add, &QPushButton::clicked, this, &CISProfile::OnAddProfile);
    connect(remove, &QPushButton::clicked, this, &CISProfile::OnDelete);
    connect(editData, &QPushButton::clicked, this, &CISProfile::OnEditData);
    connect(syncCentral, &QPushButton::clicked, this, &CISProfile::OnSyncWithCentralDb);
    connect(syncPc, &QPushButton::clicked, this, &CISProfile::OnSyncWithPc);
    Caption(list_, [this] {
        list_->setHeaderLabels({Text("TABLE_PROFILE_NAME", "Profile name"), Text("TABLE_DESCRIPTION", "Description")});
        // The name column takes 35 percent of the visible width but at least 120 pixels: a width
        // of 600 gives 210, while 300 would give 105 and is raised to 120. LoadPage computes it
        // again, as the list may have another width by then.
        list_->setColumnWidth(0, std::max(120, list_->viewport()->width() * 35 / 100));
    });
}

// Empties both views before reading, so profiles that are gone from the store disappear from them.
// The current name is taken from the survey and not from the store.
void CISProfile::Refill()
{
    profiles_->clear();
    list_->DeleteAllProfiles();
    std::list<VeskDb::Profile> stored;
    ReadStoredProfiles(stored);
    for (const VeskDb::Profile& profile : stored) {
        profiles_->addItem(Q(profile.Name), profile.PK_Id);
        list_->AddProfile(profile.PK_Id, profile.Name, profile.Description);
    }
    if (surveyData_ != nullptr) current_->setText(Q(surveyData_->GetProfile().Name));
    profiles_->setCurrentIndex(profiles_->count() > 0 ? 0 : -1);
    // Must follow the loop, since AddProfile has only collected the entries until now.
    list_->FillList();
}

// The name is shown even if the combo doesn't hold it; the combo then keeps its present choice.
// The match is case-sensitive so that "ärger" does not select a stored "Ärger".
void CISProfile::SelectCurrent(const std::string& name)
{
    current_->setText(Q(name));
    const int at = profiles_->findText(Q(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) profiles_->setCurrentIndex(at);
}

void CISProfile::LoadPage()
{
    if (surveyData_ == nullptr) return;
    Quietly([this] {
        Refill();
        SelectCurrent(surveyData_->GetProfile().Name);
        list_->setColumnWidth(0, std::max(120, list_->viewport()->width() * 35 / 100));
    });
}

void CISProfile::OnLoadProfile()
{
    if (surveyData_ == nullptr) return;
    const QString name = profiles_->currentText();
    // The name as loading finds it: "Ärger" and "ärger" are two profiles there, and either loads.
    if (name.isEmpty() || VeskDb::ProfileNamesMatch(S(name), surveyData_->GetProfile().Name)) return;
    // Has to come before LoadProfile: when it returns false, the method ends with the present
    // profile still loaded and the page unchanged.
    if (!SaveOrDropChanges()) return;
    surveyData_->LoadProfile(S(name));
    current_->setText(name);
    VeskPrompt::Ask(this, "PROFILE_LOADED_OK", Text("PROFILE_LOADED_OK", "Profile was successfully loaded"));
    // The registry may have no data source page, and then there is no connection to close.
    if (CBaseDialog* source = CPageRegistry::GetInstance()->FindById(Step::DataSource)) source->CloseDataConnection();
}

void CISProfile::OnSave()
{
    if (surveyData_ == nullptr) return;
    // Save stands beside the new profile's name: the name typed there is the profile written. With
    // none typed, writing over the survey's own profile is asked first (a survey loaded from a
    // retained report has none, and its profile's name is asked for).
    const QString typed = newName_->text().trimmed();
    const QString own = VeskShell::ProfileASaveWritesTo(*surveyData_);
    // The question is asked in one case only. With "A" typed, the save goes to "A" unasked; with
    // nothing or only spaces typed and an own profile "B", overwriting "B" must be confirmed; with
    // neither, the empty name is passed on to SaveInCurrentProfile.
    if (typed.isEmpty() && !own.isEmpty() &&
        VeskPrompt::Ask(this, "PROFILE_SAVE_OVER_CURRENT",
                        Text("PROFILE_SAVE_OVER_CURRENT",
                             "No new profile name is typed. Save the survey in the current profile \"%1\", replacing "
                             "what it holds? To keep that profile as it is, type a new profile name first.")
                            .arg(own),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) != QMessageBox::Yes)
        return;
    // On false the typed name and description stay in their boxes and the lists are not read
    // again.
    if (!SaveInCurrentProfile(typed, TypedText(description_))) return;
    // The saved profile has a new id; the lists take it.
    Refill();
    // Asks the survey for the name instead of using the typed one, which is empty after a save
    // over the current profile.
    SelectCurrent(surveyData_->GetProfile().Name);
    // A name left here would become the target of the next save.
    newName_->clear();
    description_->clear();
}

void CISProfile::OnAddProfile()
{
    if (surveyData_ == nullptr) return;
    // Spaces around the name are none of it: alone they would make a blank-looking profile, and
    // around a stored name a second profile that looks like the first.
    const std::string name = S(newName_->text().trimmed());
    if (name.empty()) {
        // An untouched box ends the method silently; the warning is for a box that holds nothing
        // but spaces.
        if (!newName_->text().isEmpty())
            VeskPrompt::Ask(this, "PROFILE_NAME_EMPTY",
                            Text("PROFILE_NAME_EMPTY", "Please enter a name for the new profile."), QMessageBox::Ok,
                            QMessageBox::Warning);
        return;
    }
    VeskDb::Profile taken;
    if (surveyData_->FindProfile(name, taken)) {
        VeskPrompt::Ask(this, "PROFILE_NAME_EXISTS",
                        Text("PROFILE_NAME_EXISTS", "A profile with this name exists already; please enter another name."),
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    if (!surveyData_->AddProfile(name, S(TypedText(description_)))) {
        // A failed add has two causes that need different words. Text that was not kept is
        // reported as too long; only when there is none is the database named as the cause.
        if (!surveyData_->GetTextNotKept().empty()) {
            VeskShell::SayProfileTextTooLong(this, surveyData_->GetTextNotKept());
            return;
        }
        // The name was free, so the database refused the new profile; the typed name and
        // description stay for another try.
        VeskPrompt::Ask(this, "PROFILE_ADD_FAILED",
                        Text("PROFILE_ADD_FAILED", "The new profile could not be stored; the current profile stays "
                                                   "loaded. Check that the data folder can be written, then add the "
                                                   "profile again."),
                        QMessageBox::Ok, QMessageBox::Critical);
        return;
    }
    Refill();
    SelectCurrent(name);
    newName_->clear();
    description_->clear();
}

void CISProfile::OnDelete()
{
    if (surveyData_ == nullptr) return;
    bool deletedAny = false;
    bool currentDeleted = false;
    bool cutShort = false;
    // The pass goes from top to bottom and can stop early. Rows deleted before the stop stay
    // deleted, and the selected rows after it are not asked about.
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        if (!item->isSelected()) continue;
        // With "a", "default" and "c" selected in that order, "a" is asked about, "default" brings
        // the message, and "c" is never reached.
        if (item->text(0) == "default") {
            VeskPrompt::Ask(this, "CANNOT_DELETE_DEFAULT_PROFILE", Text("CANNOT_DELETE_DEFAULT_PROFILE"), QMessageBox::Ok,
                            QMessageBox::Critical);
            cutShort = true;
            break;
        }
        const auto answer =
            VeskPrompt::Ask(this, "DELETE_PROFILE_INFO", Text("DELETE_PROFILE_INFO", "Do you want to delete the selected profile?"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
        if (answer == QMessageBox::Yes) {
            const int id = item->data(0, Qt::UserRole).toInt();
            // The entry leaves the list only after the database has reported success with 0, so a
            // refused profile remains visible.
            if (VeskDb::DbDelProfile(id) != 0) {
                // The rows after it would meet the same refusal: the pass ends here.
                VeskPrompt::Ask(this, "PROFILE_DELETE_FAILED",
                                Text("PROFILE_DELETE_FAILED",
                                     "The profile could not be deleted; it is kept. Check that the data folder can "
                                     "be written, then delete it again.") +
                                    "\n\n" + item->text(0),
                                QMessageBox::Ok, QMessageBox::Critical);
                cutShort = true;
                break;
            }
            list_->RemoveProfile(id);
            deletedAny = true;
            // Any of the deleted rows may be the current profile, not only the last one.
            if (id == surveyData_->GetProfileId()) currentDeleted = true;
        }
        // Takes answered rows out of the selection, also those answered with No. If the pass stops
        // with nothing deleted, the row it stopped at and the selected ones after it are still
        // selected for another try.
        item->setSelected(false);
    }
    // What was deleted before a pass that stopped leaves the lists all the same, so no stale id stays.
    if (!cutShort) list_->FillList();
    // FillList redraws the list only; the combo still offers the deleted names until Refill reads
    // the store again.
    if (deletedAny) {
        Refill();
        SelectCurrent(surveyData_->GetProfile().Name);
    }
    // The survey must not stay on a profile that is gone: the first one left takes its place.
    if (currentDeleted && profiles_->count() > 0) {
        // Relies on the Refill above: the combo now holds what is left in the store, so its first
        // entry is not one of the deleted profiles. If none is left, nothing is loaded.
        const std::string first = S(profiles_->itemText(0));
        surveyData_->LoadProfile(first);
        SelectCurrent(first);
    }
}

void CISProfile::OnEditData()
{
    CEditVeskSettingsDialog dialog(surveyData_);
    RunDialog(dialog);
}

// Two dialogs in sequence: the first asks for the direction, and anything but accepting it ends
// the method before the second is made.
void CISProfile::OnSyncWithCentralDb()
{
    CProfilesSynchronizationDialog direction(this);
    direction.SetKind(0);
    if (CProfilesForSyncDialog::RunDialog(direction) != QDialog::Accepted) return;
    CProfilesForSyncDialog sync(surveyData_, this);
    // The chosen direction must be handed over before the dialog runs. It can still be read here
    // because the first dialog, though closed, lives until the method returns.
    sync.SetMode(direction.GetDirection());
    CProfilesForSyncDialog::RunDialog(sync);
}

// One dialog is enough here: it receives the survey data itself, and its result is not used.
void CISProfile::OnSyncWithPc()
{
    CSelectPCForSyncDialog select(surveyData_, this);
    CProfilesForSyncDialog::RunDialog(select);
}
