// Every page of the navigation tree shown in the main window: no raw text keys, no cut-off captions or
// tabs, no mnemonic claimed twice or missing on a buddy label or a button, a Tab order that follows
// the layout, and captions that read on the page behind them on a light and on a dark desktop; the tree items and the pages' own buttons lead where the step table says.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>
#include <sqlite3.h>
#include <algorithm>
#include <future>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string_view>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CColorButton.h"
#include "CFListCtrl.h"
#include "ShellFixture.h"
#include "Localization/Localization.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/PcProfileClient.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskSetup/InitialSetup.h"
#include "VeskSetup/CentralDbPage.h"
#include "VeskSetup/CompanyAndLocalization.h"
#include "VeskSetup/LogoManagement.h"
#include "VeskSetup/NotesAndEngineers.h"
#include "VeskSetup/ProfileEditor.h"
#include "VeskSetup/ProfileSync.h"
#include "VeskSetup/ProfilesTab.h"
#include "VeskSetup/WelcomePage.h"
#include "VeskShell/MainFrame.h"
#include "VeskShell/NavigationView.h"
#include "VeskShell/Pages.h"
#include "VeskShell/Steps.h"
#include "VeskShell/VeskApp.h"
#include "VeskShell/VeskView.h"
#include "VeskWizard/DataConsistency.h"
#include "VeskWizard/Register.h"
#include "ixorplugincreator/IxorPluginCreator.h"

using namespace ShellTest;

namespace {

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

// Visible buttons that show no word of their own (an icon, "...", a bare check box) and that no
// label names, with no tooltip telling what they do, or one that is a raw key: the user has to
// press them to find out.
std::vector<QString> UntoldButtons(QWidget* root)
{
    std::set<QWidget*> named;
    for (auto* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && label->buddy() != nullptr) named.insert(label->buddy());
    std::vector<QString> untold;
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root) || named.contains(button)) continue;
        const QString caption = QString(button->text()).remove('&').trimmed();
        if (!caption.isEmpty() && caption != "...") continue;
        const QString tip = button->toolTip();
        if (tip.trimmed().isEmpty() || LooksLikeKey(tip)) {
            untold.push_back(QStringLiteral("%1 %2 \"%3\" has the tooltip \"%4\"")
                                 .arg(QString::fromLatin1(button->metaObject()->className()), button->objectName(),
                                      caption, tip));
        }
    }
    return untold;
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

// Labels that hand their focus to a field but show no letter for Alt to reach it by, and labels
// without a field that show their mnemonic marker as a plain "&".
std::vector<QString> MismatchedMnemonics(QWidget* root)
{
    static const QRegularExpression mnemonic(QStringLiteral("(?<!&)&[^&\\s]"));
    std::vector<QString> faults;
    for (auto* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->textFormat() == Qt::RichText) continue;
        const bool marked = mnemonic.match(label->text()).hasMatch();
        if (label->buddy() != nullptr && !marked) {
            faults.push_back(QStringLiteral("no mnemonic on %1 \"%2\"").arg(label->objectName(), label->text()));
        } else if (label->buddy() == nullptr && marked) {
            faults.push_back(QStringLiteral("a plain & on %1 \"%2\"").arg(label->objectName(), label->text()));
        }
    }
    return faults;
}

// A widget as a failure names it: class, object name and caption.
QString NameOf(QWidget* w)
{
    const QString text = qobject_cast<QAbstractButton*>(w) != nullptr ? qobject_cast<QAbstractButton*>(w)->text() : QString();
    return QStringLiteral("%1 %2%3")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.isEmpty() ? QString() : " \"" + text + "\"");
}

// Captions whose letters do not stand out from what lies behind them as the window draws them:
// the commonest colour of a caption's text area is its background, the colour farthest from it its
// letters. Disabled captions are faint on purpose and left out.
std::vector<QString> UnreadableCaptions(QWidget* root)
{
    constexpr double kLegible = 3.0;
    std::vector<QString> unreadable;
    const QImage image = root->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !w->isEnabled()) continue;
        QString text;
        QRect area;
        if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->pixmap().isNull()) {
            text = label->text();
            area = label->contentsRect();
        } else if (qobject_cast<QCheckBox*>(w) != nullptr || qobject_cast<QRadioButton*>(w) != nullptr) {
            auto* button = static_cast<QAbstractButton*>(w);
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            text = button->text();
            area = w->style()->subElementRect(qobject_cast<QCheckBox*>(w) != nullptr ? QStyle::SE_CheckBoxContents
                                                                                      : QStyle::SE_RadioButtonContents,
                                              &option, w);
        }
        area &= w->visibleRegion().boundingRect();
        if (text.trimmed().isEmpty() || area.isEmpty()) continue;
        const QRect shown(w->mapTo(root, area.topLeft()) * ratio, area.size() * ratio);
        std::map<QRgb, int> counts;
        for (int y = shown.top(); y <= shown.bottom(); ++y)
            for (int x = shown.left(); x <= shown.right(); ++x)
                if (image.rect().contains(x, y)) ++counts[image.pixel(x, y)];
        if (counts.empty()) continue;
        const QColor background(
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first);
        double best = 1.0;
        for (const auto& [rgb, count] : counts) best = std::max(best, Contrast(QColor(rgb), background));
        if (best < kLegible) {
            unreadable.push_back(QStringLiteral("%1 %2 \"%3\" reads %4:1 on %5")
                                     .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text)
                                     .arg(best, 0, 'f', 2)
                                     .arg(background.name()));
        }
    }
    return unreadable;
}

// An input a label can name: something a user types in, picks from or edits.
bool IsField(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr ||
           qobject_cast<QAbstractSpinBox*>(w) != nullptr || qobject_cast<QAbstractScrollArea*>(w) != nullptr ||
           qobject_cast<CColorButton*>(w) != nullptr;
}

// The widget a layout puts right after `label`: the next cell of its row in a grid (or the cell
// under it when the row has nothing more), the next item in a row or column of boxes.
QWidget* NextInLayout(QLabel* label)
{
    QWidget* parent = label->parentWidget();
    if (parent == nullptr) return nullptr;
    for (QLayout* layout : parent->findChildren<QLayout*>()) {
        const int index = layout->indexOf(label);
        if (index < 0) continue;
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            // Beside it, or else right under it (a heading over its field, in a row of headings).
            QLayoutItem* next = grid->itemAtPosition(row, column + columns);
            if (next == nullptr || next->widget() == nullptr || !IsField(next->widget()))
                if (QLayoutItem* under = grid->itemAtPosition(row + rows, column); under != nullptr && under->widget() != nullptr)
                    next = under;
            return next != nullptr ? next->widget() : nullptr;
        }
        if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
            if (box->direction() != QBoxLayout::LeftToRight && box->direction() != QBoxLayout::TopToBottom) return nullptr;
            for (int i = index + 1; i < box->count(); ++i) {
                if (QWidget* w = box->itemAt(i)->widget()) return w;
            }
        }
        return nullptr;
    }
    return nullptr;
}

// Labels that sit right before a field and name it, but give Alt no way to it.
std::vector<QString> FieldsWithoutBuddy(QWidget* root)
{
    // A column heading over a field that its row's label names already (the language the user
    // interface shows) adds no way of its own.
    std::set<QWidget*> named;
    for (auto* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && label->buddy() != nullptr) named.insert(label->buddy());
    std::vector<QString> missing;
    for (auto* label : root->findChildren<QLabel*>()) {
        // A wrapped label explains; it does not name a field.
        if (!label->isVisibleTo(root) || label->buddy() != nullptr || label->text().isEmpty() || label->wordWrap()) continue;
        QWidget* next = NextInLayout(label);
        // A disabled field only shows a value: there is nothing to take the focus to.
        if (next != nullptr && next->isVisibleTo(root) && next->isEnabled() && IsField(next) && !named.contains(next)) {
            missing.push_back(QStringLiteral("%1 \"%2\" before %3").arg(label->objectName(), label->text(), NameOf(next)));
        }
    }
    return missing;
}

// Push buttons with a caption of words but no letter for Alt to press them by, greyed ones too (they
// are pressed once the fields are filled). OK and Cancel of a dialog are left to Enter and Esc, as in
// the desktop's own dialogs; a caption of signs only (the arrows of a move button) has no letter to give.
std::vector<QString> UnletteredButtons(QWidget* root)
{
    static const QRegularExpression mnemonic(QStringLiteral("(?<!&)&[^&\\s]"));
    static const QRegularExpression word(QStringLiteral("\\w"));
    std::vector<QString> faults;
    for (auto* button : root->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(root)) continue;
        if (!word.match(button->text()).hasMatch() || mnemonic.match(button->text()).hasMatch()) continue;
        if (button->objectName() == "IDOK" || button->objectName() == "IDCANCEL") continue;
        if (auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget())) {
            const QDialogButtonBox::ButtonRole role = box->buttonRole(button);
            if (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::RejectRole) continue;
        }
        faults.push_back(QStringLiteral("no letter on %1").arg(NameOf(button)));
    }
    return faults;
}

// The widgets Tab stops at inside `page`, in the order of the focus chain: a field's own inner
// widgets (a combo box's editor, a grid's cells) are its.
std::vector<QWidget*> TabStops(QWidget* page)
{
    const auto stop = [page](QWidget* w) {
        if (w == page || !page->isAncestorOf(w) || !w->isVisibleTo(page) || !w->isEnabled()) return false;
        if ((w->focusPolicy() & Qt::TabFocus) == 0 || w->focusProxy() != nullptr) return false;
        for (QWidget* up = w->parentWidget(); up != page; up = up->parentWidget()) {
            if ((up->focusPolicy() & Qt::TabFocus) != 0 && qobject_cast<QGroupBox*>(up) == nullptr) return false;
        }
        return true;
    };
    std::vector<QWidget*> stops;
    for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
        if (stop(w) && std::find(stops.begin(), stops.end(), w) == stops.end()) stops.push_back(w);
    }
    return stops;
}

// The unit a stop belongs to at the level of `container`: the group box (or the stop itself) that
// is the outermost one below the container.
QWidget* UnitOf(QWidget* stop, QWidget* container)
{
    QWidget* unit = stop;
    for (QWidget* up = stop->parentWidget(); up != nullptr && up != container; up = up->parentWidget()) {
        if (qobject_cast<QGroupBox*>(up) != nullptr) unit = up;
    }
    return unit;
}

