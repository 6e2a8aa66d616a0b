// Every page of the navigation tree shown in the main window: no raw text keys, no cut-off captions or
// tabs, no mnemonic claimed twice.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "CFListCtrl.h"
#include "ShellFixture.h"
#include "VeskSetup/InitialSetup.h"
#include "VeskSetup/ProfilePages.h"
#include "VeskSetup/WelcomePage.h"
#include "VeskShell/MainFrame.h"
#include "VeskShell/NavigationView.h"
#include "VeskShell/VeskApp.h"
#include "VeskWizard/Register.h"

using namespace ShellTest;

namespace {

// A lexicon key that was shown instead of its text: an all-caps identifier with underscores.
bool LooksLikeKey(const QString& text)
{
    static const QRegularExpression key(QStringLiteral("\\b[A-Z][A-Z0-9]*(_[A-Z0-9]+)+\\b"));
    return key.match(text).hasMatch();
}

// The captions a user reads on the visible part of `root`, each with where it sits.
std::vector<std::pair<QString, QString>> VisibleCaptions(QWidget* root)
{
    std::vector<std::pair<QString, QString>> captions;
    const auto add = [&](QWidget* w, const QString& text) {
        captions.emplace_back(text, QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName());
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) add(w, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) add(w, button->text());
        if (auto* group = qobject_cast<QGroupBox*>(w)) add(w, group->title());
        if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) add(w, tabs->tabText(i));
        }
        if (auto* header = qobject_cast<QHeaderView*>(w); header != nullptr && header->model() != nullptr) {
            for (int i = 0; i < header->count(); ++i) {
                add(w, header->model()->headerData(i, header->orientation()).toString());
            }
        }
        if (auto* grid = dynamic_cast<CFListCtrl*>(w)) {
            for (int i = 0; i < grid->GetColumnCount(); ++i) add(w, QString::fromStdString(grid->GetColumnHeading(i)));
        }
    }
    return captions;
}

// Captions a layout squeezed below the width they need: cut off on screen.
std::vector<QString> SqueezedCaptions(QWidget* root)
{
    std::vector<QString> squeezed;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && !label->wordWrap()) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
        if (text.isEmpty()) continue;
        // A button made narrower on purpose (the "..." buttons) keeps its fixed width.
        if (w->width() < w->sizeHint().width() && w->maximumWidth() >= w->sizeHint().width()) {
            squeezed.push_back(QStringLiteral("%1 \"%2\" %3 < %4")
                                   .arg(w->objectName(), text)
                                   .arg(w->width())
                                   .arg(w->sizeHint().width()));
        }
    }
    // Grid headings narrower than their text (the grids size their columns themselves).
    for (auto* grid : root->findChildren<CFListCtrl*>()) {
        if (!grid->isVisibleTo(root) || !grid->HasHeading() || grid->Heading() == nullptr) continue;
        const QFontMetrics metrics(grid->Heading()->font());
        for (int c = 0; c < grid->GetColumnCount(); ++c) {
            const QString text = QString::fromStdString(grid->GetColumnHeading(c));
            if (metrics.horizontalAdvance(text) + 4 > grid->GetColumnWidth(c)) {
                squeezed.push_back(QStringLiteral("%1 heading \"%2\" %3 < %4")
                                       .arg(grid->objectName(), text)
                                       .arg(grid->GetColumnWidth(c))
                                       .arg(metrics.horizontalAdvance(text) + 4));
            }
        }
    }
    return squeezed;
}

