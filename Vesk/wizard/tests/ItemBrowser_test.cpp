// The item browser over a scripted driver, and the select-data-item dialog over the real plug-ins.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>
#include <map>
#include <stdexcept>

#include "ArchiveFixture.h"
#include "ShellFixture.h"
#include "Tessel/VeskReportDef.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskWizard/ItemBrowser.h"
#include "VeskWizard/SelectDataItemDialog.h"
#include "WizardFixture.h"
#include "platform/scoped_env.h"

using VeskWizard::DriverItem;

namespace {

// A driver with a fixed tree: path -> children; counts its browses.
class TreeDriver : public VeskWizard::CAbstractDriver {
public:
    std::map<std::string, std::vector<DriverItem>> tree{
        {"", {{"plant", "plant", 1}, {"temp1", "temp1", 0}, {"Tc2", "Tc2", 0}, {"text", "text", 0}, {"125", "125", 0}}},
        {"plant", {{"plant.zone", "zone", 1}, {"plant.a(b", "a(bc", 0}}},
        {"plant.zone", {{"plant.zone.deep", "deep", 1}, {"plant.zone.t", "t1", 0}}},
        {"plant.zone.deep", {{"plant.zone.deep.x", "x", 0}}},
    };
    int browses = 0;
    bool throwOnBrowse = false;
    int Open(const std::string&) override { return 0; }
    int Close() override { return 0; }
    int Browse(const std::string& path, std::vector<DriverItem>* items) override
    {
        ++browses;
        if (throwOnBrowse) throw std::runtime_error("broken");
        auto found = tree.find(path);
        if (found == tree.end()) return 7;
        *items = found->second;
        return 0;
    }
};

std::vector<std::string> Rows(const CItemBrowseListCtrl& browser)
{
    std::vector<std::string> rows;
    for (const auto& entry : browser.Entries()) rows.push_back(entry.kind == -1 ? ".." : entry.item.name);
    return rows;
}

class ItemBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WizardTest::App();
        auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
        prompt = owned.get();
        scoped = std::make_unique<VeskPrompt::ScopedPrompt>(std::move(owned));
        browser = std::make_unique<CItemBrowseListCtrl>();
        browser->resize(320, 300);
        browser->SetDriver(&driver);
    }
    TreeDriver driver;
    std::unique_ptr<CItemBrowseListCtrl> browser;
    VeskPrompt::CScriptedPrompt* prompt = nullptr;
    std::unique_ptr<VeskPrompt::ScopedPrompt> scoped;
};

}  // namespace

TEST_F(ItemBrowserTest, TheTopLevelShowsTheUpRowFirstAndItemsByName)
{
    EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"..", "125", "Tc2", "plant", "temp1", "text"}));
    browser->ActivateRow(0);  // up at the top: nothing changes
    EXPECT_EQ(browser->Entries().size(), 6u);
    EXPECT_TRUE(browser->PathEdit()->text().isEmpty());
}