// Tab steps that go against the layout inside `container`: a group entered twice, a unit reached after
// one below it (unless in a column further right), or after one right of it in the same row band.
void MisorderedStops(const std::vector<QWidget*>& stops, QWidget* container, QWidget* page, std::vector<QString>& faults)
{
    std::vector<QWidget*> units;
    for (QWidget* stop : stops) {
        QWidget* unit = UnitOf(stop, container);
        if (units.empty() || units.back() != unit) {
            if (std::find(units.begin(), units.end(), unit) != units.end()) {
                faults.push_back(QStringLiteral("Tab comes back into %1 at %2").arg(NameOf(unit), NameOf(stop)));
            }
            units.push_back(unit);
        }
    }
    const auto rectOf = [page](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
    for (std::size_t i = 0; i < units.size(); ++i) {
        for (std::size_t j = i + 1; j < units.size(); ++j) {
            const QRect earlier = rectOf(units[i]), later = rectOf(units[j]);
            // Up again only into a column further right (columns of groups are read one by one),
            // never back left within a row band.
            const bool up = later.bottom() < earlier.top() && later.left() <= earlier.right();
            const bool sameBand = later.top() <= earlier.bottom() && earlier.top() <= later.bottom();
            const bool back = sameBand && later.right() < earlier.left();
            if (up || back) {
                faults.push_back(QStringLiteral("Tab reaches %1 after %2").arg(NameOf(units[j]), NameOf(units[i])));
            }
        }
    }
    for (QWidget* unit : units) {
        if (qobject_cast<QGroupBox*>(unit) == nullptr) continue;
        std::vector<QWidget*> inside;
        for (QWidget* stop : stops) {
            if (unit->isAncestorOf(stop)) inside.push_back(stop);
        }
        MisorderedStops(inside, unit, page, faults);
    }
}

std::vector<QString> MisorderedTabStops(QWidget* page)
{
    // The chain is a ring and Tab enters it wherever the focus is: judged from the entry that
    // reads best. A mis-order stays one from every entry.
    std::vector<QWidget*> stops = TabStops(page);
    std::vector<QString> fewest;
    for (std::size_t start = 0; start < std::max<std::size_t>(stops.size(), 1); ++start) {
        std::vector<QString> faults;
        MisorderedStops(stops, page, page, faults);
        if (start == 0 || faults.size() < fewest.size()) fewest = faults;
        if (fewest.empty()) break;
        std::rotate(stops.begin(), stops.begin() + 1, stops.end());
    }
    return fewest;
}

// The pages shown in `root` now: a step's page, or the page of a tab host's current tab.
std::vector<CBaseDialog*> ShownPages(QWidget* root)
{
    std::vector<CBaseDialog*> pages;
    for (auto* page : root->findChildren<CBaseDialog*>()) {
        if (page->isVisibleTo(root)) pages.push_back(page);
    }
    return pages;
}

// The program's main window with its pages registered as the program registers them; message
// boxes are answered and recorded while it is open.
struct ProgramWindow {
    ProgramWindow()
    {
        App();
        // The data plug-ins lie beside the program, not beside this test: without them no page
        // could read the shipped sample's recorded data, as the program does.
        ixorplugincreator::SetPluginFolder(VESK_BIN_DIR);
        RegisterSetupPages();
        VeskWizard::RegisterPages();
        frame = VeskShell::CreateMainWindow();
        if (frame != nullptr) frame->show();
    }
    ~ProgramWindow()
    {
        // The pane's mode is kept for the next window the process opens: a test that hid it must
        // not leave the next one starting without the navigation tree in the Tab order.
        if (frame != nullptr) frame->NavigationPane()->SetAutoHideMode(false);
        CloseMainWindow(frame);
        // The program makes one window a process, on the survey as its profile stores it; here
        // the survey outlives the window, so what a test edited, or the report it loaded, goes.
        CSurveyData* survey = CSurveyData::GetInstance();
        survey->LoadProfile(survey->GetProfile().Name);
    }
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

// The lexicon keys the program's sources ask for: a key-shaped literal given to a call (first or
// second argument), and a key followed by its English text in a table of texts. Calls whose
// key-shaped argument names a widget, a variable or a scripted prompt are not text lookups.
std::map<std::string, std::string> KeysAskedFor(const std::filesystem::path& sources)
{
    static const QRegularExpression call(
        R"re((\w+)\s*\(\s*(?:[\w.>*&:-]+\s*,\s*)?"([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)"\s*[,)])re");
    static const QRegularExpression pair(R"re([{(]\s*"([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)"\s*,\s*")re");
    static const std::set<QString> notLookups = {"setObjectName", "findChild", "findChildren", "getenv", "setenv",
                                                 "QStringLiteral", "IconButton", "MoveButton", "dots", "Edit",
                                                 "CSetupTabPage", "Ask", "ScopedEnv"};
    std::map<std::string, std::string> keys;  // key -> where it is first asked for
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        const std::filesystem::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
        const std::string relative = path.lexically_relative(sources).generic_string();
        if (relative.find("tests/") != std::string::npos || relative.starts_with("smoke/")) continue;
        std::ifstream in(path);
        const QString text = QString::fromStdString({std::istreambuf_iterator<char>(in), {}});
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            if (!notLookups.contains(m.captured(1))) keys.emplace(m.captured(2).toStdString(), relative);
        }
        for (auto it = pair.globalMatch(text); it.hasNext();) keys.emplace(it.next().captured(1).toStdString(), relative);
    }
    return keys;
}

// Every key the program asks for has its English text in the lexicon the build ships: a key
// missing there shows its English default in every language, or the raw key where it has none.
TEST(PageWalk, EveryKeyTheProgramAsksForIsShipped)
{
    App();  // the data folder with the shipped lexicon
    CUiLexicon::GetInstance()->SetLanguage("English");
    const auto keys = KeysAskedFor(VESK_PROGRAM_SOURCE_DIR);
    // The scan reads the calls the program makes: a few it must find, one it must leave.
    for (const char* known : {"IDC_NAME_PROGRAM", "MSG_NO_HELP_FILE", "IDS_HIDE_NAVIGATION", "POSITION_TOP_LEFT"})
        EXPECT_TRUE(keys.contains(known)) << known;
    EXPECT_FALSE(keys.contains("IDC_VIEW_SCROLLER")) << "an object name";
    for (const auto& [key, where] : keys) {
        std::string text;
        CUiLexicon::GetInstance()->Translate(text, "", key.c_str(), "\x01");
        EXPECT_NE(text, "\x01") << key << " (asked for in " << where << ") is not in the shipped lexicon";
        EXPECT_FALSE(text.empty()) << key << " (asked for in " << where << ") has an empty English text";
    }
}

// Fields no label names tell what goes in them: greyed in the empty field and as its tooltip, or
// as the tooltip of a drop-down whose choices do not say it.
TEST(PageWalk, FieldsNoLabelNamesTellWhatGoesInThem)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    CNavigationView* pane = frame->NavigationPane();
    const struct {
        const char* step;
        const char* page;
        int index;  // among the page's line edits without an object name; -1: `field` names it
        const char* field;
        const char* hint;
        bool placeholder;
    } cases[] = {
        {"THERMAL_IMAGES", "IDD_THERMAL_IMAGES", 0, nullptr, "Description of the thermal image in the report", true},
        {"THERMAL_IMAGES", "IDD_THERMAL_IMAGES", 1, nullptr, "Picture file of the thermal image", true},
        {"THERMAL_IMAGES", "IDD_THERMAL_IMAGES", 11, nullptr, "Picture file of the thermal image", true},
        {"TC_LOCATIONS", "IDD_DDD_TC_LOCATIONS", 0, nullptr, "Picture file of the appliance drawing", true},
        {"TC_LOCATIONS", "IDD_DDD_TC_LOCATIONS", -1, "IDC_COMBO_UNITS",
         "Unit of the working space's dimensions in the report", false},
        {"PRINTING", "IDD_PRINTING", -1, "IDC_COMBO_SURVEY_RESULT",
         "Result the report states: AUTO takes the one the survey's data gives; Check result shows it", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + std::to_string(c.index));
        QTreeWidgetItem* item = pane->ItemByKey(c.step);
        ASSERT_NE(item, nullptr);
        pane->Tree()->setCurrentItem(item);
        QTest::qWait(20);
        auto* page = frame->findChild<QWidget*>(c.page);
        ASSERT_NE(page, nullptr);
        QWidget* field = nullptr;
        if (c.field != nullptr) {
            field = page->findChild<QWidget*>(c.field);
        } else {
            std::vector<QLineEdit*> unnamed;
            for (auto* edit : page->findChildren<QLineEdit*>()) {
                if (edit->objectName().isEmpty() && qobject_cast<QComboBox*>(edit->parentWidget()) == nullptr)
                    unnamed.push_back(edit);
            }
            ASSERT_LT(static_cast<std::size_t>(c.index), unnamed.size());
            field = unnamed[c.index];
        }
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isVisible());
        EXPECT_EQ(field->toolTip().toStdString(), c.hint);
        if (c.placeholder) {
            EXPECT_EQ(qobject_cast<QLineEdit*>(field)->placeholderText().toStdString(), c.hint);
        }
    }
}

// The Tab-order check on small pages: it passes the orders a user reads and fails the ones that
// jump back.
TEST(PageWalk, TabOrderCheckToldFromLayouts)
{
    App();
    struct Case {
        const char* name;
        std::vector<int> order;  // of the four fields, laid out as below
        bool faulty;
    };
    // A form of two rows of two fields, then a group of two columns: left (two fields over each
    // other), right (one field).
    const Case forms[] = {
        {"rows read left to right", {0, 1, 2, 3}, false},
        {"back left in a row", {1, 0, 2, 3}, true},
        {"up a row", {2, 3, 0, 1}, false},  // a ring: entered at the second row, it reads on
        {"column by column", {0, 2, 1, 3}, false},
        {"in and out of order", {0, 3, 1, 2}, true},
    };
    for (const Case& c : forms) {
        QWidget page;
        auto* grid = new QGridLayout(&page);
        std::vector<QLineEdit*> fields;
        for (int i = 0; i < 4; ++i) {
            fields.push_back(new QLineEdit(&page));
            fields.back()->setObjectName(QString::number(i));
            grid->addWidget(fields.back(), i / 2, i % 2);
        }
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            QWidget::setTabOrder(fields[static_cast<std::size_t>(c.order[i - 1])],
                                 fields[static_cast<std::size_t>(c.order[i])]);
        }
        page.resize(400, 200);
        page.show();
        QTest::qWait(10);
        EXPECT_EQ(!MisorderedTabStops(&page).empty(), c.faulty) << c.name;
    }

    // Columns of groups: read one column after the other; a group left and entered again fails.
    QWidget page;
    auto* columns = new QHBoxLayout(&page);
    auto* left = new QGroupBox(&page);
    auto* right = new QGroupBox(&page);
    auto* leftLayout = new QVBoxLayout(left);
    auto* top = new QLineEdit(left);
    auto* bottom = new QLineEdit(left);
    leftLayout->addWidget(top);
    leftLayout->addSpacing(80);
    leftLayout->addWidget(bottom);
    auto* rightLayout = new QVBoxLayout(right);
    auto* other = new QLineEdit(right);
    rightLayout->addWidget(other);
    rightLayout->addStretch();
    columns->addWidget(left);
    columns->addWidget(right);
    page.resize(400, 200);
    page.show();
    QTest::qWait(10);
    QWidget::setTabOrder(top, bottom);
    QWidget::setTabOrder(bottom, other);
    EXPECT_TRUE(MisorderedTabStops(&page).empty());
    QWidget::setTabOrder(top, other);
    QWidget::setTabOrder(other, bottom);
    EXPECT_FALSE(MisorderedTabStops(&page).empty());
}

