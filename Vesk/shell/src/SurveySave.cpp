// Saving the survey as a profile under the name the user gave, or asked for.
#include "VeskShell/SurveySave.h"

#include "VeskCore/SurveyData.h"
#include "VeskDb/VeskDb.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/ShellText.h"

namespace VeskShell {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Empty when the survey belongs to no profile; SaveSurveyAsProfile then has to ask for a name
// unless it is given one.
QString ProfileASaveWritesTo(const CSurveyData& survey)
{
    return survey.BelongsToProfile() ? Q(survey.GetProfile().Name) : QString();
}

// The name comes from `name`, else from the survey's own profile, else from the user. Failed is
// returned without a message here, so telling the user is left to the caller.
SurveySaved SaveSurveyAsProfile(QWidget* parent, CSurveyData& survey, const QString& name, const QString& description)
{
    QString target = name.trimmed();
    if (target.isEmpty() && survey.BelongsToProfile()) target = Q(survey.GetProfile().Name);
    if (target.isEmpty()) {
        // The survey is a retained report's: the profile loaded before it is no place for it.
        QString typed = Q(survey.RetainedReportName);
        // `typed` goes in as the report's name, for the user to accept or change, and comes back
        // as the answer.
        if (!VeskPrompt::Prompt().Text(parent, UiText("IDS_SAVE_AS_PROFILE", "Save as profile"),
                                       UiText("MSG_PROFILE_NAME_FOR_REPORT",
                                              "The survey was loaded from the retained report \"%1\". Type the name "
                                              "of the profile to save it as:")
                                           .arg(Q(survey.RetainedReportName)),
                                       typed))
            return SurveySaved::Cancelled;
        target = typed.trimmed();
        // An answer of spaces alone counts as empty. The user is told, but not asked again.
        if (target.isEmpty()) {
            VeskPrompt::Ask(parent, "PROFILE_NAME_EMPTY", UiText("PROFILE_NAME_EMPTY", "Please enter a name for the new profile."),
                            QMessageBox::Ok, QMessageBox::Warning);
            return SurveySaved::Cancelled;
        }
    }
    // Another stored profile of that name is the user's to give up, not the save's.
    VeskDb::Profile stored;
    // Case is ignored, so a survey of profile "Oven 1" saved as "oven 1" goes to its own profile
    // without a question.
    const bool own = survey.BelongsToProfile() && target.compare(Q(survey.GetProfile().Name), Qt::CaseInsensitive) == 0;
    // The lookup also fills `stored`, so the question shows the name as it is stored, not as
    // typed.
    if (!own && survey.FindProfile(target.toStdString(), stored) &&
        VeskPrompt::Ask(parent, "MSG_REPLACE_PROFILE",
                        UiText("MSG_REPLACE_PROFILE",
                               "The profile \"%1\" exists already. Replace what it holds with this survey?")
                            .arg(Q(stored.Name)),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) != QMessageBox::Yes)
        return SurveySaved::Cancelled;
    const int rc = survey.SaveAsProfile(target.toStdString(), description.toStdString());
    // The user is told here which text is too long, so this does not count as Failed.
    if (rc == kProfileTextTooLong) {
        SayProfileTextTooLong(parent, survey.GetTextNotKept());
        return SurveySaved::Cancelled;
    }
    return rc == 0 ? SurveySaved::Saved : SurveySaved::Failed;
}

}  // namespace VeskShell
