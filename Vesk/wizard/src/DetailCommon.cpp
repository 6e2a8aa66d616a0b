// Helpers shared by the detail-data tabs: captions, typed numbers, sorted lists and grid moves.
#include "DetailCommon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CFListCtrl.h"
#include "Localization/Localization.h"
#include "VeskCore/UiText.h"

namespace VeskWizard {

using Def = ReportTessel::VeskReportDef;

std::string CaptionSet::Text(const char* key, const char* english) const
{
    std::string out;
    CUiLexicon::GetInstance()->Translate(out, section_, key, english);
    return out;
}

void CaptionSet::Add(QWidget* control, const char* key, const char* english)
{
    entries_.push_back({control, key, english});
    SetCaption(control, Text(key, english));
}

void CaptionSet::Apply() const
{
    for (const Entry& e : entries_) SetCaption(e.control, Text(e.key, e.english));
}

void SetCaption(QWidget* control, const std::string& text)
{
    const QString q = QString::fromStdString(text);
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(q);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(q);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(q);
    else
        control->setWindowTitle(q);
}

double TypedNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string NumberText(double value)
{
    std::string out;
    Localization::GetInst()->ToString(out, value);
    return out;
}

std::string NumberedName(const std::string& prefix, int sequenceNumber)
{
    return prefix + std::to_string(sequenceNumber + 1);
}

std::string ChannelTipText(const std::string& channel) { return channel.empty() ? "<no channel>" : channel; }

QPushButton* MoveButton(QWidget* parent, bool up, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(QApplication::style()->standardIcon(up ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(26, 26);
    return button;
}

void SetupTextGrid(CFListCtrl* grid)
{
    grid->SetExtendedStyle(grid->GetExtendedStyle() | fl::kExGridLines | fl::kExFullRowSelect);
    grid->SetFullRowSelect(0);
    grid->m_bHeaderSort = 0;
}

int TextGridWidth(CFListCtrl* grid)
{
    const int scrollBar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return std::max(60, grid->viewport()->width() - scrollBar - 5);
}

FLHandle AppendRow(CFListCtrl* grid, const std::vector<std::string>& texts, int profile)
{
    const FLHandle row = grid->InsertRow(fl::kRoot, fl::kAppend, texts.empty() ? std::string() : texts[0]);
    for (int c = 0; c < grid->GetColumnCount(); ++c) {
        if (c > 0 && c < static_cast<int>(texts.size())) grid->SetItemText(row, c, texts[static_cast<std::size_t>(c)]);
        if (profile >= 0) grid->SetItemControlProfile(row, c, profile);
    }
    return row;
}

std::vector<FLHandle> Rows(const CFListCtrl* grid)
{
    std::vector<FLHandle> rows;
    for (int i = 0; i < grid->GetChildCount(fl::kRoot); ++i) rows.push_back(grid->GetChildRow(fl::kRoot, i));
    return rows;
}

bool MoveFocusedRow(CFListCtrl* grid, bool up)
{
    const FLHandle row = grid->GetFocusRow();
    if (row == fl::kNoRow) return false;
    const FLHandle other = grid->GetNextRow(row, up ? fl::kPrevSibling : fl::kNextSibling);
    if (other == fl::kNoRow) return false;
    grid->SwapRows(row, other);
    return true;
}

}  // namespace VeskWizard