TEST(PageWalk, TabsThatDoNotFitAreFound)
{
    App();
    QWidget host;
    auto* bar = new QTabBar(&host);
    for (const char* text : {"Instrumentation", "Setup notes", "Thermocouple correction factors"}) bar->addTab(text);
    host.show();
    bar->setGeometry(0, 0, bar->sizeHint().width(), bar->sizeHint().height());
    QTest::qWait(10);
    EXPECT_TRUE(HiddenTabs(&host).empty());
    bar->setGeometry(0, 0, bar->sizeHint().width() / 2, bar->sizeHint().height());
    QTest::qWait(10);
    EXPECT_FALSE(HiddenTabs(&host).empty());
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
            for (const QString& button : UntoldButtons(frame)) {
                ADD_FAILURE() << where.toStdString() << ": " << button.toStdString();
            }
            for (const QString& button : UnletteredButtons(frame)) {
                ADD_FAILURE() << where.toStdString() << ": " << button.toStdString();
            }
            for (const QString& tab : HiddenTabs(frame)) {
                ADD_FAILURE() << where.toStdString() << " at width " << frame->width() << ": " << tab.toStdString();
            }
            for (const QString& caption : UnreadableCaptions(frame)) {
                ADD_FAILURE() << where.toStdString() << ": " << caption.toStdString();
            }
            for (const QString& label : MismatchedMnemonics(frame)) {
                ADD_FAILURE() << where.toStdString() << ": " << label.toStdString();
            }
            for (CBaseDialog* page : ShownPages(frame)) {
                for (const QString& label : FieldsWithoutBuddy(page)) {
                    ADD_FAILURE() << where.toStdString() << " (" << page->objectName().toStdString()
                                  << "): no buddy for " << label.toStdString();
                }
                for (const QString& fault : MisorderedTabStops(page)) {
                    ADD_FAILURE() << where.toStdString() << " at width " << frame->width() << ": " << fault.toStdString();
                }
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

// The data source page lays itself out anew for each kind of source (a folder shows its path under
// a label of its own): each of its layouts names its fields and reaches them by Alt and Tab, as the
// walk above asks of the layout a page opens with.
TEST(PageWalk, TheDataSourcePageOfEveryKindNamesItsFields)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    CNavigationView* pane = frame->NavigationPane();
    pane->Tree()->setCurrentItem(pane->ItemByKey("DATA_SOURCE_CONFIGURATION"));
    QApplication::processEvents();
    auto* page = frame->findChild<CBaseDialog*>("IDD_DATA_SOURCE_CONF");
    ASSERT_NE(page, nullptr);
    auto* kinds = page->findChild<QGroupBox*>("IDC_GROUP_SELECT_CONN_TYPE");
    ASSERT_NE(kinds, nullptr);
    const QList<QRadioButton*> buttons = kinds->findChildren<QRadioButton*>();
    ASSERT_GE(buttons.size(), 2);
    QRadioButton* first = nullptr;
    for (QRadioButton* button : buttons)
        if (button->isChecked()) first = button;
    for (QRadioButton* button : buttons) {
        button->click();
        QApplication::processEvents();
        const std::string where = "with \"" + button->text().toStdString() + "\" chosen: ";
        for (const QString& label : FieldsWithoutBuddy(page)) ADD_FAILURE() << where << "no buddy for " << label.toStdString();
        for (const QString& fault : MismatchedMnemonics(page)) ADD_FAILURE() << where << fault.toStdString();
        for (const QString& clash : ClashingMnemonics(frame)) ADD_FAILURE() << where << clash.toStdString();
        for (const QString& fault : MisorderedTabStops(page)) ADD_FAILURE() << where << fault.toStdString();
    }
    // The profile's own kind again, so the survey leaves this test as it came.
    if (first != nullptr) first->click();
    EXPECT_TRUE(window.answers.keys.empty()) << "a message box came up: " << window.answers.keys.front().toStdString();
}

// A survey engineer whose desktop runs a dark theme: the texts of every page still stand out from
// the page behind them.
TEST(PageWalk, EveryPageReadsOnADarkDesktop)
{
    const DesktopPalette dark(DarkDesktop());
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    CNavigationView* pane = frame->NavigationPane();
    pane->ExpandAll();
    QTreeWidget* tree = pane->Tree();
    // A developer looks at every page on the dark desktop with VESK_PAGE_SHOTS=<folder>.
    const char* shots = std::getenv("VESK_PAGE_SHOTS");
    int index = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++index) {
        tree->setCurrentItem(*it);
        QTest::qWait(20);
        for (const QString& caption : UnreadableCaptions(frame)) {
            ADD_FAILURE() << (*it)->text(0).toStdString() << ": " << caption.toStdString();
        }
        if (shots != nullptr) {
            frame->grab().save(QStringLiteral("%1/dark_page_%2.png").arg(shots).arg(index, 2, 10, QLatin1Char('0')));
        }
    }
    EXPECT_GT(index, 20);
}

// Also run on a 1024 x 768 screen and on a 1366 x 768 one scaled by 1.5 (the tests
// "vesk_smoke_small_screen" and "vesk_smoke_scaled_screen"): there the window is smaller than the one
// the pages are laid out for, and the pages' fields were squeezed over each other with no way to
// scroll to them. Each shown page gets at least the room its layout needs; on a screen where the
// window has its default size, no page scrolls.
TEST(SmallScreen, EveryPageHasTheRoomItNeedsOrScrolls)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    CNavigationView* pane = frame->NavigationPane();
    pane->ExpandAll();
    QTreeWidget* tree = pane->Tree();
    const QRect screen = frame->screen()->availableGeometry();
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) items.push_back(*it);
    for (const bool autoHide : {false, true}) {
        pane->SetAutoHideMode(autoHide);
        QTest::qWait(20);
        const bool defaultSize = frame->width() == VeskShell::MainWindowWidth(autoHide) &&
                                 frame->height() == VeskShell::kMainWindowHeight;
        for (QTreeWidgetItem* item : items) {
            tree->setCurrentItem(item);
            QTest::qWait(20);
            const std::string where = item->text(0).toStdString() + " on a screen of " +
                                      std::to_string(screen.width()) + "x" + std::to_string(screen.height()) +
                                      " at width " + std::to_string(frame->width());
            for (CBaseDialog* page : ShownPages(frame)) {
                const QSize needs = page->minimumSizeHint();
                EXPECT_TRUE(page->width() >= needs.width() && page->height() >= needs.height())
                    << where << ": " << page->objectName().toStdString() << " is " << page->width() << "x"
                    << page->height() << ", its fields need " << needs.width() << "x" << needs.height();
            }
            if (!defaultSize) continue;
            for (QWidget* up = frame->View(); up != nullptr; up = up->parentWidget()) {
                if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
                    EXPECT_FALSE(area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible())
                        << where << ": the default window scrolls its page";
                }
            }
        }
    }
}

// On every screen the tests run the program on (1024 x 600 among them, and the offscreen 800 x 600)
// the buttons of every page lie whole inside the window, without scrolling: the page's body
// scrolls, not its buttons. At 1024 x 600 the printing page's Print and Upload were cut in half and
// its Back and Close lay below the window.
TEST(SmallScreen, EveryPagesButtonsStayInsideTheWindow)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    CNavigationView* pane = frame->NavigationPane();
    pane->ExpandAll();
    QTreeWidget* tree = pane->Tree();
    auto* scroller = qobject_cast<QAbstractScrollArea*>(frame->centralWidget());
    ASSERT_NE(scroller, nullptr);
    QWidget* shown = scroller->viewport();
    const QRect screen = frame->screen()->availableGeometry();
    // Under a window manager the window is placed again once its frame is known: an unframed
    // window is not yet what the engineer sees.
    const bool framed = std::getenv("VESK_WINDOW_MANAGER") != nullptr;
    (void)QTest::qWaitFor(
        [&] {
            const ShownFrame onScreen = FrameOnScreen(frame);
            return (!framed || onScreen.framed) && screen.contains(onScreen.outer);
        },
        60000);
    EXPECT_LE(frame->width(), screen.width());
    EXPECT_LE(frame->height(), screen.height());
    const std::set<QString> pageButtons{"IDC_BTN_TO_START", "IDC_BTN_BACK", "IDC_BTN_PREVIOUS_STEP", "IDC_BTN_NEXT_STEP",
                                        "IDC_BTN_NEXT", "IDC_BTN_HELP", "IDC_BTN_CLOSE", "IDC_BTN_PRINT",
                                        "IDC_BTN_UPLOAD_QUVO_FILES", "IDC_BTN_BACK_TO_PRINT"};
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) items.push_back(*it);
    int checked = 0;
    for (const bool autoHide : {false, true}) {
        pane->SetAutoHideMode(autoHide);
        QApplication::processEvents();
        for (QTreeWidgetItem* item : items) {
            tree->setCurrentItem(item);
            QApplication::processEvents();
            QApplication::processEvents();
            const std::string where = item->text(0).toStdString() + " on a screen of " + std::to_string(screen.width()) +
                                      "x" + std::to_string(screen.height()) + (autoHide ? ", pane hidden" : "");
            int found = 0;
            for (QAbstractButton* button : frame->View()->findChildren<QAbstractButton*>()) {
                if (!button->isVisible() || pageButtons.count(button->objectName()) == 0) continue;
                ++found;
                const QRect at(button->mapTo(shown, QPoint(0, 0)), button->size());
                // Sideways the window may be narrower than a page's row of buttons (a 911-pixel
                // screen with the pane pinned): that row scrolls sideways, as the whole page does.
                const bool narrow = shown->width() < frame->View()->minimumSizeHint().width();
                const QRect room = narrow ? QRect(at.left(), 0, at.width(), shown->height()) : shown->rect();
                EXPECT_TRUE(room.contains(at))
                    << where << ": " << button->objectName().toStdString() << " at " << at.x() << "," << at.y() << " "
                    << at.width() << "x" << at.height() << " in a window area of " << shown->width() << "x"
                    << shown->height();
            }
            EXPECT_GT(found, 0) << where;
            checked += found;
            // The whole window, the window manager's frame and title bar included, on the screen,
            // once the window manager has answered what the page's change asked of it.
            (void)QTest::qWaitFor([&] { return screen.contains(FrameOnScreen(frame).outer); }, 10000);
            const QRect outer = FrameOnScreen(frame).outer;
            EXPECT_TRUE(screen.contains(outer)) << where << ": the window's frame at " << outer.x() << "," << outer.y()
                                                << " " << outer.width() << "x" << outer.height();
            // On an X display the whole screen, as the engineer sees it, frame and all.
            if (const char* shots = std::getenv("VESK_PAGE_SHOTS");
                shots != nullptr && QGuiApplication::platformName() == "xcb")
                frame->screen()->grabWindow(0).save(QStringLiteral("%1/framed_%2%3.png")
                                                        .arg(shots, autoHide ? "unpinned_" : "")
                                                        .arg(item->text(0).replace('/', '_')));
            // A developer looks at the pages on that screen with VESK_PAGE_SHOTS=<folder>.
            if (const char* shots = std::getenv("VESK_PAGE_SHOTS"); shots != nullptr && !autoHide)
                frame->grab().save(QStringLiteral("%1/screen_%2x%3_%4.png")
                                       .arg(shots)
                                       .arg(screen.width())
                                       .arg(screen.height())
                                       .arg(item->text(0).replace('/', '_')));
        }
    }
    pane->SetAutoHideMode(false);
    EXPECT_GT(checked, 100);
}

// On a screen of 1024 x 600 or more, with the navigation pane pinned, the printing page shows all
// it holds without scrolling: there Print preview and Check result lay below the fold, under
// the data tables, and had to be scrolled to from beside Print.
TEST(SmallScreen, ThePrintingPageFitsWithoutScrolling)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    const QRect screen = frame->screen()->availableGeometry();
    if (screen.width() < 1024 || screen.height() < 600) GTEST_SKIP() << "a smaller screen scrolls the page";
    // Under a window manager the window is placed again once its frame is known.
    const bool framed = std::getenv("VESK_WINDOW_MANAGER") != nullptr;
    (void)QTest::qWaitFor(
        [&] {
            const ShownFrame onScreen = FrameOnScreen(frame);
            return (!framed || onScreen.framed) && screen.contains(onScreen.outer);
        },
        60000);
    CNavigationView* pane = frame->NavigationPane();
    pane->SetAutoHideMode(false);
    pane->ExpandAll();
    QTreeWidgetItem* item = pane->ItemByKey(Steps::Find(Step::Printing)->key);
    ASSERT_NE(item, nullptr);
    pane->Tree()->setCurrentItem(item);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(frame->View()->ShownStep(), Step::Printing);
    // The window scrolls nothing, and the page's body above its buttons scrolls nothing either.
    auto* windowArea = qobject_cast<QAbstractScrollArea*>(frame->centralWidget());
    ASSERT_NE(windowArea, nullptr);
    const std::vector<CBaseDialog*> pages = ShownPages(frame);
    ASSERT_EQ(pages.size(), 1U);
    auto* body = pages.front()->findChild<QAbstractScrollArea*>("IDC_PAGE_BODY_SCROLLER");
    ASSERT_NE(body, nullptr);
    const std::string where = "on a screen of " + std::to_string(screen.width()) + "x" + std::to_string(screen.height());
    for (QAbstractScrollArea* area : {windowArea, body}) {
        EXPECT_FALSE(area->verticalScrollBar()->isVisible() || area->horizontalScrollBar()->isVisible())
            << where << ": " << area->objectName().toStdString() << " scrolls, " << area->viewport()->height()
            << " high for a body of " << area->viewport()->childrenRect().height();
    }
    // Preview and Check result among them, every button of the page in sight.
    QWidget* shown = body->viewport();
    int found = 0;
    for (QAbstractButton* button : body->findChildren<QAbstractButton*>()) {
        if (!button->isVisible()) continue;
        ++found;
        const QRect at(button->mapTo(shown, QPoint(0, 0)), button->size());
        EXPECT_TRUE(shown->rect().contains(at))
            << where << ": " << button->objectName().toStdString() << " at " << at.x() << "," << at.y() << " "
            << at.width() << "x" << at.height() << " in a body of " << shown->width() << "x" << shown->height();
    }
    EXPECT_GT(found, 12) << where;
}