// Mnemonic letters two visible controls claim at once: Alt+letter then reaches only one of them.
std::vector<QString> ClashingMnemonics(QWidget* root)
{
    static const QRegularExpression mnemonic(QStringLiteral("(?<!&)&([^&\\s])"));
    std::map<QChar, QString> owners;
    std::vector<QString> clashes;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !w->isEnabled()) continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
        if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->buddy() != nullptr) text = label->text();
        const QRegularExpressionMatch match = mnemonic.match(text);
        if (!match.hasMatch()) continue;
        const QChar letter = match.captured(1).at(0).toLower();
        const auto [it, added] = owners.emplace(letter, text);
        if (!added) clashes.push_back(QStringLiteral("Alt+%1: \"%2\" and \"%3\"").arg(letter, it->second, text));
    }
    return clashes;
}

// Tabs a tab bar cannot show whole: scroll arrows shown, a tab past the bar's end or narrower than its
// text needs (elided).
std::vector<QString> HiddenTabs(QWidget* root)
{
    std::vector<QString> hidden;
    for (auto* bar : root->findChildren<QTabBar*>()) {
        if (!bar->isVisibleTo(root) || bar->count() == 0) continue;
        for (auto* arrow : bar->findChildren<QToolButton*>()) {
            if (arrow->isVisibleTo(bar)) {
                hidden.push_back(QStringLiteral("%1: scroll arrows shown").arg(bar->parentWidget()->objectName()));
                break;
            }
        }
        const QFontMetrics metrics(bar->font());
        const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < bar->count(); ++i) {
            const QRect rect = bar->tabRect(i);
            QString text = bar->tabText(i);
            text.remove(QRegularExpression(QStringLiteral("&(?=[^&])")));
            // The text and the style's padding: the style draws the text inside that padding, so a
            // narrower tab shows it elided or clipped.
            const int needs = metrics.horizontalAdvance(text) + padding;
            if (rect.left() < 0 || rect.right() >= bar->width() || rect.width() < needs) {
                hidden.push_back(QStringLiteral("tab \"%1\" at %2..%3 (needs %4) in a bar %5 wide")
                                     .arg(bar->tabText(i))
                                     .arg(rect.left())
                                     .arg(rect.right())
                                     .arg(needs)
                                     .arg(bar->width()));
            }
        }
    }
    return hidden;
}

// The program's main window with its pages registered as the program registers them; message
// boxes are answered and recorded while it is open.
struct ProgramWindow {
    ProgramWindow()
    {
        App();
        RegisterSetupPages();
        VeskWizard::RegisterPages();
        frame = VeskShell::CreateMainWindow();
        if (frame != nullptr) frame->show();
    }
    ~ProgramWindow() { CloseMainWindow(frame); }
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;
    Messages answers;
    CMainFrame* frame = nullptr;
};

TEST(PageWalk, KeysAreToldFromTexts)
{
    const struct {
        const char* text;
        bool key;
    } cases[] = {
        {"IDC_FOO", true},
        {"MSG_BAR", true},
        {"Save: IDS_SAVE_AS", true},
        {"TABLE_TC", true},
        {"BAC5621 Analysis", false},
        {"Copy SP1 to all", false},
        {"SP#", false},
        {"AUTO", false},
        {"snake_case text", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LooksLikeKey(QString::fromUtf8(c.text)), c.key) << c.text;
}

TEST(PageWalk, EveryPageShowsTextsNotKeys)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    Messages& answers = window.answers;
    CNavigationView* pane = frame->NavigationPane();
    pane->ExpandAll();
    QTreeWidget* tree = pane->Tree();
    // A developer looks at every page with VESK_PAGE_SHOTS=<folder>.
    const char* shots = std::getenv("VESK_PAGE_SHOTS");

    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) items.push_back(*it);
    ASSERT_FALSE(items.empty());
    // Both default window sizes: the pane pinned beside the pages, and unpinned.
    for (const bool autoHide : {false, true}) {
        pane->SetAutoHideMode(autoHide);
        QTest::qWait(20);
        int index = 0;
        for (QTreeWidgetItem* item : items) {
            tree->setCurrentItem(item);
            QTest::qWait(20);
            const QString where = item->text(0);
            EXPECT_FALSE(LooksLikeKey(where)) << "navigation item " << where.toStdString();
            for (const auto& [text, widget] : VisibleCaptions(frame)) {
                EXPECT_FALSE(LooksLikeKey(text))
                    << where.toStdString() << ": " << widget.toStdString() << " shows \"" << text.toStdString() << "\"";
            }
            for (const QString& squeezed : SqueezedCaptions(frame)) {
                ADD_FAILURE() << where.toStdString() << " at width " << frame->width() << ": "
                              << squeezed.toStdString();
            }
            for (const QString& clash : ClashingMnemonics(frame)) {
                ADD_FAILURE() << where.toStdString() << ": " << clash.toStdString();
            }
            for (const QString& tab : HiddenTabs(frame)) {
                ADD_FAILURE() << where.toStdString() << " at width " << frame->width() << ": " << tab.toStdString();
            }
            if (shots != nullptr) {
                frame->grab().save(QStringLiteral("%1/page_%2_%3.png")
                                       .arg(shots)
                                       .arg(frame->width())
                                       .arg(index, 2, 10, QLatin1Char('0')));
            }
            ++index;
        }
    }
    EXPECT_TRUE(answers.keys.empty()) << "a message box came up: " << answers.keys.front().toStdString();
}

