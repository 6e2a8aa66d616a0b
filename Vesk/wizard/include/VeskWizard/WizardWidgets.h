// Small helpers the wizard pages share: captions, sorted combo boxes, times, page navigation.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

#include "FListTypes.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/wintypes.h"
#include "VeskShell/Steps.h"
#include "VeskWizard/DataSourceModel.h"

class QComboBox;
class QLineEdit;
class CBaseDialog;
class CFListCtrl;
class QWidget;
class CSurveyData;

namespace VeskWizard {

// Binds a grid's column heading to its lexicon key on the page (see CCaptions).
void CaptionColumn(CBaseDialog* page, CFListCtrl* grid, int column, const char* key, const char* english);
// Inserts `text` where a sorted combo box would (case-insensitive order) with `data`; its index.
int AddSorted(QComboBox* combo, const QString& text, int data);

QDateTime ToDateTime(const SYSTEMTIME& time);
SYSTEMTIME ToSystemTime(const QDateTime& time);
// The same from a picker's date and time, which need not make a valid local QDateTime (a time the
// clock skips does not).
SYSTEMTIME ToSystemTime(const QDate& date, const QTime& clock);
// The date pickers' display format: the profile's date format, else day/month/year.
QString PickerDateFormat(CSurveyData* survey);

// One column of a page's grid: its heading's lexicon key and English text, its share of the
// grid's width (percent) and how its cells align. A page names its grid's columns by an
// enumeration in their order and describes them in a table of these, so a column is one entry in
// each.
struct GridColumn {
    const char* key;
    const char* english;
    int share;
    int format = fl::kFormatLeft;
};
// Inserts the table's columns in order, each its share of `width`, and binds their headings on the
// page; `keepShares` keeps each at its share as the grid resizes (a page that sizes them itself
// when shown sizes them by SetGridColumnWidths).
void InsertGridColumns(CBaseDialog* page, CFListCtrl* grid, const std::vector<GridColumn>& columns, int width,
                       bool keepShares = true);
// Sets each of the table's columns to its share of `width`.
void SetGridColumnWidths(CFListCtrl* grid, const std::vector<GridColumn>& columns, int width);

// What the user reads about a library of the program that could not be loaded: which file, where
// it was looked for and why; empty for kind NONE.
QString LoadProblemText(const ixorplugincreator::LoadProblem& problem);

// A file dragged from the file manager onto a path field is taken as a browse would take it:
// `taken` gets its local path. Without this the field put the drag's text, the file's address
// ("file:///..."), at the drop point, a path no picture could be read from. Drops of other text
// stay the field's own.
void TakeDroppedFile(QLineEdit* field, std::function<void(const QString& path)> taken);

// What a source's path field names: a file (an archive database) or a folder (of history files).
enum class DroppedPath { File, Folder };

// One local file or folder dragged from the file manager onto a path field is taken as a browse
// would take it, when it is of the kind `wanted` names at that moment: `taken` gets its local path.
// Any other drag of addresses (a file where a folder is wanted, a remote address, several items) is
// refused: the field would put the addresses' text, "file:///..." with a line end, into the path,
// which then named nothing to connect to. Drops of plain text stay the field's own.
void TakeDroppedPath(QLineEdit* field, std::function<DroppedPath()> wanted,
                     std::function<void(const QString& path)> taken);

// The page buttons' move to another step through the view (Close and Help: VeskShell/Pages.h).
void SwitchStep(QWidget* page, Step fromStep, Step toStep, int subIndex = -1);

}  // namespace VeskWizard