// A language whose captions are longer than the English ones (as most are), chosen on the
// localization tab and applied: every page still gets the room its layout needs, or the window
// scrolls, and no caption is cut off. The pages not shown at the change kept the room of the
// English captions, and their labels, radio buttons and check boxes were cut off.
TEST(LanguageWalk, ALongerLanguageGivesEveryPageTheRoomItNeeds)
{
    App();
    // The second language: every English text a third longer, in a scratch copy of the lexicon.
    const auto lexicon = [](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((DataFolder() + "/Lexicon.mdb").c_str(), &db), SQLITE_OK);
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << sql;
    };
    lexicon("ALTER TABLE UI ADD COLUMN Longer TEXT;"
            "UPDATE UI SET Longer = English || ' ' || replace(replace(substr(English, 1, (length(English) + 2) / 3),"
            " '&', ''), '%', '');");
    {
        ProgramWindow window;
        ASSERT_NE(window.frame, nullptr);
        CMainFrame* frame = window.frame;
        CNavigationView* pane = frame->NavigationPane();
        pane->ExpandAll();
        QTreeWidget* tree = pane->Tree();
        const auto apply = [&](const char* language) {
            tree->setCurrentItem(pane->ItemByKey("LOCALIZATION"));
            QTest::qWait(20);
            auto* box = frame->findChild<QComboBox*>("IDC_COMBO_UI_LANGUAGE");
            ASSERT_NE(box, nullptr);
            box->setCurrentIndex(box->findText(language));
            ASSERT_EQ(box->currentText(), language);
            frame->findChild<QPushButton*>("IDC_BTN_APPLY")->click();
            QTest::qWait(20);
        };
        apply("Longer");
        // A developer looks at every page in that language with VESK_PAGE_SHOTS=<folder>.
        const char* shots = std::getenv("VESK_PAGE_SHOTS");
        std::vector<QTreeWidgetItem*> items;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) items.push_back(*it);
        for (QTreeWidgetItem* item : items) {
            tree->setCurrentItem(item);
            QTest::qWait(20);
            const std::string where = item->text(0).toStdString();
            if (shots != nullptr)
                frame->grab().save(QStringLiteral("%1/longer_%2.png").arg(shots).arg(tree->indexOfTopLevelItem(item) >= 0
                                                                                        ? item->text(0)
                                                                                        : item->parent()->text(0) + " - " + item->text(0)));
            for (CBaseDialog* page : ShownPages(frame)) {
                const QSize needs = page->minimumSizeHint();
                EXPECT_TRUE(page->width() >= needs.width() && page->height() >= needs.height())
                    << where << ": " << page->objectName().toStdString() << " is " << page->width() << "x"
                    << page->height() << ", its fields need " << needs.width() << "x" << needs.height();
            }
            // Grid columns take the width their owners give them, whatever the language.
            for (const QString& squeezed : SqueezedCaptions(frame))
                if (!squeezed.contains(" heading \"")) ADD_FAILURE() << where << ": " << squeezed.toStdString();
        }
        apply("English");
    }
    lexicon("ALTER TABLE UI DROP COLUMN Longer;");
}

// The title bar tells which profile is being edited and whether it has changes not yet saved: as
// the user types, after a save, and after another profile is loaded on the profiles tab.
TEST(PageWalk, TheTitleNamesTheProfileAndMarksUnsavedChanges)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    CSurveyData* survey = CSurveyData::GetInstance();
    survey->LoadProfile("default");
    const auto title = [&] { return frame->windowTitle().toStdString(); };
    EXPECT_EQ(title(), "default - Calvane");

    CNavigationView* pane = frame->NavigationPane();
    pane->Tree()->setCurrentItem(pane->ItemByKey("WELCOME_DATA_ENTRY"));
    QTest::qWait(20);
    auto* customer = frame->findChild<QLineEdit*>("IDC_EDIT_CUSTOMER");
    ASSERT_NE(customer, nullptr);
    ASSERT_TRUE(customer->isVisible());
    const QString stored = customer->text();
    QTest::keyClicks(customer, "x");
    EXPECT_EQ(title(), "default* - Calvane");
    customer->setText(stored);
    survey->ClearModified();  // as a save does
    EXPECT_EQ(title(), "default - Calvane");

    survey->SetModified();
    pane->Tree()->setCurrentItem(pane->ItemByKey("PROFILES"));
    QTest::qWait(20);
    auto* profiles = frame->findChild<QComboBox*>("IDC_COMBO_PROFILES");
    ASSERT_NE(profiles, nullptr);
    profiles->setCurrentIndex(profiles->findText("Sample survey"));
    ASSERT_GE(profiles->currentIndex(), 0);
    window.answers.answers = {QMessageBox::No};  // the changes to default are dropped
    QTest::mouseClick(frame->findChild<QAbstractButton*>("IDC_BTN_LOAD_PROFILE"), Qt::LeftButton);
    ASSERT_EQ(survey->GetProfile().Name, "Sample survey");
    EXPECT_EQ(title(), "Sample survey - Calvane");
    survey->SetModified();
    EXPECT_EQ(title(), "Sample survey* - Calvane");
    // What the desktop shows is the same text.
    EXPECT_EQ(frame->windowHandle()->title().toStdString(), "Sample survey* - Calvane");
    survey->LoadProfile("default");
    EXPECT_EQ(title(), "default - Calvane");
}

// Nothing the program does by itself marks the survey modified: starting, loading the shipped
// profile as the user loads it, and showing every page of the navigation tree. Closing then asks
// nothing; one edit of the user's marks the survey, and closing asks whether to save it.
TEST(PageWalk, OnlyAnEditOfTheUsersMarksTheSurveyModified)
{
    App();
    CSurveyData* survey = CSurveyData::GetInstance();
    survey->ClearModified();  // what earlier tests of this process did to the one survey
    {
        ProgramWindow window;
        ASSERT_NE(window.frame, nullptr);
        CMainFrame* frame = window.frame;
        EXPECT_FALSE(survey->IsModified()) << "start-up";

        CNavigationView* pane = frame->NavigationPane();
        pane->ExpandAll();
        QTreeWidget* tree = pane->Tree();
        tree->setCurrentItem(pane->ItemByKey("PROFILES"));
        QTest::qWait(20);
        auto* profiles = frame->findChild<QComboBox*>("IDC_COMBO_PROFILES");
        ASSERT_NE(profiles, nullptr);
        profiles->setCurrentIndex(profiles->findText("Sample survey"));
        ASSERT_GE(profiles->currentIndex(), 0);
        QTest::mouseClick(frame->findChild<QAbstractButton*>("IDC_BTN_LOAD_PROFILE"), Qt::LeftButton);
        ASSERT_EQ(survey->GetProfile().Name, "Sample survey");
        EXPECT_FALSE(survey->IsModified()) << "loading the shipped profile";

        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            tree->setCurrentItem(*it);
            QTest::qWait(20);
            EXPECT_FALSE(survey->IsModified()) << "showing " << (*it)->text(0).toStdString();
            survey->ClearModified();  // so the next page that marks it is named too
        }
        window.answers.keys.clear();
        EXPECT_TRUE(frame->close());
        EXPECT_TRUE(window.answers.keys.empty()) << "closing asked " << window.answers.keys.front().toStdString();
    }

    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    CNavigationView* pane = frame->NavigationPane();
    pane->Tree()->setCurrentItem(pane->ItemByKey("COMPANY_DETAILS"));
    QTest::qWait(20);
    EXPECT_FALSE(survey->IsModified());
    auto* name = frame->findChild<QLineEdit*>("IDC_EDIT_COMPANY_NAME");
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, " Ltd");
    EXPECT_TRUE(survey->IsModified()) << "typing in a field";
    window.answers.answers = {QMessageBox::No};
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(window.answers.keys, std::vector<QString>{"CLOSE_PROGRAMM_INFO"});
}

// Showing the data source page and leaving it marks nothing: with the profile the first start
// loads, and with the shipped sample loaded as the retained report it ships as (its history
// folder connected silently on the load). Closing then asks nothing.
TEST(PageWalk, VisitingTheDataSourcePageMarksNothing)
{
    App();
    CSurveyData* survey = CSurveyData::GetInstance();
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    CNavigationView* pane = frame->NavigationPane();
    pane->ExpandAll();
    QTreeWidget* tree = pane->Tree();
    const auto visit = [&](const char* when) {
        survey->ClearModified();
        tree->setCurrentItem(pane->ItemByKey(Steps::Find(Step::DataSource)->key));
        QApplication::processEvents();
        EXPECT_FALSE(survey->IsModified()) << when << ": showing the data source page";
        tree->setCurrentItem(pane->ItemByKey(Steps::Find(Step::Welcome)->key));
        QApplication::processEvents();
        EXPECT_FALSE(survey->IsModified()) << when << ": leaving the data source page";
    };
    visit("at start");

    tree->setCurrentItem(pane->ItemByKey(Steps::Find(Step::InitialSetup)->key)->child(6));
    QApplication::processEvents();
    auto* reports = frame->findChild<QComboBox*>("IDC_COMBO_REPORTS");
    ASSERT_NE(reports, nullptr);
    reports->setCurrentIndex(reports->findText("Sample survey"));
    ASSERT_GE(reports->currentIndex(), 0);
    window.answers.answers = {QMessageBox::Yes};  // load the report
    QAbstractButton* load = nullptr;
    for (auto* button : frame->findChildren<QAbstractButton*>("IDC_BTN_LOAD"))
        if (button->isVisible()) load = button;
    ASSERT_NE(load, nullptr);
    QTest::mouseClick(load, Qt::LeftButton);
    ASSERT_EQ(survey->RetainedReportName, "Sample survey")
        << (window.answers.keys.empty() ? std::string("nothing asked") : window.answers.keys.back().toStdString());
    visit("with the retained report loaded");
    visit("a second time");
    window.answers.keys.clear();
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(window.answers.keys.empty()) << "closing asked " << window.answers.keys.front().toStdString();
}

// The shipped sample survey loaded as a user loads it, on the profiles tab.
void LoadSampleSurvey(CMainFrame* frame)
{
    CNavigationView* pane = frame->NavigationPane();
    pane->ExpandAll();
    pane->Tree()->setCurrentItem(pane->ItemByKey("PROFILES"));
    QTest::qWait(20);
    auto* profiles = frame->findChild<QComboBox*>("IDC_COMBO_PROFILES");
    ASSERT_NE(profiles, nullptr);
    profiles->setCurrentIndex(profiles->findText("Sample survey"));
    ASSERT_GE(profiles->currentIndex(), 0);
    QTest::mouseClick(frame->findChild<QAbstractButton*>("IDC_BTN_LOAD_PROFILE"), Qt::LeftButton);
    ASSERT_EQ(CSurveyData::GetInstance()->GetProfile().Name, "Sample survey");
}

// The program's window made active, with the shipped sample survey loaded.
void ActivateWithTheSample(ProgramWindow& window)
{
    ASSERT_NE(window.frame, nullptr);
    window.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.frame));
    ASSERT_NO_FATAL_FAILURE(LoadSampleSurvey(window.frame));
    // A load slower than the progress dialog's delay (a loaded machine) shows the dialog, and
    // closing it leaves no window active here: offscreen there is no window manager to hand the
    // activation back, as a desktop does. Checks of the focus need it back.
    window.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.frame));
}

// The focus passing through every input of every page, as Tab would take it, and then the page
// left: nothing is edited, so nothing marks the survey modified, nor does closing ask.
TEST(PageWalk, FocusPassingThroughThePagesMarksNothing)
{
    App();
    CSurveyData* survey = CSurveyData::GetInstance();
    ProgramWindow window;
    ASSERT_NO_FATAL_FAILURE(ActivateWithTheSample(window));
    CMainFrame* frame = window.frame;
    CNavigationView* pane = frame->NavigationPane();
    QTreeWidget* tree = pane->Tree();
    survey->ClearModified();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        tree->setCurrentItem(*it);
        QTest::qWait(20);
        EXPECT_FALSE(survey->IsModified()) << "leaving the page shown before " << (*it)->text(0).toStdString();
        CBaseDialog* page = survey->CurrentPage;
        ASSERT_NE(page, nullptr);
        for (QWidget* input : page->findChildren<QWidget*>()) {
            if (!input->isVisible() || !input->isEnabled() || !(input->focusPolicy() & Qt::TabFocus)) continue;
            if (qobject_cast<QAbstractButton*>(input) != nullptr) continue;  // a button takes no edit
            input->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            EXPECT_FALSE(survey->IsModified()) << "focus moving to " << input->objectName().toStdString()
                                               << " on " << (*it)->text(0).toStdString();
            survey->ClearModified();  // so the next one that marks it is named too
        }
    }
    tree->setCurrentItem(pane->ItemByKey("PROFILES"));
    QTest::qWait(20);
    EXPECT_FALSE(survey->IsModified()) << "leaving the last page";
    window.answers.keys.clear();
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(window.answers.keys.empty()) << "closing asked " << window.answers.keys.front().toStdString();
}

