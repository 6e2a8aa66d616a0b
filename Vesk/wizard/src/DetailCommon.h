// Internal helpers of the detail-data tabs: grid set-up, rows, moves and small controls.
#pragma once

#include <QObject>
#include <QStyle>
#include <functional>
#include <string>
#include <vector>

#include "FListModel.h"
#include "Tessel/VeskReportDef.h"
#include "VeskShell/Pages.h"
#include "VeskWizard/WizardPage.h"

class CFListCtrl;
class QHBoxLayout;
class QPushButton;

namespace VeskWizard {

// A value with the configured number of decimals.
std::string NumberText(double value);
// "%s%d" of a prefix and a 0-based sequence number.
std::string NumberedName(const std::string& prefix, int sequenceNumber);

// The channel of a thermocouple as a tip: "<no channel>" when it has none.
std::string ChannelTipText(const std::string& channel);
// A push button showing a 16 x 16 icon of the style.
QPushButton* IconButton(QWidget* parent, QStyle::StandardPixmap icon, const char* name = nullptr);
// The grid with its up and down buttons beside it, their tips bound on `page`; a click calls
// `move` with true for up.
QHBoxLayout* GridWithMoveButtons(CBaseDialog* page, CFListCtrl* grid, std::function<void(bool up)> move);
// The client width less a vertical scroll bar and 5 pixels.
int TextGridWidth(CFListCtrl* grid);
// Appends a row under the root with one text per column; every cell gets `profile` (>= 0).
FLHandle AppendRow(CFListCtrl* grid, const std::vector<std::string>& texts, int profile);
// The root's children in order.
std::vector<FLHandle> Rows(const CFListCtrl* grid);

// Survey thermocouples before all others, each group by sequence number.
std::vector<ReportTessel::VeskReportDef::Thermocouple> SurveyThenControl(
    std::vector<ReportTessel::VeskReportDef::Thermocouple> tcs);

// Gives a grid's first column a tip from `tip` (the row's index among the root's children; no
// tip when it answers empty).
class ChannelTipFilter : public QObject {
public:
    ChannelTipFilter(CFListCtrl* grid, std::function<std::string(int row)> tip);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CFListCtrl* grid_;
    std::function<std::string(int row)> tip_;
};

}  // namespace VeskWizard
