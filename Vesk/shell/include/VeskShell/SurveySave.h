// Saving the survey as a profile: which profile it goes to is always the user's word.
#pragma once

#include <QString>

class CSurveyData;
class QWidget;

namespace VeskShell {

enum class SurveySaved {
    Saved,      // stored, and the survey's profile now
    Cancelled,  // the user declined a question; nothing stored
    Failed,     // the database refused; nothing stored, the caller says so (a text too long is said here)
};

// Saves the survey as the profile `name` (spaces around it are none of it). With no name it goes
// to the survey's own profile, or, for a survey loaded from a retained report, to a profile whose
// name is asked for (the report's name proposed): such a survey is never written over the profile
// that happened to be loaded before it. Replacing a stored profile other than the survey's own is
// asked first. `description` is a new profile's (or, when not empty, the replaced one's).
SurveySaved SaveSurveyAsProfile(QWidget* parent, CSurveyData& survey, const QString& name = {},
                                const QString& description = {});

// The profile a save without a name writes to, for the questions that name it: the survey's own
// profile, or empty for a survey loaded from a retained report (a name is asked then).
QString ProfileASaveWritesTo(const CSurveyData& survey);

}  // namespace VeskShell