// The survey as its profile would be saved: the profile XML, and what a save takes from elsewhere.
std::string AsSaved(CSurveyData* survey)
{
    std::string text;
    WriteConfigurationXml(*survey, true, text);
    const VeskDb::Profile& record = survey->GetProfile();
    return text + '\n' + std::to_string(Localization::GetInst()->GetFloatPrecision()) + '\n' + record.DateFormat +
           '\n' + record.TimeFormat + '\n' + record.TemperatureUnit;
}

// One edit of an input as a user makes it: a character typed at the end of a box, a check box or
// an unchecked radio button clicked, the next item of a list, a spin box stepped up. Empty when
// the input takes none of these.
std::string EditAsAUser(QWidget* input)
{
    const auto typeInto = [](QLineEdit* box) {
        box->setFocus();
        box->end(false);
        QTest::keyClicks(box, "7");
    };
    if (qobject_cast<QComboBox*>(input->parentWidget()) || qobject_cast<QAbstractSpinBox*>(input->parentWidget()))
        return {};  // the box inside a list or spin box: edited through its owner
    if (auto* box = qobject_cast<QLineEdit*>(input); box != nullptr && !box->isReadOnly()) {
        typeInto(box);
        return "typed into";
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(input); text != nullptr && !text->isReadOnly()) {
        text->setFocus();
        QTest::keyClicks(text, "7");
        return "typed into";
    }
    if (auto* text = qobject_cast<QTextEdit*>(input); text != nullptr && !text->isReadOnly()) {
        text->setFocus();
        QTest::keyClicks(text, "7");
        return "typed into";
    }
    if (auto* check = qobject_cast<QCheckBox*>(input)) {
        check->click();
        return "clicked";
    }
    if (auto* radio = qobject_cast<QRadioButton*>(input); radio != nullptr && !radio->isChecked()) {
        radio->click();
        return "clicked";
    }
    if (auto* list = qobject_cast<QComboBox*>(input)) {
        if (list->isEditable()) {
            typeInto(list->lineEdit());
            return "typed into";
        }
        if (list->count() < 2) return {};
        list->setFocus();
        QTest::keyClick(list, list->currentIndex() + 1 < list->count() ? Qt::Key_Down : Qt::Key_Up);
        return "picked in";
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(input)) {
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        return "stepped";
    }
    return {};
}

// Every input of every page, edited once as a user would and the page left: an edit that changes
// what the profile would save marks the survey modified, or closing would lose it without asking.
TEST(PageWalk, EveryEditOfWhatTheProfileKeepsMarksTheSurveyModified)
{
    App();
    CSurveyData* survey = CSurveyData::GetInstance();
    ProgramWindow window;
    ASSERT_NO_FATAL_FAILURE(ActivateWithTheSample(window));
    window.answers.answers = std::vector<int>(1000, QMessageBox::No);
    CMainFrame* frame = window.frame;
    CNavigationView* pane = frame->NavigationPane();
    QTreeWidget* tree = pane->Tree();
    // Their inputs are actions, or settings kept outside the profile.
    const std::vector<int> skipped = {TemplateId(Step::CentralDb), TemplateId(Step::ProfilesTab),
                                      TemplateId(Step::ReportsTab)};
    int edits = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        tree->setCurrentItem(*it);
        QTest::qWait(20);
        CBaseDialog* page = survey->CurrentPage;
        ASSERT_NE(page, nullptr);
        if (std::find(skipped.begin(), skipped.end(), page->GetTemplateId()) != skipped.end()) continue;
        const std::string pageName = (*it)->text(0).toStdString();
        for (QWidget* input : page->findChildren<QWidget*>()) {
            if (!input->isVisible() || !input->isEnabled()) continue;
            // Which data source the page shows is no edit; showing the other one stores its
            // defaults, not anything typed.
            if (input->objectName().startsWith("IDC_RADIO_DATA_SOURCE_")) continue;
            page->StorePage();
            const std::string before = AsSaved(survey);
            survey->ClearModified();
            const std::string how = EditAsAUser(input);
            if (how.empty()) continue;
            ++edits;
            QApplication::processEvents();
            page->StorePage();  // as leaving the page does
            if (AsSaved(survey) == before) continue;
            EXPECT_TRUE(survey->IsModified()) << how << " " << input->objectName().toStdString() << " ("
                                              << input->metaObject()->className() << ") on " << pageName;
        }
    }
    EXPECT_GT(edits, 50);
    // The later tests of this process start from the stored sample, not from these edits.
    survey->LoadProfile(survey->GetProfile().Name);
}

// A correction typed into a cell and left open, then the window closed (its title bar takes no
// focus): the value is stored as the program closes, so Close must offer to save it.
TEST(PageWalk, ACellLeftOpenAtCloseIsOfferedForSaving)
{
    App();
    CSurveyData* survey = CSurveyData::GetInstance();
    ProgramWindow window;
    ASSERT_NO_FATAL_FAILURE(ActivateWithTheSample(window));
    CMainFrame* frame = window.frame;
    CNavigationView* pane = frame->NavigationPane();
    QTreeWidget* tree = pane->Tree();

    tree->setCurrentItem(pane->ItemByKey("TC_CORRECTION_FACTORS"));
    QTest::qWait(20);
    survey->ClearModified();
    CBaseDialog* page = survey->CurrentPage;
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetTemplateId(), TemplateId(Step::TcCorrectionsTab));
    auto* grid = page->findChild<CFListCtrl*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_GE(grid->GetChildCount(fl::kRoot), 2) << "the sample survey has thermocouples";
    ASSERT_GE(grid->GetColumnCount(), 2) << "the sample survey has setpoints";
    grid->setFocus();
    grid->SetFocusCell(grid->GetChildRow(fl::kRoot, 1), 1, 1);
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid->EditorWindow());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "3.5");

    window.answers.keys.clear();
    window.answers.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(window.answers.keys, std::vector<QString>{"CLOSE_PROGRAMM_INFO"});
    ASSERT_FALSE(survey->TcCorrectionList.empty());
    EXPECT_DOUBLE_EQ(survey->TcCorrectionList[0].Correction, 3.5);
}

// Tab from a page's first input walks through every input of the page, through a table's cells, and
// on out of the page; nothing it passes is edited. A grid or a text box that kept Tab for itself held
// a keyboard user on the page (a text box typing tab characters into the address instead).
TEST(PageWalk, TabWalksThroughEveryInputAndOutOfThePage)
{
    App();
    CSurveyData* survey = CSurveyData::GetInstance();
    ProgramWindow window;
    ASSERT_NO_FATAL_FAILURE(ActivateWithTheSample(window));
    CMainFrame* frame = window.frame;
    CNavigationView* pane = frame->NavigationPane();
    QTreeWidget* tree = pane->Tree();
    int walked = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        tree->setCurrentItem(*it);
        QTest::qWait(20);
        const std::string where = (*it)->text(0).toStdString();
        CBaseDialog* page = survey->CurrentPage;
        ASSERT_NE(page, nullptr) << where;
        // Of a group of radio buttons Tab stops at the chosen one; the arrows choose another.
        std::vector<QWidget*> stops = TabStops(page);
        stops.erase(std::remove_if(stops.begin(), stops.end(),
                                   [](QWidget* stop) {
                                       auto* radio = qobject_cast<QRadioButton*>(stop);
                                       return radio != nullptr && radio->autoExclusive() && !radio->isChecked();
                                   }),
                    stops.end());
        if (stops.empty()) continue;
        page->StorePage();
        const std::string before = AsSaved(survey);
        stops.front()->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> reached;
        QWidget* focus = QApplication::focusWidget();
        for (int presses = 0; presses < 1000 && focus != nullptr && page->isAncestorOf(focus); ++presses) {
            for (QWidget* stop : stops) {
                if ((stop == focus || stop->isAncestorOf(focus)) && std::find(reached.begin(), reached.end(), stop) == reached.end())
                    reached.push_back(stop);
            }
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
        }
        EXPECT_TRUE(focus != nullptr && !page->isAncestorOf(focus))
            << where << ": Tab is held by " << (focus != nullptr ? NameOf(focus).toStdString() : "nothing");
        for (QWidget* stop : stops) {
            EXPECT_NE(std::find(reached.begin(), reached.end(), stop), reached.end())
                << where << ": Tab never reaches " << NameOf(stop).toStdString();
        }
        page->StorePage();
        EXPECT_EQ(AsSaved(survey), before) << where << ": Tab changed what the profile keeps";
        ++walked;
    }
    EXPECT_GT(walked, 20);
    window.answers.keys.clear();
}

// Alt and a label's letter puts the focus in the label's field, on every page that has such labels.
TEST(PageWalk, AltAndALabelLetterReachTheField)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CMainFrame* frame = window.frame;
    QApplication::setActiveWindow(frame);
    CNavigationView* pane = frame->NavigationPane();
    pane->ExpandAll();
    QTreeWidget* tree = pane->Tree();
    static const QRegularExpression mnemonic(QStringLiteral("(?<!&)&([^&\\s])"));
    int reached = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        tree->setCurrentItem(*it);
        QTest::qWait(20);
        for (auto* label : frame->findChildren<QLabel*>()) {
            QWidget* field = label->buddy();
            if (field == nullptr || !label->isVisibleTo(frame) || !field->isEnabled() || !field->isVisibleTo(frame)) continue;
            const QRegularExpressionMatch match = mnemonic.match(label->text());
            ASSERT_TRUE(match.hasMatch()) << label->text().toStdString();
            // A palette a button opened is closed; offscreen, the window then needs activating again.
            while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            if (QApplication::activeWindow() != frame) QApplication::setActiveWindow(frame);
            tree->setFocus();
            bool pressed = false;
            QMetaObject::Connection pressing;
            if (auto* button = qobject_cast<QAbstractButton*>(field))
                pressing = QObject::connect(button, &QAbstractButton::clicked, [&pressed] { pressed = true; });
            QTest::keyClick(frame, match.captured(1).at(0).toLower().toLatin1(), Qt::AltModifier);
            EXPECT_TRUE(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()))
                << (*it)->text(0).toStdString() << ": " << label->text().toStdString() << " focus "
                << (QApplication::focusWidget() != nullptr ? NameOf(QApplication::focusWidget()).toStdString() : "none")
                << " window " << (QApplication::activeWindow() != nullptr ? NameOf(QApplication::activeWindow()).toStdString() : "none");
            ++reached;
            // A button field is also pressed, a moment later: a colour button opens its palette
            // then, and that popup would take the next keys. Waited for until the click (the
            // minute only ends a failing test) and what it posted.
            if (pressing) {
                EXPECT_TRUE(QTest::qWaitFor([&pressed] { return pressed; }, 60000))
                    << label->text().toStdString() << ": the button was not pressed";
                QObject::disconnect(pressing);
                QCoreApplication::processEvents();
            }
        }
    }
    EXPECT_GT(reached, 60);
}

