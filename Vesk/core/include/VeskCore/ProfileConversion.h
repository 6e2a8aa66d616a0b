// Conversion between a stored profile and the survey definition the wizard edits.
#pragma once

#include <cstddef>
#include <string>

#include "VeskCore/SurveyData.h"
#include "VeskDb/VeskDb.h"

// Fills the survey definition from a profile whose child arrays are bound, reads the global setup
// notes from the configuration database and makes the profile's float precision the process-wide
// one (GUI thread: every number on screen and in the report follows it).
void ProfileToReportDef(CSurveyReportDef& def, const VeskDb::Profile& profile);
// Makes the definition's report language, date and time formats and temperature unit (for display
// and data alike) Localization's, so the report is written in them.
void ApplyReportFormats(const CSurveyReportDef& def);
// Fills the profile's columns and rebuilds its child arrays from the survey definition; its id,
// name, description and report-name key stay. FloatPrecision is the process-wide precision.
void ReportDefToProfile(VeskDb::Profile& profile, const CSurveyReportDef& def);

// The longest text a column of the configuration database keeps whole, in bytes; a longer one is
// stored cut. The one limit for every stored text: a profile's texts and name, a typed text, the
// central database's encrypted password.
inline constexpr std::size_t kProfileTextBytes = 254;
// The first text of the profile's columns and child rows that the database would store cut (a
// picture picked from a deep folder, a text from a retained report or another PC); null when
// every text fits. The approval row is not looked at: it is made again from the company lines
// whenever a profile is loaded. `field`, when given, receives the name of the field that holds it
// as the profile text names it ("CustomerName", "ThermalImage.Path"), "" when every text fits.
// Every profile stored, saved here or received from elsewhere, passes this one check.
const std::string* ProfileTextNotKept(const VeskDb::Profile& profile, std::string* field = nullptr);

// The same conversions for work off the GUI thread (profile texts for other PCs and the central
// database): the float precision travels in the definition's FloatPrecision and the process-wide
// one is neither read nor changed.
void ProfileToReportDefDetached(CSurveyReportDef& def, const VeskDb::Profile& profile);
void ReportDefToProfileDetached(VeskDb::Profile& profile, const CSurveyReportDef& def);

// Windows paper-size numbers and their lower-case names: an unknown name gives 9 (A4), an
// unknown number "a4".
int PageFormatNameToId(const std::string& name);
std::string PageFormatIdToName(int id);
