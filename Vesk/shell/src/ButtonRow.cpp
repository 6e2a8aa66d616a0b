// The one builder of the rows of page buttons.
#include "VeskShell/ButtonRow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "VeskShell/Pages.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"

// Turns a description of a page's buttons into laid-out widgets. `PageButtonRow` works out which
// buttons a step gets and in what order, as plain `RowButton` records; this function then creates
// them, binds their captions and connects their clicks. `MakePageButtons` chains the two, and
// `AddStepButtons` does the same inside a bar of its own for a host widget. The two halves share
// the `atLeft` flag: order within each side is kept, and a stretch separates the sides.
QHBoxLayout* MakeButtonRow(QWidget* parent, CCaptions& captions, const std::vector<RowButton>& buttons)
{
    auto* row = new QHBoxLayout;
    auto place = [&](const RowButton& b) {
        // A ready-made widget is placed as it is; of its record only `atLeft` still counts.
        if (b.control != nullptr) {
            row->addWidget(b.control);
            return;
        }
        // A button of a caption alone (Close) is a plain push button, as the pages always made it.
        CImageButton* imaged = b.icon != 0 || b.styleIcon >= 0 ? new CImageButton(parent) : nullptr;
        QPushButton* button = imaged != nullptr ? imaged : new QPushButton(parent);
        // Inside a dialog, an auto-default button would be pressed by Enter typed in an input
        // field.
        button->setAutoDefault(false);
        if (b.name != nullptr) button->setObjectName(b.name);
        if (b.icon != 0) {
            imaged->LoadIcon(b.icon, 16, 16);
        } else if (b.styleIcon >= 0) {
            button->setIcon(QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(b.styleIcon)));
            button->setIconSize(QSize(16, 16));
        }
        captions.Bind(button, b.key, b.english);
        // `parent` is the connection's context, so the action cannot run after the page it
        // captured is gone.
        if (b.action) QObject::connect(button, &QPushButton::clicked, parent, b.action);
        if (b.made != nullptr) *b.made = button;
        row->addWidget(button);
    };
    for (const RowButton& b : buttons)
        if (b.atLeft) place(b);
    row->addStretch(1);
    for (const RowButton& b : buttons)
        if (!b.atLeft) place(b);
    return row;
}