// The dialogs the pages open: each shown at its own size, checked like the pages (texts, room for
// them, mnemonics, a Tab order that follows the layout), then closed.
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
    for (const QString& clash : ClashingMnemonics(&dialog)) g_dialogFaults.push_back(title + ": " + clash.toStdString());
    for (const QString& label : MismatchedMnemonics(&dialog)) g_dialogFaults.push_back(title + ": " + label.toStdString());
    for (const QString& fault : MisorderedTabStops(&dialog)) g_dialogFaults.push_back(title + ": " + fault.toStdString());
    for (const QString& button : UntoldButtons(&dialog)) g_dialogFaults.push_back(title + ": " + button.toStdString());
    for (const QString& button : UnletteredButtons(&dialog)) g_dialogFaults.push_back(title + ": " + button.toStdString());
    for (const QString& label : FieldsWithoutBuddy(&dialog)) g_dialogFaults.push_back(title + ": no buddy for " + label.toStdString());
    for (const QString& caption : UnreadableCaptions(&dialog)) g_dialogFaults.push_back(title + ": " + caption.toStdString());
    // Alt and each label's letter puts the keyboard in the label's field.
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog)) g_dialogFaults.push_back(title + ": not made active");
    static const QRegularExpression mnemonic(QStringLiteral("(?<!&)&([^&\\s])"));
    for (auto* label : dialog.findChildren<QLabel*>()) {
        QWidget* field = label->buddy();
        if (field == nullptr || !label->isVisibleTo(&dialog) || !field->isEnabled() || !field->isVisibleTo(&dialog)) continue;
        const QRegularExpressionMatch match = mnemonic.match(label->text());
        if (!match.hasMatch()) continue;  // said above
        dialog.setFocus();
        QTest::keyClick(&dialog, match.captured(1).at(0).toLower().toLatin1(), Qt::AltModifier);
        if (!field->hasFocus() && !field->isAncestorOf(QApplication::focusWidget()))
            g_dialogFaults.push_back(title + ": Alt+" + match.captured(1).toStdString() + " of \"" + label->text().toStdString() +
                                     "\" does not reach " + NameOf(field).toStdString());
    }
    if (const char* shots = std::getenv("VESK_PAGE_SHOTS")) {
        const QString desktop = QApplication::palette().color(QPalette::Window).lightness() < 128 ? "dark_" : "";
        dialog.grab().save(QStringLiteral("%1/%2dialog_%3.png").arg(shots, desktop).arg(g_dialogsShown));
    }
    return QDialog::Rejected;
}

// Opens every dialog the pages open and checks each with CheckDialog.
void WalkTheDialogsOfThePages()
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
    // The select-data-item dialog the energy trend's "..." buttons open runs modal on its own.
    QTreeWidgetItem* energy = pane->ItemByKey("ENERGY_PROFILE_TRENDS");
    ASSERT_NE(energy, nullptr);
    tree->setCurrentItem(energy);
    QTest::qWait(20);
    auto* energyPage = frame->findChild<QWidget*>("IDD_TS_ENERGY_TREND");
    ASSERT_NE(energyPage, nullptr);
    QPushButton* pick = nullptr;
    for (auto* button : energyPage->findChildren<QPushButton*>())
        if (button->text() == "..." && button->isVisible()) pick = button;
    ASSERT_NE(pick, nullptr);
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            CheckDialog(*dialog);
            dialog->reject();
        }
    });
    pick->click();
    // The profile synchronisation's first dialogs: the other PC, and the direction for the central
    // database.
    const auto sync = CProfilesForSyncDialog::RunDialog;
    CProfilesForSyncDialog::RunDialog = &CheckDialog;
    tree->setCurrentItem(pane->ItemByKey("PROFILES"));
    QTest::qWait(20);
    for (const char* name : {"IDC_SYNC_WITH_PC_BUTTON", "IDC_SYNC_WITH_CENTRAL_DB_BUTTON"}) {
        auto* button = frame->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    CProfilesForSyncDialog::RunDialog = sync;
    // Dialogs that pages open only with recorded data or a central database behind them, made as
    // those pages make them.
    CDataConsistency consistency(frame);
    consistency.Prepare();
    CheckDialog(consistency);
    CDlgSelectReportsToUpd upload(frame);
    CheckDialog(upload);
    CDlgWelcomeDataEntry::RunDialog = welcome;
    CISProfile::RunDialog = profile;
    EXPECT_EQ(g_dialogsShown, 8);
    for (const std::string& fault : g_dialogFaults) ADD_FAILURE() << fault;
}

TEST(PageWalk, TheDialogsOfThePagesShowTextsNotKeys) { WalkTheDialogsOfThePages(); }

// The same dialogs on a desktop with a dark theme: their texts stand out from the dialog behind them.
TEST(PageWalk, TheDialogsOfThePagesReadOnADarkDesktop)
{
    const DesktopPalette dark(DarkDesktop());
    WalkTheDialogsOfThePages();
}


// ---- the way through the steps ------------------------------------------------------------------

// The visible button of that name on the page of the step shown (a tab host's own or its tab's).
QAbstractButton* ShownButton(CVeskView* view, const char* name)
{
    QWidget* page = view->StepPage(view->ShownStep());
    if (page == nullptr) return nullptr;
    for (auto* button : page->findChildren<QAbstractButton*>(name)) {
        if (button->isVisibleTo(page)) return button;
    }
    return nullptr;
}

QAbstractButton* ShownButton(CVeskView* view, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (QAbstractButton* button = ShownButton(view, name)) return button;
    }
    return nullptr;
}

// Clicks the first of `names` shown, as long as a page shows one; the steps shown on the way, the
// one at the start first.
std::vector<Step> Walk(CNavigationView* pane, CVeskView* view, std::initializer_list<const char*> names)
{
    std::vector<Step> shown{view->ShownStep()};
    while (QAbstractButton* button = ShownButton(view, names)) {
        button->click();
        QApplication::processEvents();
        shown.push_back(view->ShownStep());
        const StepRow* row = Steps::Find(shown.back());
        EXPECT_TRUE(row != nullptr && pane->Tree()->currentItem() == pane->ItemByKey(row->key))
            << "the tree does not follow to " << testing::PrintToString(shown.back());
        if (shown.size() > Steps::Table().size()) break;  // a circle
    }
    return shown;
}

// From the page shown at start, Next leads through every step of the wizard to the printing page,
// which has none; Back from there leads to the welcome page, which has none.
TEST(StepWalk, NextLeadsToTheLastStepAndBackReturnsToTheFirst)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CVeskView* view = window.frame->View();
    CNavigationView* pane = window.frame->NavigationPane();

    const std::vector<Step> forward{Step::CentralDb,         Step::Welcome,         Step::DataSource,
                                    Step::ChannelSetup,      Step::Setpoints,       Step::DetailData,
                                    Step::StabilityCriteria, Step::Bac5621Analysis, Step::ThermalImages,
                                    Step::Printing};
    EXPECT_EQ(Walk(pane, view, {"IDC_BTN_NEXT_STEP", "IDC_BTN_NEXT"}), forward);

    const std::vector<Step> backward(forward.rbegin(), forward.rend() - 1);
    EXPECT_EQ(Walk(pane, view, {"IDC_BTN_BACK", "IDC_BTN_PREVIOUS_STEP"}), backward);
    EXPECT_TRUE(window.answers.keys.empty()) << "a message box came up: " << window.answers.keys.front().toStdString();
}

// Next and Back pressed from the keyboard (Space on the focused button) leave the keyboard in the
// new page's first input; before, hiding the page handed it to the navigation tree and the user had
// to find the way back into the page. A step chosen in the tree keeps the focus in the tree.
TEST(StepWalk, KeyboardStepsStartInTheFirstInputOfTheNewPage)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    window.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.frame));
    CVeskView* view = window.frame->View();
    CNavigationView* pane = window.frame->NavigationPane();
    // The focus on an input of the page shown, at the start of its Tab order: Shift+Tab reaches no
    // other input of the page (a table's cells are its own).
    const auto expectInFirstInput = [view](const char* how) {
        CBaseDialog* page = view->ShownPage();
        ASSERT_NE(page, nullptr);
        const std::string where = std::string(how) + " " + page->objectName().toStdString();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus != nullptr && page->isAncestorOf(focus))
            << where << ": focus on " << (focus != nullptr ? NameOf(focus).toStdString() : "nothing");
        const std::vector<QWidget*> stops = TabStops(page);
        const auto owner = std::find_if(stops.begin(), stops.end(), [focus](QWidget* stop) { return stop == focus || stop->isAncestorOf(focus); });
        ASSERT_NE(owner, stops.end()) << where << ": focus on " << NameOf(focus).toStdString() << ", no input";
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* back = QApplication::focusWidget();
        EXPECT_TRUE(back == nullptr || !page->isAncestorOf(back) || back == *owner || (*owner)->isAncestorOf(back))
            << where << ": focus on " << NameOf(focus).toStdString() << ", Shift+Tab reaches " << NameOf(back).toStdString();
    };
    // The window opens with the keyboard in the first page's first input.
    expectInFirstInput("at start");
    for (const bool forward : {true, false}) {
        std::vector<Step> shown;
        for (int steps = 0; steps < 20; ++steps) {
            QAbstractButton* press = forward ? ShownButton(view, {"IDC_BTN_NEXT_STEP", "IDC_BTN_NEXT"})
                                             : ShownButton(view, {"IDC_BTN_BACK", "IDC_BTN_PREVIOUS_STEP"});
            if (press == nullptr) break;
            press->setFocus(Qt::TabFocusReason);
            QTest::keyClick(press, Qt::Key_Space);
            QApplication::processEvents();
            shown.push_back(view->ShownStep());
            expectInFirstInput(forward ? "Next to" : "Back to");
        }
        EXPECT_EQ(shown.size(), forward ? 9U : 8U) << (forward ? "Next" : "Back");
    }
    QTreeWidget* tree = pane->Tree();
    tree->setFocus();
    tree->setCurrentItem(pane->ItemByKey("SETPOINT_SETUP"));
    QApplication::processEvents();
    EXPECT_EQ(view->ShownStep(), Step::Setpoints);
    EXPECT_TRUE(tree->hasFocus());
    EXPECT_TRUE(window.answers.keys.empty()) << "a message box came up: " << window.answers.keys.front().toStdString();
}

// Alt+N walks the wizard's run from the first page to the printing page and Alt+B back, as on every
// page in between; on the first page Next had no letter, and a keyboard user could not start.
TEST(StepWalk, AltNAndAltBWalkTheRunFromTheKeyboard)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    QApplication::setActiveWindow(window.frame);
    CVeskView* view = window.frame->View();
    // Presses the letter until `steps` pages have followed, each waited for however long a busy
    // machine takes (a minute only ends a failing test), then once more: a page that follows
    // that one is a fault, found when it comes within five seconds.
    const auto walk = [&](char letter, std::size_t steps) {
        std::vector<Step> shown{view->ShownStep()};
        for (std::size_t step = 0; step <= steps && step < 20; ++step) {
            // The channel tab reads its channels behind a progress dialog when the read takes a
            // moment; the offscreen platform gives the activation back to no window when the
            // dialog closes, where a desktop's window manager gives it back to the main window.
            if (QApplication::activeWindow() != window.frame) QApplication::setActiveWindow(window.frame);
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus != nullptr ? focus : window.frame, letter, Qt::AltModifier);
            // A button's letter presses it a moment later, as a click shows; a page that reads its
            // data on the way (the channel tab) takes longer on a busy machine.
            if (!QTest::qWaitFor([&] { return view->ShownStep() != shown.back(); }, step < steps ? 60000 : 5000)) break;
            shown.push_back(view->ShownStep());
        }
        return shown;
    };
    const std::vector<Step> forward{Step::CentralDb,         Step::Welcome,         Step::DataSource,
                                    Step::ChannelSetup,      Step::Setpoints,       Step::DetailData,
                                    Step::StabilityCriteria, Step::Bac5621Analysis, Step::ThermalImages,
                                    Step::Printing};
    EXPECT_EQ(walk('n', forward.size() - 1), forward);
    EXPECT_EQ(walk('b', forward.size() - 2), std::vector<Step>(forward.rbegin(), forward.rend() - 1));
    EXPECT_TRUE(window.answers.keys.empty()) << "a message box came up: " << window.answers.keys.front().toStdString();
}