// The dialogs the pages open: each shown at its own size, checked like the pages, then closed.
std::vector<std::string> g_dialogFaults;
int g_dialogsShown = 0;

int CheckDialog(QDialog& dialog)
{
    dialog.show();
    QTest::qWait(20);
    ++g_dialogsShown;
    const std::string title = dialog.windowTitle().toStdString();
    if (LooksLikeKey(dialog.windowTitle())) g_dialogFaults.push_back("dialog title " + title);
    for (const auto& [text, widget] : VisibleCaptions(&dialog)) {
        if (LooksLikeKey(text)) g_dialogFaults.push_back(title + ": " + widget.toStdString() + " shows " + text.toStdString());
    }
    for (const QString& squeezed : SqueezedCaptions(&dialog)) g_dialogFaults.push_back(title + ": " + squeezed.toStdString());
    if (const char* shots = std::getenv("VESK_PAGE_SHOTS")) {
        dialog.grab().save(QStringLiteral("%1/dialog_%2.png").arg(shots).arg(g_dialogsShown));
    }
    return QDialog::Rejected;
}

TEST(PageWalk, TheDialogsOfThePagesShowTextsNotKeys)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    const auto welcome = CDlgWelcomeDataEntry::RunDialog;
    const auto profile = CISProfile::RunDialog;
    CDlgWelcomeDataEntry::RunDialog = &CheckDialog;
    CISProfile::RunDialog = &CheckDialog;
    g_dialogFaults.clear();
    g_dialogsShown = 0;
    CNavigationView* pane = frame->NavigationPane();
    QTreeWidget* tree = pane->Tree();
    const struct {
        const char* step;
        const char* button;
    } openers[] = {
        {"WELCOME_DATA_ENTRY", "IDC_BTN_EDIT_CLASSES"},
        {"WELCOME_DATA_ENTRY", "IDC_BTN_EDIT_ENGINEERS"},
        {"PROFILES", "IDC_EDIT_DATA_BUTTON"},
    };
    for (const auto& opener : openers) {
        QTreeWidgetItem* item = pane->ItemByKey(opener.step);
        ASSERT_NE(item, nullptr) << opener.step;
        tree->setCurrentItem(item);
        QTest::qWait(20);
        auto* button = frame->findChild<QAbstractButton*>(opener.button);
        ASSERT_NE(button, nullptr) << opener.button;
        button->click();
    }
    CDlgWelcomeDataEntry::RunDialog = welcome;
    CISProfile::RunDialog = profile;
    EXPECT_EQ(g_dialogsShown, 3);
    for (const std::string& fault : g_dialogFaults) ADD_FAILURE() << fault;
}

}  // namespace
