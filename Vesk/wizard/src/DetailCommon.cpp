// Helpers shared by the detail-data tabs: typed numbers, sorted lists and grid moves.
#include "DetailCommon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QHelpEvent>
#include <QToolTip>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CFListCtrl.h"
#include "Localization/Localization.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/WizardWidgets.h"

namespace VeskWizard {

using Def = ReportTessel::VeskReportDef;

// The text follows Localization's number format, so it can carry fewer decimals than the value.
// Code that must keep the exact value holds the double beside the text, as the correction tabs do.
std::string NumberText(double value)
{
    std::string out;
    Localization::GetInst()->ToString(out, value);
    return out;
}

// Stored numbers count from 0 and shown ones from 1: prefix "TC" with number 0 gives "TC1".
std::string NumberedName(const std::string& prefix, int sequenceNumber)
{
    // Widened first: a stored number may be the largest int.
    return prefix + std::to_string(static_cast<long long>(sequenceNumber) + 1);
}

std::string ChannelTipText(const std::string& channel) { return channel.empty() ? "<no channel>" : channel; }

QPushButton* IconButton(QWidget* parent, QStyle::StandardPixmap icon, const char* name)
{
    auto* button = new QPushButton(parent);
    if (name != nullptr) button->setObjectName(name);
    button->setIcon(QApplication::style()->standardIcon(icon));
    button->setIconSize(QSize(16, 16));
    return button;
}

namespace {

// A small button with a 16 x 16 arrow that moves the focused row.
QPushButton* MoveButton(QWidget* parent, bool up, const char* name)
{
    QPushButton* button = IconButton(parent, up ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown, name);
    button->setFixedSize(26, 26);
    return button;
}

}  // namespace

// The buttons take the grid's parent, so the grid needs its parent before this call. The returned
// row belongs to no layout yet; the caller adds it to one.
QHBoxLayout* GridWithMoveButtons(CBaseDialog* page, CFListCtrl* grid, std::function<void(bool up)> move)
{
    QWidget* parent = grid->parentWidget();
    auto* row = new QHBoxLayout;
    row->addWidget(grid, 1);
    auto* moves = new QVBoxLayout;
    QPushButton* up = MoveButton(parent, true, "IDC_BTN_MOVE_UP");
    QPushButton* down = MoveButton(parent, false, "IDC_BTN_MOVE_DOWN");
    page->Tip(up, "IDS_TIP_MOVE_UP", "Move the chosen row up");
    page->Tip(down, "IDS_TIP_MOVE_DOWN", "Move the chosen row down");
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addStretch(1);
    row->addLayout(moves);
    // With `page` as the context object the connection ends when the page is destroyed. Each
    // lambda holds its own copy of `move`, so whatever that captures must live as long as the
    // page.
    QObject::connect(up, &QPushButton::clicked, page, [move] { move(true); });
    QObject::connect(down, &QPushButton::clicked, page, [move] { move(false); });
    return row;
}

std::vector<Def::Thermocouple> SurveyThenControl(std::vector<Def::Thermocouple> tcs)
{
    // Normal thermocouples come first, then the sequence number decides: normal 1, other 0, normal
    // 0 becomes normal 0, normal 1, other 0. Entries equal in both keep their given order.
    std::stable_sort(tcs.begin(), tcs.end(), [](const auto& a, const auto& b) {
        const bool an = a.Type == Def::Thermocouple::TYPE_NORMAL;
        const bool bn = b.Type == Def::Thermocouple::TYPE_NORMAL;
        if (an != bn) return an;
        return a.SequenceNumber < b.SequenceNumber;
    });
    return tcs;
}

// The grid is the filter's QObject parent and deletes it, so a caller can create one with new and
// keep no pointer.
ChannelTipFilter::ChannelTipFilter(CFListCtrl* grid, std::function<std::string(int row)> tip)
    : QObject(grid), grid_(grid), tip_(std::move(tip))
{
    // The filter sits on the viewport, not the grid, because the viewport receives the tool tip
    // events of the cells. Their positions are then already in viewport coordinates.
    grid->viewport()->installEventFilter(this);
}

bool ChannelTipFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    FLHandle row = fl::kNoRow;
    int column = -1;
    grid_->HitTest(help->pos().x(), help->pos().y(), &row, &column);
    // The callback runs only for a hit on a row in column 0; elsewhere the empty text hides a tip
    // still showing from another cell.
    const std::string tip = row != fl::kNoRow && column == 0 ? tip_(grid_->GetRowIndex(row)) : "";
    if (tip.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), QString::fromStdString(tip), grid_->viewport());
    // The event counts as handled even without a tip, so the viewport does no tool tip handling of
    // its own.
    return true;
}

int TextGridWidth(CFListCtrl* grid)
{
    const int scrollBar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // With a 400 pixel viewport and a 17 pixel scroll bar this gives 378; a viewport of 70 would
    // give 48 and is raised to 60.
    return std::max(60, grid->viewport()->width() - scrollBar - 5);
}

FLHandle AppendRow(CFListCtrl* grid, const std::vector<std::string>& texts, int profile)
{
    const FLHandle row = grid->InsertRow(fl::kRoot, fl::kAppend, texts.empty() ? std::string() : texts[0]);
    for (int c = 0; c < grid->GetColumnCount(); ++c) {
        // Column 0 got its text from InsertRow. Columns without a text stay as inserted, and texts
        // beyond the last column are ignored.
        if (c > 0 && c < static_cast<int>(texts.size())) grid->SetItemText(row, c, texts[static_cast<std::size_t>(c)]);
        if (profile >= 0) grid->SetItemControlProfile(row, c, profile);
    }
    return row;
}

std::vector<FLHandle> Rows(const CFListCtrl* grid)
{
    std::vector<FLHandle> rows;
    // The handles are a snapshot: rows added or deleted later do not show in the vector.
    for (int i = 0; i < grid->GetChildCount(fl::kRoot); ++i) rows.push_back(grid->GetChildRow(fl::kRoot, i));
    return rows;
}

}  // namespace VeskWizard