// From the start, with keys only: the navigation tree starts at the page shown, so Tab out of the
// page reaches it there, the arrows walk every step and tab (Initial Setup's among them) and Enter
// goes on into the page. The tree had no current item at start, and the arrows and Enter did
// nothing until an item was clicked.
TEST(StepWalk, TheKeyboardReachesEveryStepFromTheStart)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    window.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.frame));
    CVeskView* view = window.frame->View();
    CNavigationView* pane = window.frame->NavigationPane();
    QTreeWidget* tree = pane->Tree();
    const Step first = view->ShownStep();
    ASSERT_NE(tree->currentItem(), nullptr) << "the tree has no current item at start";
    EXPECT_EQ(tree->currentItem(), pane->ItemByKey(Steps::Find(first)->key));

    for (int presses = 0; presses < 300 && !tree->hasFocus(); ++presses) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    ASSERT_TRUE(tree->hasFocus()) << "Tab never reaches the navigation tree";
    EXPECT_EQ(view->ShownStep(), first);

    std::set<Step> reached{first};
    std::set<QTreeWidgetItem*> visited{tree->currentItem()};
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        for (int presses = 0; presses < 100; ++presses) {
            QTreeWidgetItem* before = tree->currentItem();
            QTest::keyClick(tree, key);
            QApplication::processEvents();
            if (QApplication::activeWindow() != window.frame) QApplication::setActiveWindow(window.frame);
            if (tree->currentItem() == before) break;
            reached.insert(view->ShownStep());
            visited.insert(tree->currentItem());
        }
    }
    for (Step step : Steps::ViewOrder()) EXPECT_EQ(reached.count(step), 1U) << testing::PrintToString(step);
    EXPECT_EQ(visited.size(), Steps::Table().size());

    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Down);
    QApplication::processEvents();
    const Step shown = view->ShownStep();
    QTest::keyClick(tree, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(view->ShownStep(), shown);
    CBaseDialog* page = view->ShownPage();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(page != nullptr && focus != nullptr && page->isAncestorOf(focus))
        << "Enter left the focus on " << (focus != nullptr ? NameOf(focus).toStdString() : "nothing");
    EXPECT_TRUE(window.answers.keys.empty()) << "a message box came up: " << window.answers.keys.front().toStdString();
}

// Every other button that leaves its step: To start on every page that has one, the ways to and
// from the printing page.
TEST(StepWalk, ToStartAndTheOtherWaysLeadWhereThePagesSay)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CVeskView* view = window.frame->View();
    CNavigationView* pane = window.frame->NavigationPane();
    pane->ExpandAll();
    const struct {
        Step step;
        int tab;  // the tree's child item of that tab; -1 the step's own item
        const char* button;
        Step to;
        // A button whose caption names what the page it leads to does says where it leads.
        const char* tip = nullptr;
    } cases[] = {
        {Step::CentralDb, -1, "IDC_BTN_PRINT", Step::Printing, "Go to the Printing page, where Print makes the report"},
        {Step::Setpoints, -1, "IDC_BTN_TO_START", Step::Welcome},
        {Step::DetailData, 3, "IDC_BTN_TO_START", Step::Welcome},
        {Step::StabilityCriteria, -1, "IDC_BTN_TO_START", Step::Welcome},
        {Step::Bac5621Analysis, -1, "IDC_BTN_TO_START", Step::Welcome},
        {Step::Printing, -1, "IDC_BTN_TO_START", Step::Welcome},
        {Step::Printing, -1, "IDC_BTN_SELECT_CHANNELS_TO_PILOT", Step::TrendsSetup},
        {Step::TrendsSetup, 0, "IDC_BTN_TO_START", Step::Welcome},
        {Step::TrendsSetup, 0, "IDC_BTN_BACK_TO_PRINT", Step::Printing},
        {Step::TrendsSetup, 1, "IDC_BTN_TO_START", Step::Welcome},
        {Step::TrendsSetup, 1, "IDC_BTN_BACK", Step::Printing},
        {Step::TrendsSetup, 1, "IDC_BTN_PRINT", Step::Printing, "Go to the Printing page, where Print makes the report"},
        // The initial setup's tabs label their Back button To start.
        {Step::InitialSetup, 0, "IDC_BTN_BACK", Step::Welcome},
        {Step::InitialSetup, 4, "IDC_BTN_BACK", Step::Welcome},
        {Step::InitialSetup, 5, "IDC_BTN_BACK", Step::Welcome},
    };
    for (const auto& c : cases) {
        const std::string where = testing::PrintToString(c.step) + " tab " + std::to_string(c.tab) + " " + c.button;
        QTreeWidgetItem* item = pane->ItemByKey(Steps::Find(c.step)->key);
        ASSERT_NE(item, nullptr) << where;
        if (c.tab >= 0) item = item->child(c.tab);
        ASSERT_NE(item, nullptr) << where;
        pane->Tree()->setCurrentItem(item);
        QApplication::processEvents();
        ASSERT_EQ(view->ShownStep(), c.step) << where;
        QAbstractButton* button = ShownButton(view, c.button);
        ASSERT_NE(button, nullptr) << where;
        if (c.tip != nullptr) {
            EXPECT_EQ(button->toolTip().toStdString(), c.tip) << where;
        }
        button->click();
        QApplication::processEvents();
        EXPECT_EQ(view->ShownStep(), c.to) << where;
        EXPECT_EQ(pane->Tree()->currentItem(), pane->ItemByKey(Steps::Find(c.to)->key)) << where;
    }
    EXPECT_TRUE(window.answers.keys.empty()) << "a message box came up: " << window.answers.keys.front().toStdString();
}

// The tree shows the step table's rows in its order with their captions, and each item shows the
// page the table names: a step's page, or the host's tab at the item's place among its siblings.
TEST(StepWalk, EveryTreeItemShowsThePageOfItsRow)
{
    ProgramWindow window;
    ASSERT_NE(window.frame, nullptr);
    CVeskView* view = window.frame->View();
    CNavigationView* pane = window.frame->NavigationPane();
    pane->ExpandAll();

    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(pane->Tree()); *it; ++it) items.push_back(*it);
    const std::span<const StepRow> rows = Steps::Table();
    ASSERT_EQ(items.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const StepRow& row = rows[i];
        QTreeWidgetItem* item = items[i];
        EXPECT_EQ(item->text(0).toStdString(), row.english) << row.name;
        EXPECT_EQ(item->parent() == nullptr, row.host == Step::None) << row.name;
        pane->Tree()->setCurrentItem(item);
        QApplication::processEvents();
        const Step step = Steps::StepOf(row.id);
        EXPECT_EQ(view->ShownStep(), step) << row.name;
        QWidget* page = view->StepPage(step);
        ASSERT_NE(page, nullptr) << row.name;
        if (auto* host = qobject_cast<CTabHost*>(page)) {
            EXPECT_EQ(host->GetStepId(), step) << row.name;
            EXPECT_EQ(host->TabCtrl()->count(), static_cast<int>(Steps::Tabs(step).size())) << row.name;
            if (row.host != Step::None) page = host->TabCtrl()->page(host->TabCtrl()->currentIndex());
        }
        ASSERT_NE(page, nullptr) << row.name;
        EXPECT_EQ(page->objectName().toStdString(), row.name);
        if (auto* plain = qobject_cast<CBaseDialog*>(page)) {
            EXPECT_EQ(plain->GetTemplateId(), TemplateId(row.id)) << row.name;
        }
    }
}