std::vector<RowButton> PageButtonRow(QWidget* page, const PageButtonSpec& spec)
{
    const Step from = spec.step;
    // The returned closures hold copies, since they run long after `spec` has gone. A `move` given
    // in the spec wins; otherwise the view is looked up at the click, so the page may be placed in
    // it after the row is built.
    auto move = [page, spec, from](Step to) -> std::function<void()> {
        if (spec.move) return [move = spec.move, to] { move(to); };
        return [page, from, to] {
            for (QWidget* up = page; up != nullptr; up = up->parentWidget())
                if (auto* view = qobject_cast<CVeskView*>(up)) return view->SwitchPage(from, to, -1);
        };
    };
    auto icon = [&spec](unsigned program, QStyle::StandardPixmap style) {
        // One of the two is always switched off: 0 means no program icon, -1 no style icon,
        // because 0 is itself a valid style icon.
        return spec.styleIcons ? std::pair<unsigned, int>{0, style} : std::pair<unsigned, int>{program, -1};
    };

    // Every button a row can have, by its place in an order.
    std::vector<std::pair<PageButton, RowButton>> made;
    if (!spec.tab) {
        const auto [program, style] = icon(kHelpIcon, QStyle::SP_DialogHelpButton);
        made.push_back({PageButton::Help, {.key = "IDC_BTN_HELP", .english = "Help", .icon = program,
                                           .styleIcon = style, .action = [page] { ShowHelp(page); }}});
    }
    // A step without such a target gives `None`, and the button is left out.
    if (const Step to = spec.toStart ? Steps::ToStart() : Step::None; to != Step::None) {
        const auto [program, style] = icon(kToStartIcon, QStyle::SP_MediaSkipBackward);
        made.push_back({PageButton::ToStart, {.key = "IDC_BTN_TO_START", .english = "To Start", .icon = program,
                                              .styleIcon = style, .action = move(to), .name = spec.toStartName}});
    }
    if (const Step to = spec.back ? Steps::Back(from) : Step::None; to != Step::None) {
        const auto [program, style] = icon(kBackIcon, QStyle::SP_ArrowBack);
        made.push_back(
            {PageButton::Back, {.key = spec.backKey, .english = spec.backEnglish, .icon = program, .styleIcon = style, .action = move(to)}});
    }
    if (const Step to = spec.next ? Steps::Next(from) : Step::None; to != Step::None) {
        const auto [program, style] = icon(kNextIcon, QStyle::SP_ArrowForward);
        made.push_back({PageButton::Next, {.key = spec.nextKey, .english = "Next", .icon = program, .styleIcon = style,
                                           .action = move(to), .made = spec.nextButton}});
    }
    if (!spec.tab)
        made.push_back({PageButton::Close, {.key = spec.closeKey, .english = "Close",
                                            .action = [page, beforeClose = spec.beforeClose] {
                                                if (beforeClose) beforeClose();
                                                CloseProgram(page);
                                            }}});

    std::vector<RowButton> row;
    // The page's own left-hand buttons come before any standard one, whatever `order` says.
    for (const RowButton& own : spec.own)
        if (own.atLeft) row.push_back(own);
    bool atLeft = true;
    bool ownPlaced = false;
    auto ownAtRight = [&] {
        ownPlaced = true;
        for (const RowButton& own : spec.own)
            if (!own.atLeft) row.push_back(own);
    };
    // Moves a button from `made` to the row. Erasing it keeps a repeated entry in `order` from
    // adding it twice; one that was not made is skipped.
    auto take = [&](PageButton which) {
        const auto found = std::find_if(made.begin(), made.end(), [which](const auto& b) { return b.first == which; });
        if (found == made.end()) return;
        row.push_back(found->second);
        row.back().atLeft = atLeft;
        made.erase(found);
    };
    const bool ownNamed = std::ranges::find(spec.order, PageButton::Own) != spec.order.end();
    for (const PageButton which : spec.order) {
        if (which == PageButton::Stretch) {
            atLeft = false;
            // Without an `Own` entry, the page's right-hand buttons follow the gap directly.
            if (!ownNamed) ownAtRight();
        } else if (which == PageButton::Own) {
            ownAtRight();
        } else {
            take(which);
        }
    }
    // Buttons that `order` does not name still appear, at the right in the order made. With all
    // five made and `order` Help, Stretch, Next, the row is Help, gap, own buttons, Next, To
    // Start, Back, Close.
    atLeft = false;
    if (!ownPlaced) ownAtRight();
    while (!made.empty()) take(made.front().first);
    return row;
}

QHBoxLayout* MakePageButtons(QWidget* page, CCaptions& captions, const PageButtonSpec& spec)
{
    return MakeButtonRow(page, captions, PageButtonRow(page, spec));
}

QHBoxLayout* CBaseDialog::PageButtons(const PageButtonSpec& spec) { return MakePageButtons(this, Captions(), spec); }

namespace {

// The row of a host's own buttons. It is a registered page, so a change of language reaches it
// with every other page.
class CStepButtonBar : public CBaseDialog {
public:
    explicit CStepButtonBar(QWidget* parent) : CBaseDialog(0, parent) { setAutoFillBackground(false); }
};

}  // namespace

void AddStepButtons(QWidget* host, const PageButtonSpec& spec)
{
    auto* bar = new CStepButtonBar(host);
    // The bar acts as the page here, so a click searches from it up through `host` for the view.
    QHBoxLayout* row = bar->PageButtons(spec);
    row->setContentsMargins(0, 0, 0, 0);
    bar->setLayout(row);
    if (auto* layout = qobject_cast<QVBoxLayout*>(host->layout())) layout->addWidget(bar);
}
