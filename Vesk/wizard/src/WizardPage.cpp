// The wizard pages' base: the page buttons.
#include "VeskWizard/WizardPage.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/WizardWidgets.h"

namespace VeskWizard {

// Turns a page's button spec into one ordered list of buttons and has the row built from it.
// PageButtonRow makes the list: the page's own buttons, Help when it goes at the left, To Start,
// Back, Next, Close, and otherwise Help at the end. To Start, Back and Next appear only when Steps
// gives a target other than None. MakePageButtons passes the list to MakeButtonRow, and both
// CWizardPage::PageButtons and AddStepButtons go through it.
std::vector<RowButton> PageButtonRow(QWidget* page, const PageButtonSpec& spec)
{
    const Step from = spec.step;
    // The actions run on a click, long after this function has returned, so they hold copies of
    // the spec's function and the steps, not references. A spec's own move replaces SwitchStep
    // entirely.
    auto move = [page, spec, from](Step to) -> std::function<void()> {
        if (spec.move) return [move = spec.move, to] { move(to); };
        return [page, from, to] { SwitchStep(page, from, to); };
    };
    // Exactly one half of the pair names an icon: {0, style} with style icons, {program, -1}
    // without.
    auto icon = [&spec](unsigned program, QStyle::StandardPixmap style) {
        return spec.styleIcons ? std::pair<unsigned, int>{0, style} : std::pair<unsigned, int>{program, -1};
    };
    std::vector<RowButton> row = spec.own;
    for (RowButton& own : row) own.atLeft = true;

    const auto [helpIcon, helpStyle] = icon(kHelpIcon, QStyle::SP_DialogHelpButton);
    const RowButton help{.key = "IDC_BTN_HELP", .english = "Help", .icon = helpIcon, .styleIcon = helpStyle,
                         .action = [page] { ShowHelp(page); }, .atLeft = true};
    if (spec.helpAtLeft) row.push_back(help);
    if (const Step to = spec.toStart ? Steps::ToStart() : Step::None; to != Step::None) {
        const auto [program, style] = icon(kToStartIcon, QStyle::SP_MediaSkipBackward);
        row.push_back({.key = "IDC_BTN_TO_START", .english = "To Start", .icon = program, .styleIcon = style,
                       .action = move(to), .atLeft = spec.toStartAtLeft});
    }
    if (const Step to = spec.back ? Steps::Back(from) : Step::None; to != Step::None) {
        const auto [program, style] = icon(kBackIcon, QStyle::SP_ArrowBack);
        row.push_back({.key = spec.backKey, .english = "Back", .icon = program, .styleIcon = style, .action = move(to)});
    }
    if (const Step to = spec.next ? Steps::Next(from) : Step::None; to != Step::None) {
        const auto [program, style] = icon(kNextIcon, QStyle::SP_ArrowForward);
        row.push_back({.key = "IDC_BTN_NEXT_STEP", .english = "Next", .icon = program, .styleIcon = style,
                       .action = move(to), .made = spec.nextButton});
    }
    // The spec's beforeClose, when set, has to run first, while the program is still open.
    row.push_back({.key = "IDC_BTN_CLOSE", .english = "Close", .action = [page, beforeClose = spec.beforeClose] {
                       if (beforeClose) beforeClose();
                       CloseProgram(page);
                   }});
    // Help was built with atLeft true, so the copy in the row is corrected after it is added.
    if (!spec.helpAtLeft) {
        row.push_back(help);
        row.back().atLeft = false;
    }
    return row;
}

QHBoxLayout* MakePageButtons(QWidget* page, CCaptions& captions, const PageButtonSpec& spec)
{
    return MakeButtonRow(page, captions, PageButtonRow(page, spec));
}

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
    // The bar stands in as the page: SwitchStep climbs from it through its parents, the host
    // included, to find the view.
    QHBoxLayout* row = MakePageButtons(bar, bar->Captions(), spec);
    row->setContentsMargins(0, 0, 0, 0);
    bar->setLayout(row);
    if (auto* layout = qobject_cast<QVBoxLayout*>(host->layout())) layout->addWidget(bar);
}

}  // namespace VeskWizard

QHBoxLayout* CWizardPage::PageButtons(const VeskWizard::PageButtonSpec& spec)
{
    return VeskWizard::MakePageButtons(this, Captions(), spec);
}