// Real mouse clicks on the path line: either half of a segment's first or last letter opens that
// segment. The line edit's own hit test names the gap nearest the mouse, so the pixels nearest a
// given gap are found with it and the letter left of that gap is the one under them.
TEST_F(ItemBrowserTest, AClickOnEitherHalfOfASegmentsLetterOpensThatSegment)
{
    browser->show();
    CBrowsPathEdit* edit = browser->PathEdit();
    const int y = edit->height() / 2;
    const auto pixelsNearestGap = [&](int gap) {
        std::vector<int> xs;
        for (int x = 0; x < edit->width(); ++x) {
            if (edit->cursorPositionAt(QPoint(x, y)) == gap) xs.push_back(x);
        }
        return xs;
    };
    struct Case {
        int segment;
        bool lastLetter;
        bool rightHalf;
        std::string path;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases{
        {0, true, true, "  \\plant", {"..", "a(bc", "zone"}},
        {0, true, false, "  \\plant", {"..", "a(bc", "zone"}},
        {0, false, true, "  \\plant", {"..", "a(bc", "zone"}},
        {1, true, true, "  \\plant\\zone", {"..", "deep", "t1"}},
        {1, false, true, "  \\plant\\zone", {"..", "deep", "t1"}},
        {1, false, false, "  \\plant\\zone", {"..", "deep", "t1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "segment " << c.segment << (c.lastLetter ? " last" : " first")
                                        << (c.rightHalf ? " right half" : " left half"));
        browser->SetDriver(&driver);
        browser->ActivateRow(3);  // plant
        browser->ActivateRow(2);  // zone
        browser->ActivateRow(1);  // deep
        ASSERT_EQ(edit->text(), "  \\plant\\zone\\deep");
        const auto segment = edit->GetSegments()[static_cast<std::size_t>(c.segment)];
        const int letter = c.lastLetter ? segment.end - 1 : segment.start;
        // The right half of a letter is nearest the gap after it, the left half the gap before it.
        const std::vector<int> xs = pixelsNearestGap(c.rightHalf ? letter + 1 : letter);
        ASSERT_FALSE(xs.empty());
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(c.rightHalf ? xs.front() : xs.back(), y));
        EXPECT_EQ(edit->text().toStdString(), c.path);
        EXPECT_EQ(Rows(*browser), c.rows);
    }
}

TEST_F(ItemBrowserTest, FiltersHideDataItemsButNeverLevels)
{
    browser->SetFilter("T");
    EXPECT_EQ(browser->Filter(), "t");
    EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"..", "Tc2", "plant", "temp1", "text"}));
    browser->SetFilter("xt");
    EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"..", "plant"}));
    browser->SetFilter("1.5");
    EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"..", "plant"}));
    browser->SetFilter("1*5");
    EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"..", "125", "plant"}));
    const int rebuilds = browser->RebuildCount();
    browser->SetFilter("1*5");  // unchanged: nothing happens
    EXPECT_EQ(browser->RebuildCount(), rebuilds);
    browser->SetFilter("a}");  // not a valid pattern: only levels stay
    EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"..", "plant"}));
    browser->SetFilter("");
    EXPECT_EQ(Rows(*browser).size(), 6u);
    EXPECT_EQ(driver.browses, 1);  // filtering never browses again
}

TEST_F(ItemBrowserTest, LevelsOpenAndThePathLineLeadsBack)
{
    browser->ActivateRow(3);  // plant
    browser->ActivateRow(2);  // zone ("..", "t1", "zone"? sorted: "deep" comes later)
    EXPECT_EQ(browser->PathEdit()->text(), "  \\plant\\zone");
    browser->ActivateRow(1);  // deep
    EXPECT_EQ(browser->PathEdit()->text(), "  \\plant\\zone\\deep");
    EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"..", "x"}));
    const auto segments = browser->PathEdit()->GetSegments();
    ASSERT_EQ(segments.size(), 3u);
    // The last segment: nothing happens.
    browser->PathEdit()->ClickAt(segments[2].start);
    EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"..", "x"}));
    // The second of three: back to "zone".
    browser->PathEdit()->ClickAt(segments[1].start + 1);
    EXPECT_EQ(browser->PathEdit()->text(), "  \\plant\\zone");
    EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"..", "deep", "t1"}));
    // Up goes to "plant"; the leading blanks go to the top.
    browser->ActivateRow(0);
    EXPECT_EQ(browser->PathEdit()->text(), "  \\plant");
    browser->ActivateRow(1);
    browser->PathEdit()->ClickAt(0);
    EXPECT_TRUE(browser->PathEdit()->text().isEmpty());
    EXPECT_EQ(Rows(*browser).size(), 6u);
    WizardTest::Grab(browser.get(), "item_browser");
}

TEST_F(ItemBrowserTest, TypeAheadSkipsTheUpRowAndWraps)
{
    // Rows: "..", "125", "Tc2", "plant", "temp1", "text".
    EXPECT_EQ(browser->List()->FindRow(0, "te"), 4);
    EXPECT_EQ(browser->List()->FindRow(5, "TE"), 5);
    EXPECT_EQ(browser->List()->FindRow(5, "tc"), 2);  // wraps to the top
    EXPECT_EQ(browser->List()->FindRow(0, ".."), -1);
    EXPECT_EQ(browser->List()->FindRow(99, "p"), 3);
}