// The program started as a user starts it, with its own home folder: `prefix` holds env's options
// and variables (options first), `arguments` go after the program (each quoted). Its exit status (as system gives
// it; 124 when it still ran after a minute) and what it wrote to standard output and standard error.
struct Started {
    int status = -1;
    std::string output;
    bool EndedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

Started StartProgram(const std::filesystem::path& home, const std::string& prefix,
                     const std::vector<std::string>& arguments,
                     const std::string& program = std::string(VESK_BIN_DIR) + "/Vesk")
{
    std::filesystem::create_directories(home);
    // env takes its -u options before any assignment.
    std::string command = "cd '" + home.string() + "' && ulimit -c 0 && exec timeout 60 env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u VESK_DATA_DIR " +
                          prefix + " HOME='" + home.string() + "' '" + program + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    const std::filesystem::path log = home / "log.txt";
    Started started;
    started.status = std::system((command + " >'" + log.string() + "' 2>&1").c_str());
    std::ifstream in(log);
    started.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return started;
}

std::filesystem::path ProgramHome(const std::string& name)
{
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("vesk_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    return home;
}

// A file-size limit (ulimit -f, a service's LimitFSIZE) turns a write past it into an error the
// program reports, not a signal that ends it with whatever it had not saved: the started program
// cannot save its window picture under a limit smaller than the picture, and says so.
TEST(Program, AWritePastTheFileSizeLimitIsAnErrorNotTheEnd)
{
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("vesk_fsize_" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const auto run = [&home](const std::string& limit) {
        return std::system(("cd '" + home.string() + "' && " + limit + "exec env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME='" +
                            home.string() + "' QT_QPA_PLATFORM=offscreen '" + VESK_BIN_DIR + "/Vesk' --screenshot '" +
                            (home / "window.png").string() + "' >'" + (home / "log.txt").string() + "' 2>&1")
                               .c_str());
    };
    // The first start makes the data folder, which is larger than the limit below.
    ASSERT_EQ(run(""), 0);
    std::filesystem::remove(home / "window.png");
    const int status = run("ulimit -f 8 && ");
    std::ifstream log(home / "log.txt");
    const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_NE(text.find("The picture of the main window cannot be written to " + (home / "window.png").string() +
                        ": the disk is full, or a limit on the size of files (ulimit -f) was reached."),
              std::string::npos)
        << text;
    std::filesystem::remove_all(home);
}

// Without a display (a server, a container, a shell over ssh without X forwarding) the user learns
// that a display is missing and how to start without one, in a line and an exit code: not Qt's
// advice to reinstall the program and an abort with a core dump. The usage and the version are
// answered all the same.
TEST(Program, WithoutADisplayItSaysSoAndEnds)
{
    const std::filesystem::path home = ProgramHome("nodisplay");
    for (const std::string display : {"-u DISPLAY", "DISPLAY=:97"}) {
        const Started started =
            StartProgram(home, "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + display, {});
        ASSERT_TRUE(WIFEXITED(started.status)) << display << " ended by signal " << WTERMSIG(started.status) << "\n"
                                               << started.output;
        EXPECT_EQ(WEXITSTATUS(started.status), 1) << display << "\n" << started.output;
        EXPECT_NE(started.output.find("Vesk cannot open its window: no display can be reached"), std::string::npos)
            << display << "\n" << started.output;
        EXPECT_NE(started.output.find("xvfb-run"), std::string::npos) << display << "\n" << started.output;
        EXPECT_EQ(started.output.find("Reinstalling"), std::string::npos) << display << "\n" << started.output;
    }
    // The usage and the version need no window.
    for (const auto& [option, said] : {std::pair<std::string, std::string>{"--help", "--screenshot <file>"},
                                       {"--version", "Vesk 2.0"}}) {
        const Started started = StartProgram(home, "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", {option});
        EXPECT_TRUE(started.EndedWith(0)) << option << " " << started.status << "\n" << started.output;
        EXPECT_NE(started.output.find(said), std::string::npos) << option << "\n" << started.output;
    }
    std::filesystem::remove_all(home);
}

// The window picture is taken unattended (the installation check, `scripts/run --xvfb --screenshot`
// on a virtual screen nobody sees): a start that fails says why on standard error and ends, instead
// of waiting for good on a message box no one can answer.
TEST(Program, AnUnattendedStartThatFailsEndsWithTheReason)
{
    const std::filesystem::path home = ProgramHome("unattended");
    std::filesystem::create_directories(home);
    // The data folder cannot be made where a file stands.
    const std::filesystem::path blocker = home / "not a folder";
    std::ofstream(blocker) << "a file";
    const Started started = StartProgram(home, "QT_QPA_PLATFORM=offscreen VESK_DATA_DIR='" + (blocker / "Vesk").string() + "'",
                                         {"--screenshot", (home / "window.png").string()});
    EXPECT_TRUE(started.EndedWith(1)) << started.status << "\n" << started.output;
    EXPECT_NE(started.output.find("Vesk cannot start"), std::string::npos) << started.output;
    EXPECT_NE(started.output.find(blocker.string()), std::string::npos) << started.output;
    EXPECT_FALSE(std::filesystem::exists(home / "window.png"));
    std::filesystem::remove_all(home);
}

// What a user types after the program's name: the usage and the version answer and start nothing;
// an option the program does not know or cannot read, or a file name, ends it with the reason,
// before any window. All of it in the lexicon's words: none of Qt's own English texts show.
TEST(Program, TheCommandLineAnswersOrRefusesClearly)
{
    const std::filesystem::path home = ProgramHome("command_line");
    const struct {
        std::vector<std::string> arguments;
        int code;
        std::string said;
    } cases[] = {
        {{"--help"}, 0, "  --screenshot <file>  Save a picture of the main window to <file> once it is\n"},
        {{"-h"}, 0, "-h, --help, -?"},
        {{"-platform", "offscreen", "--help"}, 0, "Show these options, then quit."},
        {{"--version"}, 0, "Vesk 2.0"},
        {{"-v"}, 0, "Vesk 2.0"},
        {{"--bogus"}, 1, "Vesk does not know the option --bogus. Start Vesk with --help to see the options it takes."},
        {{"-bogus", "--other=1"}, 1, "Vesk does not know the options -bogus, --other."},
        {{"--help=all"}, 1, "The option --help takes no value."},
        {{"--screenshot"}, 1, "The option --screenshot needs a value after it: --screenshot <file>."},
        // A picture that cannot be written is told before the program starts.
        {{"--screenshot", "window.txt"}, 1, "window.txt: the file name must end in .png, .jpg or .bmp"},
        {{"--screenshot", "/no/such/folder/window.png"}, 1, "the folder /no/such/folder does not exist."},
        // The program opens no file it is given: told, not started as if it had been opened.
        {{std::string(VESK_BIN_DIR) + "/samples/Sample survey.veskrep"}, 1, "Sample survey.veskrep"},
        {{"/no/such/survey.veskrep"}, 1, "/no/such/survey.veskrep"},
        {{std::string(VESK_BIN_DIR) + "/samples"}, 1, "opens no file named on its command line"},
        {{std::string(VESK_BIN_DIR) + "/vesk.tmpl", "--screenshot", "x.png"}, 1, "Reports tab of Initial Setup"},
    };
    for (const auto& c : cases) {
        const Started started = StartProgram(home, "QT_QPA_PLATFORM=offscreen", c.arguments);
        EXPECT_TRUE(started.EndedWith(c.code)) << c.arguments.front() << " " << started.status << "\n" << started.output;
        EXPECT_NE(started.output.find(c.said), std::string::npos) << c.arguments.front() << "\n" << started.output;
        for (const char* qt : {"Displays", "Unknown option", "Missing value", "Unexpected value", "--help-all"})
            EXPECT_EQ(started.output.find(qt), std::string::npos) << c.arguments.front() << "\n" << started.output;
        // Nothing was started: no data folder was made.
        EXPECT_FALSE(std::filesystem::exists(home / ".local")) << c.arguments.front();
    }
    std::filesystem::remove_all(home);
}

// Installed as a Linux user installs it (`cmake --install` to a prefix), the program runs from the
// prefix alone: the "vesk" command starts it, its first start makes the data folder from the files
// installed beside it (a prefix without its template says so and names the file there), and the
// desktop entry names a command and an icon the prefix holds.
TEST(Program, InstalledToAPrefixItStartsOnTheFilesInstalledThere)
{
    namespace fs = std::filesystem;
    const fs::path home = ProgramHome("installed");
    const fs::path prefix = home / "prefix";
    fs::create_directories(home);
    const std::string install = "'" + std::string(VESK_CMAKE_COMMAND) + "' --install '" + VESK_BUILD_DIR + "' --prefix '" +
                                prefix.string() + "' >'" + (home / "install.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    const fs::path command = prefix / "bin" / "vesk";
    const fs::path folder = prefix / "lib" / "vesk";
    ASSERT_TRUE(fs::exists(command));

    const auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const fs::path user = home / "user";
    const Started started = StartProgram(user, "QT_QPA_PLATFORM=offscreen", {"--screenshot", (user / "window.png").string()},
                                         command.string());
    EXPECT_TRUE(started.EndedWith(0)) << started.status << "\n" << started.output;
    EXPECT_TRUE(fs::exists(user / "window.png"));
    const fs::path data = user / ".local" / "share" / "Brauvik" / "Vesk";
    for (const char* name : {"vesk.tmpl", "Lexicon.mdb"})
        EXPECT_TRUE(fs::exists(folder / name) && bytes(data / name) == bytes(folder / name)) << name;
    EXPECT_TRUE(fs::exists(data / "Retain reports" / "Sample survey.veskrep"));
    for (const char* plugin : {"ixor_quvo_direct_history.so", "ixor_quvo_direct_browser.so", "ixorbrauvik_history.so",
                               "ixorbrauvik_browser.so", "duskelcapi.so", "ProgramResource.properties"})
        EXPECT_TRUE(fs::exists(folder / plugin)) << plugin;

    // The files it starts on are the prefix's: without its template the start names it there.
    fs::remove(folder / "vesk.tmpl");
    const fs::path other = home / "other user";
    const Started missing = StartProgram(other, "QT_QPA_PLATFORM=offscreen", {"--screenshot", (other / "window.png").string()},
                                         command.string());
    EXPECT_TRUE(missing.EndedWith(1)) << missing.status << "\n" << missing.output;
    EXPECT_NE(missing.output.find((folder / "vesk.tmpl").string()), std::string::npos) << missing.output;

    // The desktop entry: an application started by the installed command, with the installed icon.
    std::ifstream entry(prefix / "share" / "applications" / "vesk.desktop");
    ASSERT_TRUE(entry.good());
    std::map<std::string, std::string> keys;
    std::string line;
    std::getline(entry, line);
    EXPECT_EQ(line, "[Desktop Entry]");
    while (std::getline(entry, line))
        if (const auto equals = line.find('='); equals != std::string::npos && line[0] != '#')
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_FALSE(keys["Name"].empty());
    EXPECT_EQ(keys["Terminal"], "false");
    EXPECT_TRUE(fs::exists(prefix / "bin" / keys["Exec"])) << keys["Exec"];
    EXPECT_TRUE(fs::exists(prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / (keys["Icon"] + ".svg")))
        << keys["Icon"];
    EXPECT_EQ(keys["Categories"].back(), ';');
    fs::remove_all(home);
}

}  // namespace

namespace {

// Whether the process `pid` has a handler of its own for `signal` (/proc's SigCgt mask).
bool CatchesSignal(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return ((mask >> (signal - 1)) & 1ULL) != 0;
    }
    return false;
}

// The program started on a home of its own, offscreen, its output in the home's "log.txt";
// `settings` are set in its environment in place of the test's own.
class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& home, const std::vector<std::string>& settings = {})
        : log_((home / "log.txt").string())
    {
        const std::string program = std::string(VESK_BIN_DIR) + "/Vesk";
        std::vector<std::string> replaced{"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "VESK_DATA_DIR=", "QT_QPA_PLATFORM=",
                                          "HOME="};
        for (const std::string& setting : settings) replaced.push_back(setting.substr(0, setting.find('=') + 1));
        // The environment is made before the fork: the child may only exec.
        std::vector<std::string> variables;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view v(*e);
            bool dropped = false;
            for (const std::string& name : replaced) dropped = dropped || v.rfind(name, 0) == 0;
            if (!dropped) variables.emplace_back(v);
        }
        variables.push_back("HOME=" + home.string());
        variables.push_back("QT_QPA_PLATFORM=offscreen");
        variables.insert(variables.end(), settings.begin(), settings.end());
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string programArg = program;
        char* argv[] = {programArg.data(), nullptr};
        const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) return;
        const std::string folder = home.string();
        child_ = ::fork();
        if (child_ == 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::execve(program.c_str(), argv, envp.data());
            ::_exit(127);
        }
        ::close(out);
    }
    ~RunningProgram() { Stop(); }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return child_ > 0; }
    pid_t Pid() const { return child_; }
    int Status() const { return status_; }
    bool Ended()
    {
        if (!reaped_ && child_ > 0 && ::waitpid(child_, &status_, WNOHANG) == child_) reaped_ = true;
        return reaped_;
    }
    // Asks until `done` holds, a minute at most: the bound only ends a failing test.
    static bool Until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // A program that did not end is killed, so no test leaves one behind.
    void Stop()
    {
        if (child_ > 0 && !Ended()) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, &status_, 0);
            reaped_ = true;
        }
    }
    std::string Output() const
    {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string log_;
    pid_t child_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace

// A plain kill, as the desktop sends at logout, ends the running program with a clean exit: no
// hard kill is needed after it. It is sent once the program has taken the signal over (its
// handler is in place); the minute below only ends a failing test.
TEST(Program, AKillEndsTheRunningProgramCleanly)
{
    namespace fs = std::filesystem;
    const fs::path home = ProgramHome("kill");
    fs::create_directories(home);
    RunningProgram program(home);
    ASSERT_TRUE(program.Started());
    const bool ready = RunningProgram::Until([&] { return CatchesSignal(program.Pid(), SIGTERM) || program.Ended(); });
    ASSERT_TRUE(ready) << program.Output();
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0) << "the program ended before it was sent the signal:\n"
                                                  << program.Output();
    const bool gone = RunningProgram::Until([&] { return program.Ended(); });
    program.Stop();
    const int status = program.Status();
    EXPECT_TRUE(gone) << "still running after the kill\n" << program.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "exit status " + std::to_string(WEXITSTATUS(status)))
        << "\n" << program.Output();
    fs::remove_all(home);
}

namespace {

// A port no one listens on now: the system's pick for a socket that is then closed.
int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// The number of profiles of that name in the database file, -1 when it cannot be read.
int ProfilesNamed(const std::string& file, const std::string& name)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Profile WHERE Name = ?", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

}  // namespace

// Another program holds "vesk.data" (this test, in an exclusive transaction) when a kill comes:
// the program ends at once instead of waiting for the file in its close sequence and in a PC's
// store. Its busy time-out is set to an hour, so an end that waited for the file would outlive
// the test's minute. A profile a PC stored before, answered 0, is in the file afterwards; the one
// sent while the file is held (whether it is being stored yet when the kill comes or not) is not
// answered 0, and not stored.
TEST(Program, AKillWhileAnotherProgramHoldsTheDatabaseEndsAtOnceKeepingWhatWasStored)
{
    namespace fs = std::filesystem;
    const fs::path home = ProgramHome("kill_held");
    const fs::path data = home / ".local" / "share" / "Brauvik" / "Vesk";
    fs::create_directories(data);
    const std::string file = (data / "vesk.data").string();
    fs::copy_file(fs::path(VESK_BIN_DIR) / "vesk.tmpl", file);
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        const std::string sql = "UPDATE ConfigParam SET ParamValue = '" + std::to_string(port) +
                                "' WHERE ModuleName = 'Vesk' AND ParamName = 'PortCommandServer';"
                                "UPDATE ConfigParam SET ParamValue = '127.0.0.1' WHERE ModuleName = 'Vesk' AND "
                                "ParamName = 'ProfileStorePeers';";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    RunningProgram program(home, {"VESK_DB_BUSY_TIMEOUT=3600000"});
    ASSERT_TRUE(program.Started());
    VeskSync::SetPcPortForTests(port);
    // Up once its command server answers, with the end requests taken over by then.
    const bool ready = RunningProgram::Until([&] {
        return (CatchesSignal(program.Pid(), SIGTERM) && VeskSync::TestPcConnection("127.0.0.1") == 0) || program.Ended();
    });
    const bool running = ready && !program.Ended();
    if (!running) program.Stop();
    ASSERT_TRUE(running) << program.Output();
    CSurveyReportDef sent;
    sent.CustomerName = "From afar";
    sent.SetpointList = {{1, "", 800, 10, -10}};
    std::string xml;
    WriteConfigurationXml(sent, true, xml);
    EXPECT_EQ(VeskSync::SendPcProfiles("127.0.0.1", {{"Sent before", xml}}), 0) << program.Output();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::atomic<bool> cancel{false};
    std::future<int> whileHeld = std::async(std::launch::async, [&] {
        return VeskSync::SendPcProfiles("127.0.0.1", {{"Sent while held", xml}}, &cancel);
    });
    EXPECT_EQ(::kill(program.Pid(), SIGTERM), 0) << program.Output();
    const bool gone = RunningProgram::Until([&] { return program.Ended(); });
    program.Stop();
    cancel = true;
    const int answer = whileHeld.get();
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(gone) << "still running after the kill, waiting for the held file\n" << program.Output();
    EXPECT_TRUE(WIFEXITED(program.Status()) && WEXITSTATUS(program.Status()) == 0) << program.Output();
    EXPECT_NE(answer, 0);
    EXPECT_EQ(ProfilesNamed(file, "Sent before"), 1);
    EXPECT_EQ(ProfilesNamed(file, "Sent while held"), 0);
    VeskSync::SetPcPortForTests(0);
    fs::remove_all(home);
}
