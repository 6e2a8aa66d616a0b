// Test environment of the wizard: one application, a data folder, a scripted prompt, sample folders.
#pragma once

#include <QApplication>
#include <QList>
#include <QUrl>
#include <initializer_list>
#include <string>

#include "Tessel/VeskReportDef.h"

class CSurveyData;

namespace WizardTest {

// The application; made on first use with the data folder prepared from the built program files.
QApplication& App();
const std::string& RootFolder();
// The program's survey data, opened on the test data folder.
CSurveyData* Survey();
// Writes a history-file folder: instrument "Furnace 2" with groups "Zone A" (points "TC 1",
// "TC 4", "Roof") and "Zone B"; returns the folder.
std::string SampleHistoryFolder();
// The text of a PDF file as `pdftotext -layout` reads it (empty when it cannot be read).
std::string PdfText(const std::string& pdf);
// Grabs a widget, once pending events are handled, to "<root>/<name>.png" (and to
// $VESK_WIZARD_PNG_DIR when set, to look at); the path.
std::string Grab(QWidget* widget, const std::string& name);
// Every label, button, group title, line edit and grid heading below `root` shows a text, never a
// lexicon key (ShellTest::LooksLikeKey).
void ExpectNoRawKeys(QWidget* root);
// Each key has an English text shipped in the lexicon, not only the one written beside it.
void ExpectShipped(std::initializer_list<const char*> keys);
// The local generated-report records of `number` (the reports whose upload has not succeeded).
int GeneratedReportRecords(const std::string& number);
// A thermocouple entry of the survey definition (type 0 survey, 1 control) in its tab's order.
ReportTessel::VeskReportDef::Thermocouple Tc(int type, int seq, const std::string& channel = {},
                                             const std::string& comment = {});

// Drags a local file onto a field and drops it there, as a file manager does: the file's address
// as a URL and, with a line end, as text.
void DropFile(QWidget* field, const QString& path);
// Drags the addresses `urls` onto a field as a file manager does and drops them there, even when
// the field refused the drag; whether it took the drag.
bool DropUrls(QWidget* field, const QList<QUrl>& urls);

}  // namespace WizardTest
