// What the tab pages of the initial setup share: captions by lexicon key, their row of buttons.
#pragma once

#include <QString>
#include <list>

#include "VeskShell/ButtonRow.h"
#include "VeskShell/Pages.h"

class QAbstractButton;
class QGroupBox;
class QLabel;
class QPushButton;
class CVeskView;
namespace VeskDb {
struct Profile;
}  // namespace VeskDb

// A tab page whose captioned controls carry lexicon keys: each is bound to its key when made and
// shows the key's text (the key itself when the lexicon has none).
class CSetupTabPage : public CBaseDialog {
    Q_OBJECT
public:
    CSetupTabPage(Step page, const char* section, QWidget* parent = nullptr);

    const char* Section() const { return section_; }

    // The page's Next, where its row has one (null otherwise).
    QPushButton* NextButton() const { return next_; }

    // The text of a key in the current language: `english` when the lexicon has none (the key
    // itself when `english` is null).
    static QString Text(const char* key, const char* english = nullptr);

protected:
    // Made with their key as object name and bound to it.
    QLabel* MakeLabel(const char* key);
    // A label that names `field`: its mnemonic takes the focus there.
    QLabel* MakeLabel(const char* key, QWidget* field);
    QGroupBox* MakeGroup(const char* key);
    template <typename Button>
    Button* MakeButton(const char* key)
    {
        auto* button = new Button(this);
        Caption(button, key);
        return button;
    }
    // A tab's row for PageButtons: `left` at the left, To Start at the right. `inertNext` puts a
    // Next before it that leads nowhere (the setup notes tab has always shown one).
    PageButtonSpec TabButtons(QWidget* left = nullptr, bool inertNext = false);
    // The wizard view the page lives in, or null.
    CVeskView* View() const;
    // Before another profile replaces the survey: when the survey holds changes that are not
    // saved, asks whether to save them in the profile named (or, for a survey loaded from a
    // retained report, as a profile whose name is asked for) first. False when the user cancels
    // or the save fails (which is said); the survey is then left as it is.
    bool SaveOrDropChanges();
    // Saves the survey as the profile `name`, or with none in its own profile (a retained report's
    // survey: under a name asked for), and clears its changes (VeskShell::SaveSurveyAsProfile).
    // When the save fails, says so and leaves the changes marked, so that closing still offers to
    // save them; false then, and when the user declined.
    bool SaveInCurrentProfile(const QString& name = {}, const QString& description = {});
    // The stored profiles, in their stored order. When they cannot be read, says so and leaves
    // `out` empty: a list with none would read as profiles that are gone.
    bool ReadStoredProfiles(std::list<VeskDb::Profile>& out);

private:
    const char* section_;

protected:
    QPushButton* next_ = nullptr;  // set by the row that makes Next
};