TEST_F(ItemBrowserTest, DataItemsAreReportedToTheOwnerOnly)
{
    int reported = 0;
    QObject::connect(browser.get(), &CItemBrowseListCtrl::chosen, [&](int command) { reported = command; });
    browser->ActivateRow(4);  // temp1 without owner
    EXPECT_EQ(reported, 0);
    QWidget owner;
    browser->owner = &owner;
    browser->commandId = 100;
    browser->ActivateRow(4);
    EXPECT_EQ(reported, 100);
    browser->List()->setCurrentItem(browser->List()->topLevelItem(4));
    std::vector<std::string> paths;
    browser->GetSelectedPaths(paths);
    EXPECT_EQ(paths, std::vector<std::string>{"temp1"});
    browser->List()->setCurrentItem(browser->List()->topLevelItem(3));  // a level
    browser->GetSelectedPaths(paths);
    EXPECT_TRUE(paths.empty());
}

TEST_F(ItemBrowserTest, AFailedBrowseShowsNothingAnExceptionAMessage)
{
    browser->Browse("nowhere");
    EXPECT_TRUE(browser->Entries().empty());
    EXPECT_TRUE(prompt->MessageKeys().isEmpty());
    driver.throwOnBrowse = true;
    browser->Browse("");
    EXPECT_TRUE(browser->Entries().empty());
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"GET_ITEM_LIST_EXCEPTION"});
}

TEST(SelectDataItemDialogTest, BrowsesTheChosenSourceAndFiltersOnceAfterTyping)
{
    WizardTest::App();
    ReportTessel::VeskReportDef def;
    def.DataSource1.SourceType = 1;
    def.DataSource1.CustomArchive = WizardTest::SampleHistoryFolder();
    CSelectSingleDataItemDialog dialog(nullptr, &def);
    dialog.Prepare();
    EXPECT_TRUE(dialog.Browser()->Entries().empty());  // no preset source: an empty list
    dialog.SourceCombo()->setCurrentIndex(0);
    dialog.sourceName = "DS1";
    dialog.SelectSource("DS1");
    ASSERT_EQ(dialog.Browser()->Entries().size(), 2u);  // "..", the instrument
    dialog.Browser()->ActivateRow(1);
    ASSERT_EQ(dialog.Browser()->Entries().size(), 3u);  // "..", two groups
    int zoneA = 1;
    if (dialog.Browser()->Entries()[1].item.name.find("Zone A") == std::string::npos) zoneA = 2;
    dialog.Browser()->ActivateRow(zoneA);
    ASSERT_EQ(dialog.Browser()->Entries().size(), 4u);  // "..", three points

    dialog.show();
    const int before = dialog.FilterApplications();
    QElapsedTimer clock;
    clock.start();
    qint64 typedAt = 0;
    QObject::connect(dialog.FilterEdit(), &QLineEdit::textChanged, [&] { typedAt = clock.elapsed(); });
    // Both keys at once: a pause between them longer than the filter's wait, which a busy
    // machine may make of any pause, would rightly apply the filter twice.
    QTest::keyClicks(dialog.FilterEdit(), "ro");
    EXPECT_EQ(dialog.FilterApplications(), before);  // still typing, as far as the dialog knows
    // The minute only ends a failing test; a late tick is load, an early one a fault.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.FilterApplications() > before; }, 60000));
    const qint64 appliedAt = clock.elapsed();
    EXPECT_EQ(dialog.FilterApplications(), before + 1);
    EXPECT_GE(appliedAt - typedAt, 690);
    QTest::qWait(200);
    EXPECT_EQ(dialog.FilterApplications(), before + 1);  // once
    ASSERT_EQ(dialog.Browser()->Entries().size(), 2u);
    EXPECT_NE(dialog.Browser()->Entries()[1].item.name.find("Roof"), std::string::npos);
    WizardTest::Grab(&dialog, "select_data_item");

    // Choosing the point ends the dialog with its path.
    dialog.Browser()->List()->setCurrentItem(dialog.Browser()->List()->topLevelItem(1));
    dialog.Browser()->ActivateRow(1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.selectedPath.isEmpty());
    EXPECT_TRUE(dialog.selectedPath.contains("Roof"));
}

