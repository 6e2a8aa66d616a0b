// The profile and report XML text: the one form in which surveys travel between PCs and files.
#pragma once

#include <string>

#include "VeskCore/SurveyData.h"
#include "VeskDb/VeskDb.h"

namespace pugi {
class xml_node;
}

// The document of the definition (profile form, or report form with the report-only elements).
// Numbers are written with "." whatever the locale; the text begins with the declaration, LF,
// CR LF and the root element, as other PCs and the central database expect.
void WriteConfigurationXml(const CSurveyReportDef& def, bool profileOnly, std::string& text);
// The profile form of a stored profile (its child arrays bound). Leaves the process-wide float
// precision alone, so it may run on any thread.
void ProfileToXml(const VeskDb::Profile& profile, std::string& text);

// Parses text and reads it into the definition: false (definition untouched) when it is no XML.
bool ParseConfigurationXml(CSurveyReportDef& def, const std::string& text);
// Resets the definition and reads every element below the document's root.
void ReadConfigurationXml(CSurveyReportDef& def, const pugi::xml_node& root);
// True when the text is a profile (or report) document: the root element "Configuration" with the
// elements every profile carries ("Version" may be missing, as the format allows). Other
// well-formed XML is not.
bool IsProfileXml(const std::string& text);
// Fills the profile from a document of either form: false, profile untouched, when the text is
// no XML or not a profile (IsProfileXml). The float precision comes from the document; the
// process-wide one is not touched.
bool ProfileFromXml(VeskDb::Profile& profile, const std::string& text);

// Writes the report form to the file (through a temporary file renamed into place): false when
// it cannot be written, a write-protected file of that name included (`error` as for
// ReplaceFileWithText).
bool SaveReportFile(const CSurveyReportDef& def, const std::string& path, int* error = nullptr);
// Reads a report file into the definition: false, definition untouched, when the file cannot be
// read or is no XML. The definition's global setup notes stay as they were.
bool LoadReportFile(CSurveyReportDef& def, const std::string& path);
// The Description of a report file, or "".
void ReadReportDescription(const std::string& path, std::string& description);
