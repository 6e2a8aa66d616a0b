// The tab pages' captioned controls and their row of buttons.
#include "VeskSetup/SetupPage.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "VeskCore/SurveyData.h"
#include "VeskDb/VeskDb.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/ButtonRow.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/SurveySave.h"
#include "VeskShell/VeskView.h"

// Supplies what the setup tab pages share: captioned labels and group boxes, the description of
// their button row, and the guard that keeps unsaved survey changes from being lost.
// SaveOrDropChanges brings the page's fields into the survey, asks the user only if the survey is
// then modified, and hands a Yes to SaveInCurrentProfile. That method clears the modified mark
// only once the save has succeeded. Both return true when the caller may go on, and false when the
// survey has to stay as it is.
CSetupTabPage::CSetupTabPage(Step page, const char* section, QWidget* parent)
    : CBaseDialog(page, parent), section_(section)
{
    // The section name is also the object name, so the page can be found by it among its parent's
    // children.
    setObjectName(section);
}

QString CSetupTabPage::Text(const char* key, const char* english) { return CaptionText(key, english); }

QLabel* CSetupTabPage::MakeLabel(const char* key)
{
    auto* label = new QLabel(this);
    Caption(label, key);
    return label;
}

// The buddy ties a shortcut letter in the caption to the field: pressing it moves the focus there,
// as a label takes no input itself.
QLabel* CSetupTabPage::MakeLabel(const char* key, QWidget* field)
{
    QLabel* label = MakeLabel(key);
    label->setBuddy(field);
    return label;
}

QGroupBox* CSetupTabPage::MakeGroup(const char* key)
{
    auto* group = new QGroupBox(this);
    Caption(group, key);
    return group;
}

// Only describes the row; the caller has it built. A null left adds nothing. The inert Next is
// given no action, and its entry carries the address of next_, so the page must still exist when
// the row is made.
PageButtonSpec CSetupTabPage::TabButtons(QWidget* left, bool inertNext)
{
    PageButtonSpec spec{.step = Step::InitialSetup,
                        .toStart = true,
                        .tab = true,
                        // The name the tabs' To Start has always had, which the tests look for.
                        .toStartName = "IDC_BTN_BACK",
                        .order = {PageButton::Stretch, PageButton::ToStart}};
    if (left != nullptr) spec.own.push_back({.atLeft = true, .control = left});
    if (inertNext) spec.own.push_back({.key = "IDC_BTN_NEXT_STEP", .icon = kNextIcon, .made = &next_});
    return spec;
}

// Climbs from the page's parent and returns the nearest view. A page that is not inside one gets
// nullptr, which callers have to expect.
CVeskView* CSetupTabPage::View() const
{
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget())
        if (auto* view = qobject_cast<CVeskView*>(up)) return view;
    return nullptr;
}

bool CSetupTabPage::SaveOrDropChanges()
{
    if (surveyData_ == nullptr) return true;
    // What is typed on this page counts too: it reaches the survey only when the page stores it.
    EndOpenEdit();
    Quietly([this] { StorePage(); });
    if (!surveyData_->IsModified()) return true;
    // The question names the profile Yes writes; a survey loaded from a retained report has none
    // and is saved under a name asked for.
    const QString profile = VeskShell::ProfileASaveWritesTo(*surveyData_);
    // The name is put in after the text is looked up, so a translation of either question has to
    // keep its %1.
    const QString question =
        profile.isEmpty()
            ? Text("PROFILE_LOAD_SAVE_REPORT_FIRST",
                   "The survey loaded from the retained report \"%1\" has changes that are not saved. Save it as a "
                   "profile before the other profile is loaded? Yes asks for the profile's name; No drops the changes.")
                  .arg(QString::fromStdString(surveyData_->RetainedReportName))
            : Text("PROFILE_LOAD_SAVE_IN_PROFILE_FIRST",
                   "The survey has changes that are not saved. Save them in the profile \"%1\" before the other "
                   "profile is loaded? No drops them.")
                  .arg(profile);
    const auto answer = VeskPrompt::Ask(this, "PROFILE_LOAD_UNSAVED_CHANGES", question,
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question);
    // Only a plain No drops the changes; a box closed any other way keeps them.
    if (answer == QMessageBox::No) return true;
    if (answer != QMessageBox::Yes) return false;
    // The save decides the answer: if the user cancels it or it fails, this returns false and the
    // other profile is not loaded.
    return SaveInCurrentProfile();
}

// Uses the survey without testing for null, so a caller must have one, as SaveOrDropChanges makes
// sure of first.
bool CSetupTabPage::SaveInCurrentProfile(const QString& name, const QString& description)
{
    const VeskShell::SurveySaved saved = VeskShell::SaveSurveyAsProfile(this, *surveyData_, name, description);
    // Cancelling is the user's own choice and gets no message; the other unsuccessful outcomes are
    // reported below.
    if (saved == VeskShell::SurveySaved::Cancelled) return false;
    if (saved != VeskShell::SurveySaved::Saved) {
        VeskPrompt::Ask(this, "PROFILE_SAVE_FAILED",
                        Text("PROFILE_SAVE_FAILED", "The profile could not be saved; your changes are kept. Check that "
                                                    "the data folder can be written, then save again."),
                        QMessageBox::Ok, QMessageBox::Critical);
        return false;
    }
    // Has to wait for a successful save: with the mark cleared earlier, SaveOrDropChanges would
    // find nothing to ask about and the changes could be lost.
    surveyData_->ClearModified();
    return true;
}

bool CSetupTabPage::ReadStoredProfiles(std::list<VeskDb::Profile>& out)
{
    if (VeskDb::DbGetProfileList(&out) == 0) return true;
    // Drops whatever a failed read may have put in the list, so that it agrees with the message
    // that none are listed.
    out.clear();
    VeskPrompt::Ask(this, "MSG_PROFILE_LIST_NOT_READ",
                    Text("MSG_PROFILE_LIST_NOT_READ",
                         "The stored profiles could not be read from the configuration database: another program may "
                         "be writing to it. None are listed; open this page again in a moment."),
                    QMessageBox::Ok, QMessageBox::Warning);
    return false;
}