// Enter in the filter box filters at once and leaves the dialog open; before, it pressed OK and the
// item chosen before the filter was typed went back as the pick. Enter on an item still picks it.
TEST(SelectDataItemDialogTest, EnterInTheFilterFiltersAndPicksNothing)
{
    WizardTest::App();
    ReportTessel::VeskReportDef def;
    def.DataSource1.SourceType = 1;
    def.DataSource1.CustomArchive = WizardTest::SampleHistoryFolder();
    CSelectSingleDataItemDialog dialog(nullptr, &def);
    dialog.sourceName = "DS1";
    dialog.Prepare();
    ASSERT_EQ(dialog.Browser()->Entries().size(), 2u);  // "..", the instrument
    dialog.Browser()->ActivateRow(1);
    ASSERT_EQ(dialog.Browser()->Entries().size(), 3u);  // "..", two groups
    const int zoneA = dialog.Browser()->Entries()[1].item.name.find("Zone A") != std::string::npos ? 1 : 2;
    dialog.Browser()->ActivateRow(zoneA);
    ASSERT_EQ(dialog.Browser()->Entries().size(), 4u);  // "..", three points
    QTreeWidget* list = dialog.Browser()->List();
    list->setCurrentItem(list->topLevelItem(2));  // past "Roof", first by name
    const QString before = list->currentItem()->text(0);
    ASSERT_FALSE(before.contains("Roof"));

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    dialog.FilterEdit()->setFocus();
    QTest::keyClicks(dialog.FilterEdit(), "ro");
    const int applied = dialog.FilterApplications();
    QTest::keyClick(dialog.FilterEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);  // nothing picked
    EXPECT_TRUE(dialog.selectedPath.isEmpty());
    EXPECT_EQ(dialog.FilterApplications(), applied + 1);  // at once, not after the typing pause
    ASSERT_EQ(dialog.Browser()->Entries().size(), 2u);
    EXPECT_NE(dialog.Browser()->Entries()[1].item.name.find("Roof"), std::string::npos);
    WizardTest::Grab(&dialog, "select_data_item_filtered_by_enter");

    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.selectedPath.contains("Roof")) << dialog.selectedPath.toStdString();
}

// A data source the dialog cannot open (none chosen for it yet, or a folder that is not there) says
// so and where to choose it, instead of showing an empty list as if the source held nothing.
// A level the data source can no longer list (its archive overwritten by something that is no
// database after it was opened) is said, with the level and the archive: shown as an empty level
// it read as a group without data items.
TEST(SelectDataItemDialogTest, ALevelThatCannotBeReadIsSaid)
{
    WizardTest::App();
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    namespace fx = brauvik::fixture;
    fx::Archive archive;
    archive.areas = {{"Furnace", 0.0, "", "", 0}};
    fx::Dataset zone{"Furnace", "Zone A", 2024, 1, 2, true, "DOUBLE", {}};
    zone.samples.push_back({fx::UtcMs(2024, 5, 14, 6, 0), {400.0, 401.0}, {0, 0}});
    archive.datasets = {zone};
    const std::string path = WizardTest::RootFolder() + "/level_not_read.olx";
    fx::Write(path, archive);

    ReportTessel::VeskReportDef def;
    def.DataSource1.SourceType = 0;
    def.DataSource1.CustomArchive = path;
    CSelectSingleDataItemDialog dialog(nullptr, &def);
    dialog.Prepare();
    dialog.SourceCombo()->setCurrentIndex(0);
    dialog.sourceName = "DS1";
    dialog.SelectSource("DS1");
    const auto row = [&](const std::string& name) {
        const auto& entries = dialog.Browser()->Entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].kind != -1 && entries[i].item.name == name) return static_cast<int>(i);
        return -1;
    };
    ASSERT_GE(row("Furnace"), 0);
    dialog.Browser()->ActivateRow(row("Furnace"));
    ASSERT_GE(row("Zone A"), 0);
    ASSERT_TRUE(prompt->MessageKeys().isEmpty()) << prompt->MessageKeys().join(", ").toStdString();
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::string garbage(4096, 'x');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    dialog.Browser()->ActivateRow(row("Zone A"));
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"MSG_ITEM_LEVEL_NOT_READ"});
    EXPECT_EQ(prompt->Asked().back().text.toStdString(),
              "The items of Furnace:Zone A could not be read from " + path +
                  ": the archive or folder may have changed or be held by another program. Press Connect on the "
                  "Data source configuration page, then pick the data item again.");
    EXPECT_EQ(prompt->Asked().back().icon, QMessageBox::Warning);
    EXPECT_TRUE(dialog.Browser()->Entries().empty());
    QMessageBox box(prompt->Asked().back().icon, "Vesk", prompt->Asked().back().text, QMessageBox::Ok, &dialog);
    box.show();
    WizardTest::Grab(&box, "item_level_not_read");  // the message as it shows
}

TEST(SelectDataItemDialogTest, ASourceThatCannotBeOpenedSaysWhereToChooseIt)
{
    WizardTest::App();
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* prompt = owned.get();
    const VeskPrompt::ScopedPrompt scoped(std::move(owned));
    const std::string missing = WizardTest::RootFolder() + "/no such folder";
    const struct {
        const char* name;
        std::string ds1;
        int index;  // of the source in the list
        const char* key;  // null: no message
        std::string text;
    } cases[] = {
        {"the sample folder", WizardTest::SampleHistoryFolder(), 0, nullptr, ""},
        {"no folder chosen", WizardTest::SampleHistoryFolder(), 1, "MSG_ITEM_SOURCE_NOT_SET",
         "Data source 2 (DS2) has no folder or archive yet: choose one for it on the Data source configuration "
         "page and press Connect, then pick the data item again."},
        {"a folder that is not there", missing, 0, "MSG_ITEM_SOURCE_NOT_OPENED",
         "Data source 1 (DS1) could not be opened from " + missing +
             ". Check its folder or archive on the Data source configuration page and press Connect, then pick the "
             "data item again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportTessel::VeskReportDef def;
        def.DataSource1.SourceType = 1;
        def.DataSource1.CustomArchive = c.ds1;
        CSelectSingleDataItemDialog dialog(nullptr, &def);
        dialog.Prepare();
        dialog.show();
        const auto before = prompt->Asked().size();
        // The engineer picks the source from the list with the keys.
        QComboBox* source = dialog.SourceCombo();
        source->setFocus();
        for (int i = 0; i <= c.index; ++i) QTest::keyClick(source, Qt::Key_Down);
        ASSERT_EQ(source->currentIndex(), c.index);
        if (c.key == nullptr) {
            EXPECT_EQ(prompt->Asked().size(), before);
            EXPECT_EQ(dialog.Browser()->Entries().size(), 2u);  // "..", the instrument
            continue;
        }
        ASSERT_EQ(prompt->Asked().size(), before + 1);
        EXPECT_EQ(prompt->Asked().back().key.toStdString(), c.key);
        EXPECT_EQ(prompt->Asked().back().text.toStdString(), c.text);
    }
}

// Opening a folder of history files waits for the index lock that a process indexing the folder
// holds, for up to five minutes, and then reads the whole folder. Meanwhile the window must keep
// answering: a timer of the window fires while the dialog still waits (and then lets the open go
// on); a dialog that opened on the GUI thread would run the timer only afterwards, once a guard
// has released the lock.
TEST(SelectDataItemDialogTest, TheWindowKeepsAnsweringWhileTheFolderOpens)
{
    WizardTest::App();
    const std::string lockFile = WizardTest::SampleHistoryFolder() + "/quvoindex.lock";
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // as another process indexing a folder
    ReportTessel::VeskReportDef def;
    def.DataSource1.SourceType = 1;
    def.DataSource1.CustomArchive = WizardTest::SampleHistoryFolder();
    CSelectSingleDataItemDialog dialog(nullptr, &def);
    dialog.Prepare();
    dialog.show();
    const bool answered = ShellTest::KeepsAnsweringWhileWaiting(&dialog, [&] { ::flock(held, LOCK_UN); }, [&] {
        dialog.SourceCombo()->setCurrentIndex(0);
        dialog.sourceName = "DS1";
        dialog.SelectSource("DS1");
    });
    ::close(held);
    EXPECT_TRUE(answered) << "the window froze while the folder opened";
    EXPECT_EQ(dialog.Browser()->Entries().size(), 2u);  // "..", the instrument: opened all the same
}
