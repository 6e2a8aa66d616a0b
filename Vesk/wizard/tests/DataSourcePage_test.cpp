// The data source page offscreen over a writer-made history folder, answered by a scripted prompt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sqlite3.h>

#include "ArchiveFixture.h"
#include "Docwright/Docwright.h"
#include "Localization/Localization.h"
#include "ShellFixture.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskWizard/DataConsistency.h"
#include "VeskWizard/DataSourceBrowser.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/TableElements.h"
#include "sample_survey.h"
#include "VeskWizard/DataSourceKinds.h"
#include "VeskWizard/SurveyTables.h"
#include "VeskShell/VeskView.h"
#include "VeskWizard/DataSourcePage.h"
#include "VeskWizard/Register.h"
#include "VeskWizard/SelectDataItemDialog.h"
#include "VeskWizard/ItemBrowser.h"
#include "VeskWizard/PrintingRules.h"
#include "VeskWizard/RecordingTimes.h"
#include "VeskWizard/StabilityPage.h"
#include "WizardFixture.h"
#include "IxorPlugin.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/scoped_env.h"
#include "platform/stuck_share.h"
#include "platform/systemtime.h"
#include "platform/test_time.h"
#include "quvo_folder.h"

using Page = CDlgDataSourceConf;

namespace {

// A fresh survey definition and a page on it, with every question answered by the script.
class DataSourcePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        survey = WizardTest::Survey();
        static_cast<CSurveyReportDef&>(*survey).Reset();
        auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
        prompt = owned.get();
        scoped = std::make_unique<VeskPrompt::ScopedPrompt>(std::move(owned));
        page = std::make_unique<Page>();
        page->resize(1000, 640);
        page->OnInitDialog();
    }
    void TearDown() override
    {
        page.reset();
        scoped.reset();
    }
    // Connects the page to the history folder as the engineer does: Data Source "History files",
    // the folder typed in, Connect.
    void ConnectFolder(const std::string& folder)
    {
        page->QuvoSource()->setChecked(true);
        page->OnSourceType(1);
        page->PathBox()->setText(QString::fromStdString(folder));
        page->OnConnect();
    }
    // Writes `spec` into a fresh folder `name` below the test root, connects DS1 to it and picks its
    // one instrument and first group; the test removes the folder.
    std::filesystem::path ConnectWritten(const std::string& name, const quvotest::GroupSpec& spec)
    {
        const std::filesystem::path folder = std::filesystem::path(WizardTest::RootFolder()) / name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        quvotest::WriteGroup(folder.string(), spec);
        ConnectFolder(folder.string());
        EXPECT_EQ(page->InstrumentList()->count(), 1);
        page->InstrumentList()->setCurrentIndex(0);
        page->OnInstrumentChanged();
        EXPECT_GE(page->GroupList()->count(), 1);
        page->GroupList()->setCurrentIndex(0);
        page->OnGroupChanged();
        return folder;
    }
    // Connects DS1 to the sample history folder and picks its instrument and group "Zone A".
    void ConnectSample()
    {
        ConnectFolder(WizardTest::SampleHistoryFolder());
        ASSERT_EQ(page->InstrumentList()->count(), 1);
        page->InstrumentList()->setCurrentIndex(0);
        page->OnInstrumentChanged();
        const int zoneA = page->GroupList()->findText("Zone A", Qt::MatchContains);
        ASSERT_GE(zoneA, 0);
        page->GroupList()->setCurrentIndex(zoneA);
        page->OnGroupChanged();
    }

    // Points DS1 by instrument and group name, as a loaded profile or retained report does, at a
    // fresh copy of the shipped sample survey in the folder `copy` below the test root; the test
    // removes the copy.
    std::filesystem::path NameSampleSurvey(const std::string& copy)
    {
        const std::filesystem::path folder = std::filesystem::path(WizardTest::RootFolder()) / copy;
        std::filesystem::remove_all(folder);
        std::filesystem::copy(VESK_SAMPLE_SURVEY, folder, std::filesystem::copy_options::recursive);
        survey->DataSource1.SourceType = 1;
        survey->DataSource1.UseCustomArchive = 1;
        survey->DataSource1.CustomArchive = folder.string();
        survey->DataSource1.InstrumentName = "Furnace 1(1)";
        survey->DataSource1.GroupName = "Survey(1)";
        return folder;
    }

    // Runs the data check as its button does, closing the log it shows; the log's text.
    QString RunCheck()
    {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (page->ConsistencyDialog()->isVisible()) page->ConsistencyDialog()->accept();
        });
        closer.start(20);
        page->OnAnalyzeData();
        return page->ConsistencyDialog()->Text();
    }

    CSurveyData* survey = nullptr;
    VeskPrompt::CScriptedPrompt* prompt = nullptr;
    std::unique_ptr<VeskPrompt::ScopedPrompt> scoped;
    std::unique_ptr<Page> page;
};

}  // namespace

TEST_F(DataSourcePageTest, ANewSurveyShowsTheDefaultArchiveFromTheSettingsFile)
{
    const std::string ovlen = std::string(std::getenv("XDG_DATA_HOME")) + "/Brauvik/Ovlen";
    std::filesystem::create_directories(ovlen);
    {
        std::ofstream out(ovlen + "/OvlenCommonSettings.xml");
        out << "<Root><ODBC><DBQ>/plant/ovlen/main.olx</DBQ></ODBC></Root>";
    }
    page->LoadPage();
    EXPECT_TRUE(page->DataSource1()->isChecked());
    EXPECT_TRUE(page->OvlenSource()->isChecked());
    EXPECT_TRUE(page->DefaultArchive()->isChecked());
    EXPECT_EQ(page->PathText(), "/plant/ovlen/main.olx");
    EXPECT_FALSE(page->PathBox()->isEnabled());
    EXPECT_FALSE(page->BrowseButton()->isEnabled());
    std::filesystem::remove(ovlen + "/OvlenCommonSettings.xml");

    // A history-file entry shows its folder, whatever its archive flag says.
    survey->DataSource1.SourceType = 1;
    survey->DataSource1.UseCustomArchive = 0;
    survey->DataSource1.CustomArchive = "/data/history";
    page->LoadPage();
    EXPECT_EQ(page->PathText(), "/data/history");
    EXPECT_TRUE(page->PathBox()->isEnabled());
    EXPECT_TRUE(page->QuvoFolderLabel()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->DefaultArchive()->isVisibleTo(page.get()));
}

// Choosing "Folder" on a new survey left the default archive's file path (".../ovlen.olx") in the
// folder box; it starts empty. The "..." picker opens in the data folder (where the shipped sample
// lies, below the hidden ~/.local/share) while the box names no folder, then at the folder it
// names, not in the folder the program was started in. A folder chosen stays through a switch to
// the archive and back.
TEST_F(DataSourcePageTest, AFolderSourceStartsEmptyAndIsBrowsedFromItsPath)
{
    page->LoadPage();
    ASSERT_TRUE(page->DefaultArchive()->isChecked());
    ASSERT_TRUE(page->PathText().endsWith(".olx")) << page->PathText().toStdString();
    page->QuvoSource()->click();
    EXPECT_EQ(page->PathText(), "");
    EXPECT_TRUE(page->PathBox()->isEnabled());

    const QString sample = QString::fromStdString(GetDataFolder() + "/samples/survey");
    ASSERT_TRUE(QDir().mkpath(sample));
    prompt->AnswerPath(sample);
    page->BrowseButton()->click();
    ASSERT_EQ(prompt->Asked().back().kind, "folder");
    EXPECT_EQ(prompt->Asked().back().text.toStdString(), GetDataFolder());
    EXPECT_EQ(page->PathText(), sample);
    page->BrowseButton()->click();  // cancelled
    EXPECT_EQ(prompt->Asked().back().text, sample);
    EXPECT_EQ(page->PathText(), sample);

    page->OvlenSource()->click();
    page->QuvoSource()->click();
    EXPECT_EQ(page->PathText(), sample);
}

TEST_F(DataSourcePageTest, ConnectingAHistoryFolderListsItsInstrumentGroupsAndData)
{
    ConnectSample();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_QUVO_CONNECTED"});
    EXPECT_EQ(page->GroupList()->count(), 2);
    EXPECT_FALSE(page->DataFromBox()->text().isEmpty());
    EXPECT_FALSE(page->DataToBox()->text().isEmpty());
    EXPECT_EQ(page->IntervalBox()->text(), "10 s") << "the record interval with its unit";
    // The report period is the whole recorded range of the group: 11 January 2024 on.
    EXPECT_EQ(page->StartDate()->date(), QDate(2024, 1, 11));
    EXPECT_EQ(page->EndDate()->date(), QDate(2024, 1, 11));
    EXPECT_LT(page->StartTime()->time(), page->EndTime()->time());
    WizardTest::Grab(page.get(), "data_source_page");
}

// The period of the data, and a stable period's start on the stability page, show in the
// profile's date and time patterns with the month and day names and the halves of the day the
// report prints, in the report's language from the lexicon: they came from the desktop's locale,
// so a German report's period read "Thursday 11 January".
TEST_F(DataSourcePageTest, ThePeriodShowsTheDateNamesOfTheReportLanguage)
{
    const ShellTest::ReportLanguageTexts german("Deutsch", {{"Month.January", "Januar"},
                                                           {"MonthShort.January", "Jan."},
                                                           {"Day.Thursday", "Donnerstag"},
                                                           {"Time.AM", "vorm."},
                                                           {"Time.PM", "nachm."}});
    ASSERT_TRUE(german.Ok());
    VeskDb::Profile& profile = survey->GetProfile();
    const std::string dateFormat = profile.DateFormat;
    const std::string timeFormat = profile.TimeFormat;
    profile.DateFormat = "dddd d MMMM yyyy (MMM)";
    profile.TimeFormat = "hh:mm tt";
    Localization::GetInst()->SetLanguage("Deutsch");
    ConnectSample();
    const QString from = page->DataFromBox()->text();
    const QString to = page->DataToBox()->text();
    WizardTest::Grab(page.get(), "data_source_page_german_dates");
    CDlgStabilityCriteria stability;
    stability.OnInitDialog();
    const QString stableStart = stability.FormatTime(1704931200);  // 11 January 2024, 00:00
    Localization::GetInst()->SetLanguage("English");
    profile.DateFormat = dateFormat;
    profile.TimeFormat = timeFormat;

    // The sample group records on 11 January 2024, a Thursday, from midnight on.
    EXPECT_TRUE(from.startsWith("Donnerstag 11 Januar 2024 (Jan.) 12:00 vorm.")) << from.toStdString();
    EXPECT_TRUE(to.startsWith("Donnerstag 11 Januar 2024 (Jan.) ")) << to.toStdString();
    EXPECT_EQ(stableStart.toStdString(), "Donnerstag 11 Januar 2024 (Jan.) 12:00 vorm.");
}

// A survey that names its instrument and group (a loaded profile or retained report) needs no
// second pick after Connect: the groups and the period of the data are there at once. The period
// was left at the unset 1971-01-01 before.
TEST_F(DataSourcePageTest, ConnectFillsThePeriodFromTheDataOfTheNamedInstrumentAndGroup)
{
    const std::filesystem::path folder = NameSampleSurvey("connect_sample");
    page->LoadPage();
    EXPECT_EQ(page->StartDate()->date(), QDate(1971, 1, 1));
    page->OnConnect();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_QUVO_CONNECTED"});
    EXPECT_EQ(page->InstrumentList()->currentText(), "Furnace 1(1)");
    EXPECT_EQ(page->GroupList()->currentText(), "Survey(1)");
    EXPECT_GE(page->GroupList()->findText("Survey(1)"), 0);
    // The span of the sample's data: from its first reading at 06:00 (not the first file's
    // opening state a minute before) to the last reading at 10:59.
    EXPECT_EQ(page->StartDate()->date(), QDate(2024, 5, 14));
    EXPECT_EQ(page->StartTime()->time(), QTime(6, 0, 0));
    EXPECT_EQ(page->EndDate()->date(), QDate(2024, 5, 14));
    EXPECT_EQ(page->EndTime()->time(), QTime(10, 59, 0));
    EXPECT_TRUE(page->DataFromBox()->text().contains("06:00")) << page->DataFromBox()->text().toStdString();
    // Picking the instrument again shows the same span, and the report starts with the first
    // reading: the sample's first ramp then takes its 35 minutes, not 36.
    page->InstrumentList()->setCurrentIndex(page->InstrumentList()->findText("Furnace 1(1)"));
    page->OnInstrumentChanged();
    EXPECT_EQ(page->StartTime()->time(), QTime(6, 0, 0));
    EXPECT_EQ(page->EndTime()->time(), QTime(10, 59, 0));
    page->StorePage();
    EXPECT_EQ(survey->ReportStart.wHour, 6);
    EXPECT_EQ(survey->ReportStart.wMinute, 0);

    // A period the engineer set stays as long as it holds any of the data: inside it (the retained
    // report's), or reaching past either end.
    struct Kept {
        QTime start, end;
    } const kept[] = {{QTime(6, 30, 0), QTime(10, 0, 0)}, {QTime(6, 30, 0), QTime(11, 30, 0)},
                      {QTime(5, 0, 0), QTime(7, 0, 0)}, {QTime(5, 0, 0), QTime(11, 30, 0)}};
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.start.toString().toStdString() + " - " + k.end.toString().toStdString());
        page->StartTime()->setTime(k.start);
        page->EndTime()->setTime(k.end);
        page->OnConnect();
        EXPECT_EQ(page->StartTime()->time(), k.start);
        EXPECT_EQ(page->EndTime()->time(), k.end);
    }
    // One wholly before or after the data gives way to the data's span.
    for (const Kept& k : {Kept{QTime(4, 0, 0), QTime(5, 30, 0)}, Kept{QTime(11, 0, 0), QTime(12, 0, 0)}}) {
        SCOPED_TRACE(k.start.toString().toStdString() + " - " + k.end.toString().toStdString());
        page->StartTime()->setTime(k.start);
        page->EndTime()->setTime(k.end);
        page->OnConnect();
        EXPECT_EQ(page->StartTime()->time(), QTime(6, 0, 0));
        EXPECT_EQ(page->EndTime()->time(), QTime(10, 59, 0));
    }

    // A group the source does not have leaves the period as it was.
    page->StartTime()->setTime(QTime(7, 0, 0));
    page->GroupList()->setEditText("Elsewhere");
    page->OnConnect();
    EXPECT_EQ(page->StartTime()->time(), QTime(7, 0, 0));
    EXPECT_EQ(page->EndTime()->time(), QTime(10, 59, 0));
    page->GroupList()->setEditText("Survey(1)");

    // Connect to another folder sets the period to that folder's data, even one that overlaps it:
    // a copy without its first file kept 06:34 for data that begins at 07:40. Connected again, the
    // period the engineer then chose for it stays; back on the first folder, that one's span.
    const std::filesystem::path copy = std::filesystem::path(WizardTest::RootFolder()) / "connect_sample_later";
    std::filesystem::remove_all(copy);
    std::filesystem::create_directories(copy);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".quvo" && entry.path().filename() != "T_0000010001000000.quvo")
            std::filesystem::copy_file(entry.path(), copy / entry.path().filename());
    page->StartTime()->setTime(QTime(6, 34, 0));
    page->EndTime()->setTime(QTime(10, 59, 0));
    page->PathBox()->setText(QString::fromStdString(copy.string()));
    page->OnConnect();
    EXPECT_EQ(page->StartTime()->time(), QTime(7, 40, 0));
    EXPECT_EQ(page->EndTime()->time(), QTime(10, 59, 0));
    page->StartTime()->setTime(QTime(8, 0, 0));
    page->OnConnect();
    EXPECT_EQ(page->StartTime()->time(), QTime(8, 0, 0));
    page->PathBox()->setText(QString::fromStdString(folder.string()));
    page->OnConnect();
    EXPECT_EQ(page->StartTime()->time(), QTime(6, 0, 0));
    EXPECT_EQ(page->EndTime()->time(), QTime(10, 59, 0));
    std::filesystem::remove_all(copy);
    std::filesystem::remove_all(folder);
}

// Connect on a folder of the engineer's own, written by the recorder format's writer, for a new
// survey that names no instrument or group: with one instrument and one group Connect chooses them
// and the report period becomes the span of their data, as for the shipped sample; with more it
// says which to choose, and the period stays not set. It used to say only "Connection to Quvo
// succeeded!" and leave instrument, group and period (1971-01-01) empty until the instrument list
// was opened. The span under "Data available" is the folder's in the box: typing another one
// clears it.
TEST_F(DataSourcePageTest, ConnectChoosesTheOnlyInstrumentAndGroupOfANewSurveysFolderOrSaysWhichToChoose)
{
    const auto group = [](const char16_t* instrument, std::uint32_t number, const char16_t* name,
                          std::uint32_t groupNumber) {
        quvotest::GroupSpec spec;
        spec.instrumentName = instrument;
        spec.instrument = number;
        spec.identifier = {1, 2, 3, 4, 5, static_cast<std::uint8_t>(number)};
        spec.groupName = name;
        spec.group = groupNumber;
        // 5 March 2024: the file opens at 09:59, its readings run from 10:00 to 10:59.
        spec.startTicks = (64ULL * 86400 + 9 * 3600 + 59 * 60) * 10;
        spec.interval = 600;
        spec.samplesPerFile = 60;
        return spec;
    };
    const QString connected = "Connection to Quvo succeeded!";
    const struct {
        const char* name;
        std::vector<quvotest::GroupSpec> groups;
        QString instrument;  // what Connect chose, "" for none
        QString group;
        QString said;  // the message
    } cases[] = {
        {"one_instrument_one_group", {group(u"Furnace 7", 7, u"Load", 1)}, "Furnace 7(7)", "Load(1)", connected},
        {"two_instruments",
         {group(u"Oven 2", 2, u"Zone A", 1), group(u"Furnace 7", 7, u"Load", 1)},
         "",
         "",
         connected + " It holds 2 instruments: Furnace 7(7), Oven 2(2). Choose the instrument, then its group, from "
                     "the lists: the report period then becomes the span of their data."},
        {"one_instrument_two_groups",
         {group(u"Furnace 7", 7, u"Roof", 2), group(u"Furnace 7", 7, u"Load", 1)},
         "Furnace 7(7)",
         "",
         connected + " The instrument Furnace 7(7) holds 2 groups: Load(1), Roof(2). Choose the group from the list: "
                     "the report period then becomes the span of its data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        static_cast<CSurveyReportDef&>(*survey).Reset();
        survey->ClearModified();
        const std::filesystem::path folder = std::filesystem::path(WizardTest::RootFolder()) / c.name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const quvotest::GroupSpec& spec : c.groups) quvotest::WriteGroup(folder.string(), spec);
        page = std::make_unique<Page>();
        page->OnInitDialog();
        const std::size_t asked = prompt->Asked().size();
        // A new survey's period is not set, and reads so.
        EXPECT_EQ(page->StartDate()->text(), "Not set");
        EXPECT_EQ(page->StartTime()->text(), "Not set");
        EXPECT_EQ(page->EndDate()->text(), "Not set");
        page->QuvoSource()->setChecked(true);
        page->OnSourceType(1);
        page->PathBox()->setText(QString::fromStdString(folder.string()));
        survey->ClearModified();
        page->OnConnect();
        ASSERT_EQ(prompt->Asked().size(), asked + 1);
        EXPECT_EQ(prompt->Asked().back().key, "MSG_QUVO_CONNECTED");
        EXPECT_EQ(prompt->Asked().back().text, c.said);
        EXPECT_EQ(page->InstrumentList()->currentText(), c.instrument);
        EXPECT_EQ(page->GroupList()->currentText(), c.group);
        WizardTest::Grab(page.get(), std::string("data_source_connect_") + c.name);
        if (c.group.isEmpty()) {
            EXPECT_EQ(page->StartDate()->text(), "Not set");
            EXPECT_EQ(page->StartTime()->text(), "Not set");
            EXPECT_TRUE(page->DataFromBox()->text().isEmpty());
            // An instrument chosen is a change of the survey; nothing chosen is none.
            EXPECT_EQ(survey->IsModified(), !c.instrument.isEmpty());
            continue;
        }
        EXPECT_EQ(page->StartDate()->date(), QDate(2024, 3, 5));
        EXPECT_EQ(page->StartTime()->text(), "10:00:00");
        EXPECT_EQ(page->EndTime()->text(), "10:59:00");
        EXPECT_TRUE(page->DataFromBox()->text().contains("10:00:00")) << page->DataFromBox()->text().toStdString();
        // The choice is the survey's, kept when the page is left and asked about on close.
        EXPECT_TRUE(survey->IsModified());
        page->StorePage();
        EXPECT_EQ(survey->DataSource1.InstrumentName, "Furnace 7(7)");
        EXPECT_EQ(survey->DataSource1.GroupName, "Load(1)");
        EXPECT_EQ(survey->ReportStart.wHour, 10);
        EXPECT_EQ(survey->ReportEnd.wMinute, 59);
        // Another folder in the box has shown no data yet; the period stays the engineer's.
        page->PathBox()->setText(QString::fromStdString((folder / "elsewhere").string()));
        EXPECT_TRUE(page->DataFromBox()->text().isEmpty());
        EXPECT_TRUE(page->DataToBox()->text().isEmpty());
        EXPECT_TRUE(page->IntervalBox()->text().isEmpty());
        EXPECT_EQ(page->StartTime()->text(), "10:00:00");
        // Nor is the old folder still read in its place: the data check asks for Connect first.
        const std::size_t before = prompt->Asked().size();
        page->OnAnalyzeData();
        ASSERT_EQ(prompt->Asked().size(), before + 1);
        EXPECT_EQ(prompt->Asked().back().key, "DATA_SRC_NOT_CONNECTED");
        // The connected folder again: Connect shows its span once more.
        page->PathBox()->setText(QString::fromStdString(folder.string()));
        page->OnConnect();
        EXPECT_TRUE(page->DataFromBox()->text().contains("10:00:00")) << page->DataFromBox()->text().toStdString();
    }
    page = std::make_unique<Page>();
    page->OnInitDialog();
    WizardTest::ExpectShipped({"IDS_CONNECT_CHOOSE_INSTRUMENT", "IDS_CONNECT_CHOOSE_GROUP", "IDS_DATE_NOT_SET"});
}

TEST_F(DataSourcePageTest, AnInstrumentChangeListsItsGroupsSorted)
{
    // Groups recorded in an order that is not the alphabetical one, one name in lower case.
    char pattern[] = "/tmp/vesk_group_order_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    int number = 1;
    for (const char16_t* name : {u"Roof", u"hearth", u"Door", u"Zone 1"}) {
        quvotest::GroupSpec spec;
        spec.instrumentName = u"Furnace 9";
        spec.groupName = name;
        spec.group = static_cast<std::uint32_t>(number++);
        quvotest::WriteGroup(folder, spec);
    }
    ConnectFolder(folder);
    ASSERT_EQ(page->InstrumentList()->count(), 1);
    page->InstrumentList()->setCurrentIndex(0);
    page->OnInstrumentChanged();
    QStringList groups;
    for (int i = 0; i < page->GroupList()->count(); ++i) groups << page->GroupList()->itemText(i);
    ASSERT_EQ(groups.size(), 4);
    QStringList sorted = groups;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(groups, sorted);
    EXPECT_TRUE(groups.front().startsWith("Door")) << groups.join(", ").toStdString();
    EXPECT_EQ(page->GroupList()->currentIndex(), 0);
    page.reset();
    std::filesystem::remove_all(folder);
}

TEST_F(DataSourcePageTest, AGroupChangeEmptiesTheThermocouplesASourceSwitchDoesNot)
{
    ConnectSample();
    page->StorePage();
    survey->TcList.resize(3);
    // Switching to DS2 and back stores DS1's entry without touching the thermocouples.
    page->DataSource2()->setChecked(true);
    page->OnDataSourceChoice();
    page->DataSource1()->setChecked(true);
    page->OnDataSourceChoice();
    page->StorePage();
    EXPECT_EQ(survey->TcList.size(), 3u);
    EXPECT_EQ(survey->DataSource1.SourceType, 1);

    // Another group of the same instrument: the thermocouples no longer belong to it.
    const int zoneB = page->GroupList()->findText("Zone B", Qt::MatchContains);
    ASSERT_GE(zoneB, 0);
    page->GroupList()->setCurrentIndex(zoneB);
    page->OnGroupChanged();
    page->StorePage();
    EXPECT_TRUE(survey->TcList.empty());
    EXPECT_NE(survey->DataSource1.GroupName.find("Zone B"), std::string::npos);
}

TEST_F(DataSourcePageTest, TheStoreKeepsTheBatchOnlyForDataByBatchAndMovesFixedStarts)
{
    survey->BatchID = "Lot 7";
    survey->StabilityStartDefList.resize(2);
    survey->StabilityStartDefList[0].CriteriaType = 0;
    survey->StabilityStartDefList[1].CriteriaType = 1;
    page->LoadPage();
    EXPECT_EQ(page->BatchList()->currentText(), "Lot 7");  // added although the batch list lacks it
    page->StartDate()->setDate(QDate(2024, 3, 5));
    page->StartTime()->setTime(QTime(10, 0, 0));
    page->StorePage();
    EXPECT_EQ(survey->BatchID, "");
    EXPECT_EQ(survey->IsDataByBatch, 0);
    EXPECT_EQ(survey->StabilityStartDefList[0].Start.wYear, 2024);
    EXPECT_EQ(survey->StabilityStartDefList[0].Start.wHour, 10);
    EXPECT_NE(survey->StabilityStartDefList[1].Start.wYear, 2024);
}

// Every choice on the page that the profile keeps marks the survey modified, so that closing the
// program asks before it is lost: the source type, the archive choice, a typed or browsed folder,
// a typed instrument or group. Only the pickers and the instrument and group lists did.
TEST_F(DataSourcePageTest, EveryChoiceTheProfileKeepsMarksTheSurveyModified)
{
    using Source = CSurveyReportDef::DataSource;
    struct Case {
        const char* what;
        int sourceType;  // the stored entry the page shows
        std::function<void(Page&, VeskPrompt::CScriptedPrompt&)> edit;
        std::function<bool(const Source&)> stored;
    };
    const auto radio = [](Page& p, const char* name) { p.findChild<QRadioButton*>(name)->click(); };
    const Case cases[] = {
        {"history folder chosen", 0, [&](Page& p, auto&) { radio(p, "IDC_RADIO_QUVO"); },
         [](const Source& s) { return s.SourceType == 1; }},
        {"archive database chosen", 1, [&](Page& p, auto&) { radio(p, "IDC_RADIO_OVLEN"); },
         [](const Source& s) { return s.SourceType == 0; }},
        {"own archive chosen", 0, [&](Page& p, auto&) { radio(p, "IDC_RADIO_SELECT_CUSTOM_ARCHIVE"); },
         [](const Source& s) { return s.UseCustomArchive == 1; }},
        {"folder typed", 1, [](Page& p, auto&) { QTest::keyClicks(p.PathBox(), "2"); },
         [](const Source& s) { return s.CustomArchive == "/data/history2"; }},
        {"folder browsed", 1,
         [](Page& p, VeskPrompt::CScriptedPrompt& script) {
             script.AnswerPath("/data/moved");
             p.BrowseButton()->click();
         },
         [](const Source& s) { return s.CustomArchive == "/data/moved"; }},
        {"instrument typed", 1, [](Page& p, auto&) { QTest::keyClicks(p.InstrumentList()->lineEdit(), " B"); },
         [](const Source& s) { return s.InstrumentName == "Furnace 1(1) B"; }},
        {"group typed", 1, [](Page& p, auto&) { QTest::keyClicks(p.GroupList()->lineEdit(), " B"); },
         [](const Source& s) { return s.GroupName == "Survey(1) B"; }},
    };
    for (const Case& c : cases) {
        survey->DataSource1 = Source{};
        survey->DataSource1.SourceType = c.sourceType;
        survey->DataSource1.UseCustomArchive = c.sourceType;
        survey->DataSource1.CustomArchive = c.sourceType != 0 ? "/data/history" : "";
        survey->DataSource1.InstrumentName = "Furnace 1(1)";
        survey->DataSource1.GroupName = "Survey(1)";
        survey->ClearModified();
        page->LoadPage();
        // Shown and stored again without an edit, nothing is marked.
        page->StorePage();
        EXPECT_FALSE(survey->IsModified()) << c.what;
        page->LoadPage();
        c.edit(*page, *prompt);
        page->StorePage();
        EXPECT_TRUE(c.stored(survey->DataSource1)) << c.what;
        EXPECT_TRUE(survey->IsModified()) << c.what;
    }

    // Clicking the choice already made, or looking at the other data source and back, changes
    // nothing the profile keeps.
    survey->DataSource1.SourceType = 1;
    survey->DataSource1.CustomArchive = "/data/history";
    survey->ClearModified();
    page->LoadPage();
    radio(*page, "IDC_RADIO_QUVO");
    page->DataSource2()->click();
    page->DataSource1()->click();
    page->StorePage();
    EXPECT_FALSE(survey->IsModified());
}

// A history folder dragged from the file manager onto the path field is taken as a browsed one,
// ready for Connect; an archive database file likewise when the source is an archive. The field
// put the drag's text, "file:///..." with a line end, into the old path before, which named no
// folder. A drag of anything else the source cannot be read from is refused and the path stays.
TEST_F(DataSourcePageTest, AFolderDroppedOnThePathIsTakenAsABrowsedOne)
{
    const QString history = QString::fromStdString(WizardTest::SampleHistoryFolder());
    const QString file = QDir(history).entryInfoList(QDir::Files).value(0).filePath();
    ASSERT_FALSE(file.isEmpty());
    const QString archive = QString::fromStdString(WizardTest::RootFolder()) + "/plant.olx";
    std::ofstream(archive.toStdString()) << "archive";
    survey->DataSource1.SourceType = 1;
    survey->DataSource1.UseCustomArchive = 1;
    survey->DataSource1.CustomArchive = "/data/history";

    struct Case {
        const char* what;
        int sourceType;
        QList<QUrl> dropped;
        QString taken;  // empty: refused
    };
    const Case cases[] = {
        {"history folder", 1, {QUrl::fromLocalFile(history + "/")}, history},
        {"file for a history folder", 1, {QUrl::fromLocalFile(file)}, {}},
        {"remote folder", 1, {QUrl("sftp://plant/data/history")}, {}},
        {"two folders", 1, {QUrl::fromLocalFile(history), QUrl::fromLocalFile(history + "/..")}, {}},
        {"archive database", 0, {QUrl::fromLocalFile(archive)}, archive},
        {"folder for an archive", 0, {QUrl::fromLocalFile(history)}, {}},
    };
    for (const Case& c : cases) {
        page->LoadPage();
        page->findChild<QRadioButton*>(c.sourceType != 0 ? "IDC_RADIO_QUVO" : "IDC_RADIO_OVLEN")->click();
        if (c.sourceType == 0) page->findChild<QRadioButton*>("IDC_RADIO_SELECT_CUSTOM_ARCHIVE")->click();
        page->PathBox()->setText("/data/history");
        survey->ClearModified();
        const bool took = WizardTest::DropUrls(page->PathBox(), c.dropped);
        EXPECT_EQ(took, !c.taken.isEmpty()) << c.what;
        EXPECT_EQ(page->PathText().toStdString(), c.taken.isEmpty() ? "/data/history" : c.taken.toStdString()) << c.what;
        EXPECT_EQ(survey->IsModified(), !c.taken.isEmpty()) << c.what;
    }

    // The dropped folder is the one Connect reads.
    page->LoadPage();
    ASSERT_TRUE(WizardTest::DropUrls(page->PathBox(), {QUrl::fromLocalFile(history)}));
    page->OnConnect();
    EXPECT_EQ(page->InstrumentList()->count(), 1);
    std::filesystem::remove(archive.toStdString());
}

TEST_F(DataSourcePageTest, TheConsistencyCheckNeedsAConnectionAndAProperPeriod)
{
    page->OnAnalyzeData();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"DATA_SRC_NOT_CONNECTED"});
    ConnectSample();
    page->StartDate()->setDate(QDate(1980, 12, 31));
    page->EndDate()->setDate(QDate(1981, 1, 2));
    page->OnAnalyzeData();
    EXPECT_EQ(prompt->MessageKeys().back(), "DATA_ANALYSIS_BAD_TIME_PERIOD");
    // What is wrong with the period and where to change it.
    EXPECT_EQ(prompt->Asked().back().text.toStdString(),
              "Time period for data analysis is not correct!\nSet a report end later than the report start, both "
              "after 1980, under Report start and Report end.");

    // A proper period, within the recorded data (its first reading is at 00:00:10): the analysis
    // runs and its dialog shows; it is closed as soon as it is up.
    page->StartDate()->setDate(QDate(2024, 1, 11));
    page->StartTime()->setTime(QTime(0, 0, 10));
    page->EndDate()->setDate(QDate(2024, 1, 11));
    page->EndTime()->setTime(QTime(0, 20, 0));
    bool shown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        CDataConsistency* dialog = page->ConsistencyDialog();
        if (dialog->isVisible()) {
            shown = true;
            WizardTest::Grab(dialog, "data_consistency");
            dialog->accept();
        }
    });
    closer.start(20);
    page->OnAnalyzeData();
    EXPECT_TRUE(shown);
    // The roof thermocouple's bad readings are among the errors, under a title and what was
    // checked, one line each: told as the stretch without its good readings, with its times and
    // file, and once what such a stretch means.
    const QString log = page->ConsistencyDialog()->Text();
    const std::size_t found = page->ConsistencyDialog()->check.errors.size();
    ASSERT_GE(found, 1u) << log.toStdString();
    EXPECT_TRUE(log.startsWith("Data consistency check\nInstrument and group: Furnace 2(3) : Zone A(1)\nPeriod: "))
        << log.toStdString();
    EXPECT_TRUE(log.contains("\nChannels checked: 3\nProblems found: " + QString::number(found) + "\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("No good readings from 2024-01-11 00:06:40 to 2024-01-11 00:10:10 (history file "))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Channels without these readings: Roof(13).")) << log.toStdString();
    EXPECT_TRUE(log.contains("\nA stretch without readings before the furnace reaches a setpoint's band costs no figure"))
        << log.toStdString();
    EXPECT_EQ(log.count('\n'), static_cast<qsizetype>(6 + found)) << log.toStdString();
}

// A period the recorded data spans only in part, or not at all, is said with the span and what to
// do: channels without faults read "No problems found." for a period the recording never reached.
TEST_F(DataSourcePageTest, TheCheckSaysWhenTheDataDoesNotSpanThePeriod)
{
    ConnectSample();  // Zone A: readings from 2024-01-11 00:00:10 to 00:20:00
    const QString span = "its data runs from 2024-01-11 00:00:10 to 2024-01-11 00:20:00";
    const struct {
        const char* name;
        QDateTime start, end;
        QString finding;  // the line after the channel count
    } cases[] = {
        {"within", QDateTime(QDate(2024, 1, 11), QTime(0, 5)), QDateTime(QDate(2024, 1, 11), QTime(0, 20)),
         "Problems found: "},
        {"ending after the data", QDateTime(QDate(2024, 1, 11), QTime(0, 10)), QDateTime(QDate(2024, 1, 11), QTime(5, 0)),
         "The recorded data covers only part of this period: the group's data runs from 2024-01-11 00:00:10 to "
         "2024-01-11 00:20:00, and the report has no readings for the rest. Set the report period within it under "
         "Report start and Report end, or connect the data source that holds the rest. A report start after the "
         "furnace reaches the first setpoint gives that setpoint no verdict: keep the report start before it.\n"},
        {"starting before the data", QDateTime(QDate(2024, 1, 10), QTime(23, 0)),
         QDateTime(QDate(2024, 1, 11), QTime(0, 10)), "The recorded data covers only part of this period: "},
        {"before the data", QDateTime(QDate(2023, 1, 1), QTime(0, 0)), QDateTime(QDate(2023, 1, 2), QTime(0, 0)),
         "No data of the group was recorded in this period: " + span +
             ". Set the report period within it under Report start and Report end, or connect the data source that "
             "holds this period. A report start after the furnace reaches the first setpoint gives that setpoint no "
             "verdict: keep the report start before it.\nProblems found: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->StartDate()->setDate(c.start.date());
        page->StartTime()->setTime(c.start.time());
        page->EndDate()->setDate(c.end.date());
        page->EndTime()->setTime(c.end.time());
        const QString log = RunCheck();
        EXPECT_TRUE(log.contains("\nChannels checked: 3\n" + c.finding)) << log.toStdString();
        EXPECT_FALSE(log.contains("No problems found.")) << log.toStdString();
    }
    WizardTest::ExpectShipped(
        {"IDS_CONSISTENCY_NO_DATA_IN_PERIOD", "IDS_CONSISTENCY_PERIOD_PART", "IDS_CONSISTENCY_START_BEFORE_SETPOINT"});
}

// A connection that fails says what is wrong with the chosen folder or file and what to choose
// instead, in the shipped texts, and shows nothing as connected.
TEST_F(DataSourcePageTest, AFailedConnectionSaysWhatIsWrongWithThePathAndWhatToChoose)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(WizardTest::RootFolder()) / "bad_sources";
    fs::remove_all(root);
    fs::create_directories(root / "empty");
    fs::create_directories(root / "other");
    std::ofstream(root / "other" / "notes.txt") << "readings, typed in by hand";
    std::ofstream(root / "other" / "T_0000010001000000.quvo.bak") << "an old copy";
    std::ofstream(root / "notes.olx") << "not a database";
    // The sample's files on a share that stops answering.
    fs::copy(WizardTest::SampleHistoryFolder(), root / "share", fs::copy_options::recursive);
    {
        // A database, but no archive: none of the archive's tables.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((root / "other.olx").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Stock(Item TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    struct Case {
        int type;
        fs::path path;
        const char* failure;  // the message's key
        const char* why;      // the key of what is wrong and what to do
        bool stuck = false;   // the path does not answer (held until the message is shown)
    };
    const Case cases[] = {
        {1, root / "empty", "MSG_QUVO_CONNECT_FAILED", "MSG_QUVO_NO_HISTORY_FILES"},
        {1, root / "share", "MSG_QUVO_CONNECT_FAILED", "MSG_QUVO_FOLDER_NO_ANSWER", true},
        {1, root / "other", "MSG_QUVO_CONNECT_FAILED", "MSG_QUVO_NO_HISTORY_FILES"},
        {1, root / "missing", "MSG_QUVO_CONNECT_FAILED", "MSG_SOURCE_MISSING"},
        {1, root / "notes.olx", "MSG_QUVO_CONNECT_FAILED", "MSG_QUVO_NOT_FOLDER"},
        {0, root / "notes.olx", "MSG_OVLEN_CONNECT_FAILED", "MSG_OVLEN_NOT_DATABASE"},
        {0, root / "empty", "MSG_OVLEN_CONNECT_FAILED", "MSG_OVLEN_NOT_FILE"},
        {0, root / "missing.olx", "MSG_OVLEN_CONNECT_FAILED", "MSG_SOURCE_MISSING"},
        {0, root / "other.olx", "MSG_OVLEN_CONNECT_FAILED", "MSG_OVLEN_NOT_ARCHIVE"},
    };
    const auto shipped = [](const char* key) {
        std::string text;
        GetUiText(text, key);
        EXPECT_NE(text, key) << "no shipped text for " << key;
        return QString::fromStdString(text);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + (c.type == 1 ? " as a history folder" : " as an archive"));
        auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
        VeskPrompt::CScriptedPrompt* asked = owned.get();
        VeskPrompt::ScopedPrompt scopedPrompt(std::move(owned));
        (c.type == 1 ? page->QuvoSource() : page->OvlenSource())->setChecked(true);
        page->OnSourceType(c.type);
        page->PathBox()->setText(QString::fromStdString(c.path.string()));
        {
            std::optional<platform::testing::StuckShare> share;
            if (c.stuck) share.emplace(c.path.string());
            page->OnConnect();
            // The plug-in's look gave up once; the page's own look did not wait on the share again.
            if (share) {
                EXPECT_EQ(share->Held(), 1);
            }
        }
        ASSERT_EQ(asked->MessageKeys(), QStringList{c.failure});
        const QString path = QString::fromStdString(c.path.string());
        const QString expected = shipped(c.failure) + " " + (c.type == 0 ? path : QString()) + "\n" +
                                 shipped(c.why).arg(path);
        EXPECT_EQ(asked->Asked().front().text.toStdString(), expected.toStdString());
        EXPECT_EQ(asked->Asked().front().icon, QMessageBox::Critical);
        EXPECT_EQ(page->InstrumentList()->count(), 0);
        EXPECT_EQ(page->GroupList()->count(), 0);
    }
    fs::remove_all(root);
}

// The default archive that is not there (a PC without Ovlen, as on a first start): the ... button
// is shut while "Use the default archive" is chosen, so the message says to choose "Select an
// archive" first, not only to use that button.
TEST_F(DataSourcePageTest, AMissingDefaultArchiveSaysToChooseAnArchiveOfOnesOwn)
{
    const std::string ovlen = std::string(std::getenv("XDG_DATA_HOME")) + "/Brauvik/Ovlen";
    const std::string missing = WizardTest::RootFolder() + "/no_ovlen/ovlen.olx";
    std::filesystem::create_directories(ovlen);
    {
        std::ofstream out(ovlen + "/OvlenCommonSettings.xml");
        out << "<Root><ODBC><DBQ>" << missing << "</DBQ></ODBC></Root>";
    }
    page->LoadPage();
    ASSERT_TRUE(page->DefaultArchive()->isChecked());
    ASSERT_EQ(page->PathText().toStdString(), missing);
    ASSERT_FALSE(page->BrowseButton()->isEnabled());
    page->OnConnect();
    std::filesystem::remove(ovlen + "/OvlenCommonSettings.xml");
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"MSG_OVLEN_CONNECT_FAILED"});
    std::string shown;
    GetUiText(shown, "MSG_DEFAULT_SOURCE_MISSING");
    ASSERT_NE(shown, "MSG_DEFAULT_SOURCE_MISSING") << "no shipped text";
    // The path named once, after the failure's own text.
    const QString why = QString::fromStdString(shown).arg(QStringLiteral("Select an archive"));
    const QString said = prompt->Asked().front().text;
    EXPECT_TRUE(said.endsWith(" " + QString::fromStdString(missing) + "\n" + why)) << said.toStdString();
    EXPECT_EQ(said.count(QString::fromStdString(missing)), 1) << said.toStdString();

    // With an archive of one's own chosen, the ... button is open: the message says to use it.
    auto* ownArchive = page->findChild<QRadioButton*>("IDC_RADIO_SELECT_CUSTOM_ARCHIVE");
    ASSERT_NE(ownArchive, nullptr);
    ownArchive->click();
    ASSERT_TRUE(page->BrowseButton()->isEnabled());
    page->PathBox()->setText(QString::fromStdString(missing));
    page->OnConnect();
    ASSERT_EQ(prompt->MessageKeys().size(), 2);
    GetUiText(shown, "MSG_SOURCE_MISSING");
    const QString own = prompt->Asked().back().text;
    EXPECT_TRUE(own.endsWith("\n" + QString::fromStdString(shown).arg(QString::fromStdString(missing))))
        << own.toStdString();
}

// A folder that fails to connect after another one did shows nothing of the other: its
// instruments, groups and span would read as this folder's. The survey's own instrument and group
// names stay as they were.
TEST_F(DataSourcePageTest, AFailedConnectShowsNothingOfTheFolderBefore)
{
    namespace fs = std::filesystem;
    ConnectSample();
    const QString instrument = page->InstrumentList()->currentText();
    const QString group = page->GroupList()->currentText();
    ASSERT_FALSE(instrument.isEmpty());
    ASSERT_FALSE(page->DataFromBox()->text().isEmpty());
    const fs::path empty = fs::path(WizardTest::RootFolder()) / "no history here";
    fs::create_directories(empty);
    page->PathBox()->setText(QString::fromStdString(empty.string()));
    page->OnConnect();
    EXPECT_EQ(prompt->MessageKeys().back(), "MSG_QUVO_CONNECT_FAILED");
    EXPECT_EQ(page->InstrumentList()->count(), 0);
    EXPECT_EQ(page->GroupList()->count(), 0);
    EXPECT_TRUE(page->DataFromBox()->text().isEmpty());
    EXPECT_TRUE(page->DataToBox()->text().isEmpty());
    EXPECT_TRUE(page->IntervalBox()->text().isEmpty());
    EXPECT_EQ(page->InstrumentList()->currentText(), instrument);
    EXPECT_EQ(page->GroupList()->currentText(), group);
    WizardTest::Grab(page.get(), "data_source_failed_connect");
    fs::remove_all(empty);
}

// The history-file reader takes folder paths of up to 256 bytes: a folder deeper than that is
// said to be so, not taken for damaged files; one at the limit reads.
TEST_F(DataSourcePageTest, AHistoryFolderPathTooLongForTheReaderSaysSo)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(WizardTest::RootFolder()) / "deep";
    fs::remove_all(root);
    const auto folderOf = [&](std::size_t length) {
        const std::size_t used = (root / "h").string().size();
        fs::path folder = root / ("h" + std::string(length - used, 'x'));
        fs::create_directories(folder.parent_path());
        fs::copy(VESK_SAMPLE_SURVEY, folder, fs::copy_options::recursive);
        return folder;
    };
    std::string why;
    GetUiText(why, "MSG_QUVO_PATH_TOO_LONG");
    EXPECT_NE(why, "MSG_QUVO_PATH_TOO_LONG") << "no shipped text";
    for (const std::size_t length : {std::size_t{256}, std::size_t{257}}) {
        const fs::path folder = folderOf(length);
        ASSERT_EQ(folder.string().size(), length);
        auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
        VeskPrompt::CScriptedPrompt* asked = owned.get();
        VeskPrompt::ScopedPrompt scopedPrompt(std::move(owned));
        ConnectFolder(folder.string());
        ASSERT_EQ(asked->Asked().size(), 1u) << length;
        if (length == 256) {
            EXPECT_EQ(asked->Asked().front().key, "MSG_QUVO_CONNECTED");
            continue;
        }
        EXPECT_EQ(asked->Asked().front().key, "MSG_QUVO_CONNECT_FAILED");
        EXPECT_TRUE(asked->Asked().front().text.endsWith(
            "\n" + QString::fromStdString(why).arg(QString::fromStdString(folder.string()))))
            << asked->Asked().front().text.toStdString();
    }
    fs::remove_all(root);
}

// History files on a medium or share the user may only read connect, whether or not anyone
// indexed them before, and nothing is written beside them: the index of such a folder is kept in
// the user's cache folder.
TEST_F(DataSourcePageTest, AHistoryFolderTheUserMayOnlyReadConnects)
{
    if (geteuid() == 0) GTEST_SKIP() << "the administrator may write in every folder";
    namespace fs = std::filesystem;
    const fs::path root = fs::path(WizardTest::RootFolder()) / "read_only_sources";
    fs::remove_all(root);
    fs::create_directories(root);
    // The messages of one Connect.
    const auto connect = [&](const fs::path& folder) {
        auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
        VeskPrompt::CScriptedPrompt* asked = owned.get();
        VeskPrompt::ScopedPrompt scopedPrompt(std::move(owned));
        ConnectFolder(folder.string());
        return asked->Asked();
    };
    const auto lock = [](const fs::path& folder) {
        fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    };
    fs::copy(VESK_SAMPLE_SURVEY, root / "never indexed", fs::copy_options::recursive);
    fs::copy(VESK_SAMPLE_SURVEY, root / "indexed", fs::copy_options::recursive);
    connect(root / "indexed");
    lock(root / "never indexed");
    lock(root / "indexed");
    for (const char* name : {"never indexed", "indexed"}) {
        SCOPED_TRACE(name);
        const auto before = std::distance(fs::directory_iterator(root / name), fs::directory_iterator());
        const auto asked = connect(root / name);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.front().key, "MSG_QUVO_CONNECTED") << asked.front().text.toStdString();
        EXPECT_EQ(std::distance(fs::directory_iterator(root / name), fs::directory_iterator()), before);
    }
    fs::permissions(root / "never indexed", fs::perms::owner_all, fs::perm_options::add);
    fs::permissions(root / "indexed", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root);
}

// A survey pointed at recorded data that does not hold its instrument and group connects, but is
// told that its thermocouples cannot be read there and what to do; its own data connects quietly.
TEST_F(DataSourcePageTest, ASourceWithoutTheSurveysGroupSaysSo)
{
    const std::filesystem::path folder = NameSampleSurvey("other_group");
    page->LoadPage();
    page->PathBox()->setText(QString::fromStdString(WizardTest::SampleHistoryFolder()));
    page->OnConnect();
    ASSERT_EQ(prompt->MessageKeys().join(',').toStdString(), "MSG_QUVO_CONNECTED,MSG_SURVEY_GROUP_NOT_IN_SOURCE");
    EXPECT_EQ(prompt->Asked().back().text.toStdString(),
              "This data source has no group Survey(1) of the instrument Furnace 1(1), which the survey reads its "
              "thermocouples from. Choose the instrument and group from the lists, or connect to the data source "
              "that holds them.");
    EXPECT_EQ(prompt->Asked().back().icon, QMessageBox::Warning);
    // The names stay for the engineer to change; the lists offer what the source holds.
    EXPECT_EQ(page->InstrumentList()->currentText(), "Furnace 1(1)");
    EXPECT_EQ(page->InstrumentList()->count(), 1);
    WizardTest::ExpectShipped({"MSG_SURVEY_GROUP_NOT_IN_SOURCE"});

    page->PathBox()->setText(QString::fromStdString(folder.string()));
    page->OnConnect();
    EXPECT_EQ(prompt->MessageKeys().join(',').toStdString(),
              "MSG_QUVO_CONNECTED,MSG_SURVEY_GROUP_NOT_IN_SOURCE,MSG_QUVO_CONNECTED");
    ASSERT_FALSE(page->DataFromBox()->text().isEmpty());

    // Back to the source without the group: the span of the group in the folder before goes, as
    // it is no data this source holds; the period stays.
    const QDate start = page->StartDate()->date();
    page->PathBox()->setText(QString::fromStdString(WizardTest::SampleHistoryFolder()));
    page->OnConnect();
    EXPECT_EQ(prompt->MessageKeys().mid(3), QStringList{"MSG_QUVO_CONNECTED"} << "MSG_SURVEY_GROUP_NOT_IN_SOURCE");
    for (QLineEdit* shown : {page->DataFromBox(), page->DataToBox(), page->IntervalBox()})
        EXPECT_TRUE(shown->text().isEmpty()) << shown->objectName().toStdString() << ": " << shown->text().toStdString();
    EXPECT_EQ(page->StartDate()->date(), start);
    std::filesystem::remove_all(folder);
}

// A folder whose history files are cut short connects and lists a group, but none of its data can
// be read: choosing the group says so and what to do, where it used to show an empty span and a
// report period of the current time without a word.
TEST_F(DataSourcePageTest, AGroupWhoseDataCannotBeReadSaysSo)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(WizardTest::RootFolder()) / "cut_short";
    fs::remove_all(folder);
    fs::copy(VESK_SAMPLE_SURVEY, folder, fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(folder)) fs::resize_file(entry.path(), 100);
    // Its one instrument and group are chosen by Connect, which then says so at once.
    ConnectFolder(folder.string());
    ASSERT_EQ(page->InstrumentList()->count(), 1);
    ASSERT_EQ(page->GroupList()->count(), 1);
    const QString instrument = page->InstrumentList()->currentText();
    const QString group = page->GroupList()->currentText();
    const std::string told = "No recorded data of the group " + group.toStdString() + " of the instrument " +
                             instrument.toStdString() +
                             " could be read: it is damaged, cut short or empty. Copy the recorder's files again, "
                             "or choose another instrument and group.";
    ASSERT_EQ(prompt->MessageKeys().join(',').toStdString(), "MSG_QUVO_CONNECTED,MSG_GROUP_DATA_NOT_READ");
    EXPECT_EQ(prompt->Asked().back().text.toStdString(), told);
    EXPECT_EQ(prompt->Asked().back().icon, QMessageBox::Warning);
    EXPECT_TRUE(page->DataFromBox()->text().isEmpty());
    page->InstrumentList()->setCurrentIndex(0);
    page->OnInstrumentChanged();
    ASSERT_EQ(prompt->MessageKeys().join(',').toStdString(),
              "MSG_QUVO_CONNECTED,MSG_GROUP_DATA_NOT_READ,MSG_GROUP_DATA_NOT_READ");
    page->OnGroupChanged();
    EXPECT_EQ(prompt->MessageKeys().join(',').toStdString(),
              "MSG_QUVO_CONNECTED,MSG_GROUP_DATA_NOT_READ,MSG_GROUP_DATA_NOT_READ,MSG_GROUP_DATA_NOT_READ");
    // Connecting again with that group named says it once, after the connection.
    page->OnConnect();
    EXPECT_EQ(prompt->MessageKeys().mid(4).join(',').toStdString(), "MSG_QUVO_CONNECTED,MSG_GROUP_DATA_NOT_READ");
    WizardTest::ExpectShipped({"MSG_GROUP_DATA_NOT_READ"});

    // A group whose data is read says nothing of the kind.
    const qsizetype before = prompt->MessageKeys().size();
    ConnectSample();
    EXPECT_FALSE(prompt->MessageKeys().mid(before).contains("MSG_GROUP_DATA_NOT_READ"));
    EXPECT_FALSE(page->DataFromBox()->text().isEmpty());
    fs::remove_all(folder);
}

// A history folder taken away after Connect (a stick pulled, a share gone): choosing another group,
// and the consistency check, say that the folder is not there and to connect again. They said the
// group's files were damaged and were to be copied again, and the check gave no reason at all.
TEST_F(DataSourcePageTest, AFolderThatGoesAfterConnectIsNamedWithWhatToDo)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(WizardTest::RootFolder()) / "going";
    fs::remove_all(folder);
    fs::copy(WizardTest::SampleHistoryFolder(), folder, fs::copy_options::recursive);
    ConnectFolder(folder.string());
    ASSERT_EQ(page->InstrumentList()->count(), 1);
    page->InstrumentList()->setCurrentIndex(0);
    page->OnInstrumentChanged();
    const int zoneB = page->GroupList()->findText("Zone B", Qt::MatchContains);
    ASSERT_GE(zoneB, 0);
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"MSG_QUVO_CONNECTED"});
    fs::remove_all(folder);
    const std::string fault =
        folder.string() + " does not exist. Choose an existing one with the ... button. Then press Connect again.";

    page->GroupList()->setCurrentIndex(zoneB);
    page->OnGroupChanged();
    ASSERT_EQ(prompt->MessageKeys().mid(1), QStringList{"MSG_SOURCE_CHANGED"});
    EXPECT_EQ(prompt->Asked().back().text.toStdString(),
              "The data source has changed since it was connected: the group Zone B(2) of the instrument Furnace 2(3) "
              "cannot be read.\n" + fault);
    EXPECT_EQ(prompt->Asked().back().icon, QMessageBox::Warning);

    page->StartDate()->setDate(QDate(2024, 1, 11));
    page->StartTime()->setTime(QTime(0, 0, 0));
    page->EndDate()->setDate(QDate(2024, 1, 11));
    page->EndTime()->setTime(QTime(0, 20, 0));
    const QString log = RunCheck();
    EXPECT_TRUE(log.endsWith("\nThe channels of the group could not be read; nothing was checked.\n" +
                             QString::fromStdString(fault) + "\n"))
        << log.toStdString();
    WizardTest::ExpectShipped({"MSG_SOURCE_CHANGED", "IDS_CONNECT_AGAIN"});
}

// The select-data-item dialog opened after the connected folder went: it says the source could not
// be opened and lists nothing. It listed the instruments the history library still held of the
// folder for the page's connection, to be browsed into a folder that is not there.
TEST_F(DataSourcePageTest, TheItemDialogListsNothingOfAFolderThatWent)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(WizardTest::RootFolder()) / "gone_for_items";
    fs::remove_all(folder);
    fs::copy(WizardTest::SampleHistoryFolder(), folder, fs::copy_options::recursive);
    ConnectFolder(folder.string());
    ASSERT_EQ(page->InstrumentList()->count(), 1);
    page->StorePage();
    fs::remove_all(folder);

    CSelectSingleDataItemDialog dialog(nullptr, survey);
    dialog.sourceName = "DS1";
    dialog.Prepare();
    EXPECT_EQ(prompt->MessageKeys().mid(1), QStringList{"MSG_ITEM_SOURCE_NOT_OPENED"});
    EXPECT_TRUE(dialog.Browser()->Entries().empty());
    EXPECT_EQ(dialog.Browser()->List()->topLevelItemCount(), 0);
}

// A start inside the hour a Berlin PC's clocks skip in spring is a reading of the recorder's own
// clock (the sample's, kept in UTC): it stays as typed, and the period is checked on that clock.
TEST_F(DataSourcePageTest, APeriodStartingInTheHourThePcSkipsIsCheckedOnTheRecordersClock)
{
    ConnectSample();
    platform::ScopedEnv zone("TZ", "Europe/Berlin");
    const auto pick = [&](QTime start, QTime end) {
        page->StartDate()->setDate(QDate(2026, 3, 29));
        page->StartTime()->setTime(start);
        page->EndDate()->setDate(QDate(2026, 3, 29));
        page->EndTime()->setTime(end);
    };
    bool shown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (page->ConsistencyDialog()->isVisible()) {
            shown = true;
            page->ConsistencyDialog()->accept();
        }
    });
    closer.start(20);
    const struct {
        QTime start, end;
        bool runs;
    } cases[] = {
        {QTime(2, 30), QTime(2, 30), false},  // no span at all
        {QTime(2, 30), QTime(2, 10), false},  // the end before the start
        {QTime(2, 30), QTime(3, 10), true},   // 40 minutes of the recording
    };
    for (const auto& c : cases) {
        pick(c.start, c.end);
        shown = false;
        const qsizetype before = prompt->MessageKeys().size();
        page->OnAnalyzeData();
        const bool refused = prompt->MessageKeys().size() > before &&
                             prompt->MessageKeys().back() == "DATA_ANALYSIS_BAD_TIME_PERIOD";
        EXPECT_EQ(refused, !c.runs) << c.end.toString().toStdString();
        EXPECT_EQ(shown, c.runs) << c.end.toString().toStdString();
    }
    page->StorePage();
    EXPECT_EQ(platform::ToMillis1601(survey->ReportStart), platform::ToMillis1601(SYSTEMTIME{2026, 3, 0, 29, 2, 30, 0, 0}));
    EXPECT_EQ(survey->ReportStart.wDayOfWeek, 0);
    EXPECT_EQ(platform::ToMillis1601(survey->ReportEnd), platform::ToMillis1601(SYSTEMTIME{2026, 3, 0, 29, 3, 10, 0, 0}));
}

// The shipped sample's data is complete: the log says so.
TEST_F(DataSourcePageTest, TheSampleSurveysDataHasNoProblems)
{
    const std::filesystem::path folder = NameSampleSurvey("check_sample");
    page->LoadPage();
    page->OnConnect();
    const QString log = RunCheck();
    EXPECT_TRUE(log.startsWith("Data consistency check\nInstrument and group: Furnace 1(1) : Survey(1)\nPeriod: "))
        << log.toStdString();
    EXPECT_TRUE(log.endsWith("\nChannels checked: 10\nNo problems found.\n")) << log.toStdString();
    std::filesystem::remove_all(folder);
}

// The browser plug-in lists the group's channels but the history plug-in is not installed: the
// analysis never ran, so the log must say that and what is missing instead of reading as sound data.
TEST_F(DataSourcePageTest, AnAnalysisThatCannotRunIsNotReportedAsClean)
{
    // A plug-in once loaded stays loaded for the process; ctest gives each test a process of its own.
    const std::string history = std::string(VESK_BIN_DIR) + "/ixor_quvo_direct_history.so";
    if (void* loaded = dlopen(history.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "the history plug-in is already loaded in this process";
    }
    const std::filesystem::path plugins = std::filesystem::path(WizardTest::RootFolder()) / "without-history";
    std::filesystem::remove_all(plugins);
    std::filesystem::create_directories(plugins);
    for (const char* name : {"ixor_quvo_direct_browser.so", "duskelcapi.so"}) {
        std::filesystem::create_symlink(std::filesystem::path(VESK_BIN_DIR) / name, plugins / name);
    }
    ixorplugincreator::SetPluginFolder(plugins.string());
    ConnectSample();
    page->StartDate()->setDate(QDate(2024, 1, 11));
    page->StartTime()->setTime(QTime(0, 0, 0));
    page->EndDate()->setDate(QDate(2024, 1, 12));
    page->EndTime()->setTime(QTime(0, 0, 0));
    const QString log = RunCheck();
    ixorplugincreator::SetPluginFolder(VESK_BIN_DIR);

    EXPECT_TRUE(log.startsWith("Data consistency check\nInstrument and group: Furnace 2(3) : Zone A(1)\nPeriod: "))
        << log.toStdString();
    EXPECT_FALSE(log.contains("No problems found.")) << log.toStdString();
    EXPECT_FALSE(log.contains("Channels checked")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("\nThe recorded data could not be analysed, so its consistency is not known. Check the "
                             "data source and run the check again.\nixor_quvo_direct_history.so is missing: it was "
                             "looked for in " + QString::fromStdString(plugins.string()) +
                             ". Build or install the program again.\n"))
        << log.toStdString();
    std::filesystem::remove_all(plugins);
}

TEST_F(DataSourcePageTest, TheLogIsSavedUnderTheReportNumberAndAFailedWriteIsShown)
{
    survey->ReportNumber = "R/1";
    CDataConsistency* dialog = page->ConsistencyDialog();
    dialog->check = {"Furnace 2(3)", "Zone A(1)", "05/03/2024 10:00:00", "05/03/2024 11:00:00", 3, {{"TC 1", 1, {}}, {"Roof", 2, {}}}};
    dialog->Prepare();
    const std::string folder = WizardTest::RootFolder() + "/saved-logs";
    std::filesystem::create_directories(folder);
    prompt->AnswerPath(QString::fromStdString(folder));
    dialog->OnSaveToFile();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("Calvane R_1 data consistency analysis ", 0), 0u);
    std::ifstream in(folder + "/" + files[0], std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "Data consistency check\r\nInstrument and group: Furnace 2(3) : Zone A(1)\r\n"
                       "Period: 05/03/2024 10:00:00 - 05/03/2024 11:00:00\r\nChannels checked: 3\r\n"
                       "Problems found: 2\r\nTC 1 - the spacing of its readings differs from another channel's, or it "
                       "has too few readings\r\n"
                       "Roof - no data or bad data\r\n");

    // Cleared: the file is empty though the error list stays.
    dialog->OnClear();
    EXPECT_EQ(dialog->check.errors.size(), 2u);
    prompt->AnswerPath(QString::fromStdString(folder + "/missing"));
    dialog->OnSaveToFile();
    EXPECT_EQ(prompt->MessageKeys().back(), "MSG_CONSISTENCY_LOG_NOT_WRITTEN");
}

// A log that cannot be written says why and what to do: a folder gone or closed to the user is
// another folder to choose, while a name the long report number makes too long for the file system
// is no fault of any folder.
TEST_F(DataSourcePageTest, ALogThatCannotBeWrittenSaysWhyAndWhatToDo)
{
    const std::string folder = WizardTest::RootFolder() + "/failed-logs";
    std::filesystem::create_directories(folder);
    struct Case {
        const char* what;
        std::string reportNumber;
        std::string folder;
        const char* remedy;
    };
    const Case cases[] = {
        {"a folder that is gone", "R1", folder + "/gone", "IDS_CONSISTENCY_LOG_CHOOSE_FOLDER"},
        {"a report number too long for a file name", std::string(240, '7'), folder, "IDS_CONSISTENCY_LOG_NAME_TOO_LONG"},
    };
    CDataConsistency* dialog = page->ConsistencyDialog();
    dialog->check = {"Furnace 2(3)", "Zone A(1)", "05/03/2024 10:00:00", "05/03/2024 11:00:00", 1, {}};
    for (const Case& c : cases) {
        survey->ReportNumber = c.reportNumber;
        dialog->Prepare();
        prompt->AnswerPath(QString::fromStdString(c.folder));
        dialog->OnSaveToFile();
        ASSERT_EQ(prompt->MessageKeys().back(), "MSG_CONSISTENCY_LOG_NOT_WRITTEN") << c.what;
        const std::string text = prompt->Asked().back().text.toStdString();
        std::string remedy;
        GetUiText(remedy, c.remedy);
        EXPECT_NE(remedy, c.remedy) << c.what << ": no shipped text";
        EXPECT_NE(text.find(remedy), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.folder), std::string::npos) << c.what << ": " << text;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(DataSourcePageTest, ARetainedReportReconnectsWithoutAnyMessage)
{
    survey->DataSource1.SourceType = 1;
    survey->DataSource1.CustomArchive = WizardTest::RootFolder() + "/no-such-folder";
    page->CloseDataConnection();
    survey->DataSource1.CustomArchive = WizardTest::SampleHistoryFolder();
    page->CloseDataConnection();
    EXPECT_TRUE(prompt->MessageKeys().isEmpty());
    EXPECT_NE(page->Connection(0), nullptr);
    EXPECT_EQ(page->InstrumentList()->count(), 1);
}

// A retained report whose data is a batch the sample's files do not list: the silent reconnect
// must leave its batch chosen, so storing the page gives back what was loaded.
TEST_F(DataSourcePageTest, ARetainedReportByBatchKeepsItsBatchThroughTheReconnect)
{
    const std::filesystem::path folder = NameSampleSurvey("retained_by_batch");
    survey->IsDataByBatch = 1;
    survey->BatchID = "Lot 7";
    survey->ReportStart = SYSTEMTIME{2024, 5, 2, 14, 6, 0, 0, 0};
    survey->ReportEnd = SYSTEMTIME{2024, 5, 2, 14, 10, 0, 0, 0};
    page->CloseDataConnection();
    EXPECT_TRUE(prompt->MessageKeys().isEmpty());
    ASSERT_NE(page->Connection(0), nullptr);
    EXPECT_EQ(page->BatchList()->currentText().toStdString(), "Lot 7");
    EXPECT_TRUE(page->BatchList()->isEnabled());
    page->StorePage();
    EXPECT_EQ(survey->IsDataByBatch, 1);
    EXPECT_EQ(survey->BatchID, "Lot 7");
    EXPECT_EQ(survey->ReportStart.wDay, 14);
    EXPECT_EQ(survey->ReportStart.wHour, 6);
    EXPECT_EQ(survey->ReportEnd.wHour, 10);
    std::filesystem::remove_all(folder);
}

// Connecting in batch mode chooses neither batch nor period: the retained report's period, inside
// the sample's data, and one typed by hand reaching outside it both stay as they were.
TEST_F(DataSourcePageTest, ConnectingForDataByBatchKeepsThePeriodAndTheBatch)
{
    const std::filesystem::path folder = NameSampleSurvey("connect_by_batch");
    survey->IsDataByBatch = 1;
    survey->BatchID = "Lot 7";
    survey->ReportStart = SYSTEMTIME{2024, 5, 2, 14, 6, 0, 0, 0};
    survey->ReportEnd = SYSTEMTIME{2024, 5, 2, 14, 10, 0, 0, 0};
    page->CloseDataConnection();
    page->OnConnect();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_QUVO_CONNECTED"});
    EXPECT_EQ(page->BatchList()->currentText().toStdString(), "Lot 7");
    page->StorePage();
    EXPECT_EQ(survey->IsDataByBatch, 1);
    EXPECT_EQ(survey->BatchID, "Lot 7");
    EXPECT_EQ(survey->ReportStart.wYear, 2024);
    EXPECT_EQ(survey->ReportStart.wDay, 14);
    EXPECT_EQ(survey->ReportStart.wHour, 6);
    EXPECT_EQ(survey->ReportEnd.wDay, 14);
    EXPECT_EQ(survey->ReportEnd.wHour, 10);

    page->EndDate()->setDate(QDate(2024, 5, 15));
    page->EndTime()->setTime(QTime(4, 30, 0));
    page->OnConnect();
    const auto shown = [&](QDateEdit* date, QTimeEdit* time) {
        return QDateTime(date->date(), time->time()).toString(Qt::ISODate).toStdString();
    };
    EXPECT_EQ(shown(page->StartDate(), page->StartTime()), "2024-05-14T06:00:00");
    EXPECT_EQ(shown(page->EndDate(), page->EndTime()), "2024-05-15T04:30:00");
    EXPECT_EQ(page->BatchList()->currentText().toStdString(), "Lot 7");
    std::filesystem::remove_all(folder);
}

// Data recorded in UTC that begins inside the hour a Berlin PC's clocks skip in spring: the
// pickers show the recorder's readings as they stand, as the data-from edit does, by time period,
// by batch and for a retained report's period. The PC once moved them an hour on.
TEST_F(DataSourcePageTest, ATimeThePcSkipsIsShownAsTheRecorderShowsIt)
{
    platform::ScopedEnv zone("TZ", "Europe/Berlin");
    quvotest::GroupSpec spec;
    spec.instrumentName = u"Furnace 5";
    spec.groupName = u"Zone A";
    // The files from 31 March 2024 02:15, one reading a minute from 02:16 to 02:45; the batch runs
    // from the first reading to the 21st. The data begins with its first reading, 02:16 on the
    // recorder's clock.
    spec.startTicks = (90ULL * 86400 + 2 * 3600 + 15 * 60) * 10;
    spec.interval = 600;
    spec.samplesPerFile = 30;
    spec.batches = {{0, 0, u"Heat 1"}, {20, 1, u""}};
    const std::filesystem::path folder = ConnectWritten("spring_gap", spec);

    const auto picked = [&](QDateEdit* date, QTimeEdit* time) {
        // Field by field: a local date and time the clock skips make no valid QDateTime.
        return (date->date().toString("yyyy-MM-dd") + " " + time->time().toString("HH:mm:ss")).toStdString();
    };
    EXPECT_EQ(picked(page->StartDate(), page->StartTime()), "2024-03-31 02:16:00");
    EXPECT_TRUE(page->DataFromBox()->text().contains("02:16:00")) << page->DataFromBox()->text().toStdString();
    EXPECT_EQ(picked(page->EndDate(), page->EndTime()), "2024-03-31 02:45:00");
    EXPECT_TRUE(page->DataToBox()->text().contains("02:45:00")) << page->DataToBox()->text().toStdString();

    QRadioButton* byBatch = nullptr;
    for (QRadioButton* radio : page->findChildren<QRadioButton*>()) {
        if (radio->text() == "Data by batch") byBatch = radio;
    }
    ASSERT_NE(byBatch, nullptr);
    byBatch->click();
    ASSERT_EQ(page->BatchList()->count(), 1);
    page->BatchList()->setCurrentIndex(0);
    page->UpdateAvailability();
    EXPECT_EQ(picked(page->StartDate(), page->StartTime()), "2024-03-31 02:16:00");
    EXPECT_EQ(picked(page->EndDate(), page->EndTime()), "2024-03-31 02:36:00");
    EXPECT_TRUE(page->DataFromBox()->text().contains("02:16:00")) << page->DataFromBox()->text().toStdString();
    page->CloseConnections();

    // A period stored inside the gap, as a report from elsewhere may carry it.
    survey->ReportStart = SYSTEMTIME{2026, 3, 0, 29, 2, 30, 0, 0};
    survey->ReportEnd = SYSTEMTIME{2026, 3, 0, 29, 2, 59, 59, 0};
    page->LoadPage();
    EXPECT_EQ(picked(page->StartDate(), page->StartTime()), "2026-03-29 02:30:00");
    EXPECT_EQ(picked(page->EndDate(), page->EndTime()), "2026-03-29 02:59:59");
    std::filesystem::remove_all(folder);
}

TEST(DataSourcePageInView, TheViewMakesThePageAndItsButtonsMoveOn)
{
    WizardTest::Survey();
    VeskWizard::RegisterPages();
    CVeskView view;
    view.resize(1100, 760);
    view.CreatePages();
    auto* page = qobject_cast<CDlgDataSourceConf*>(view.StepPage(Step::DataSource));
    ASSERT_NE(page, nullptr);
    view.ShowStep(Step::DataSource, -1);
    EXPECT_EQ(view.ShownStep(), Step::DataSource);
    WizardTest::Grab(&view, "data_source_in_view");
}

// Connect waits for the index lock of a process indexing the folder, and reads the whole folder,
// off the GUI thread. A second click on Connect meanwhile, before the progress dialog is up (a
// double click), must start nothing: a second connection would replace the first while its read
// still runs on it.
TEST_F(DataSourcePageTest, ASecondClickOnConnectWhileItWaitsStartsNothing)
{
    const std::string lockFile = WizardTest::SampleHistoryFolder() + "/quvoindex.lock";
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);  // as another process indexing a folder
    std::mutex lock;
    std::condition_variable released;
    bool locked = true;
    const auto release = [&] {
        const std::lock_guard<std::mutex> hold(lock);
        if (!locked) return;
        locked = false;
        ::flock(held, LOCK_UN);
        released.notify_all();
    };
    page->QuvoSource()->setChecked(true);
    page->OnSourceType(1);
    page->PathBox()->setText(QString::fromStdString(WizardTest::SampleHistoryFolder()));
    page->show();
    auto* connectButton = page->findChild<QPushButton*>("IDC_BTN_CONNECT");
    ASSERT_NE(connectButton, nullptr);
    QTimer::singleShot(100, page.get(), [&] {
        QTest::mouseClick(connectButton, Qt::LeftButton);  // the second click
        release();
    });
    std::thread guard([&] {
        {
            std::unique_lock<std::mutex> hold(lock);
            released.wait_for(hold, std::chrono::seconds(5), [&] { return !locked; });
        }
        release();
    });
    QTest::mouseClick(connectButton, Qt::LeftButton);
    guard.join();
    ::close(held);
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_QUVO_CONNECTED"});
    EXPECT_EQ(page->InstrumentList()->count(), 1);
}

// Another program indexing the folder holds its index lock. Connect names the folder it waits for
// in its progress dialog, and Cancel, or Escape, ends the wait while the lock is still held: nothing
// of the folder is shown as connected, and no index was written. Once the lock is free it connects.
TEST_F(DataSourcePageTest, ConnectSaysWhichFolderItWaitsForAndCancelEndsTheWait)
{
    namespace fs = std::filesystem;
    using How = WizardTest::EndIndexWaitWhenTold::How;
    const std::string folder = WizardTest::CopyOfSampleHistoryFolder("history_index_wait");
    WizardTest::OtherIndexer other(folder);
    page->show();
    std::string reading;
    GetUiText(reading, "IDS_READING_INSTRUMENTS");
    for (const How how : {How::Cancel, How::Escape}) {
        SCOPED_TRACE(how == How::Cancel ? "Cancel" : "Escape");
        {
            const WizardTest::EndIndexWaitWhenTold end(folder, how, how == How::Cancel ? "connect_index_wait" : "");
            ConnectFolder(folder);
            EXPECT_TRUE(end.Ended()) << "no progress dialog named the folder waited for";
            EXPECT_TRUE(end.Said().contains(QString::fromStdString(reading))) << end.Said().toStdString();
        }
        EXPECT_TRUE(other.Holds()) << "the wait ended only when the lock went";
        EXPECT_FALSE(fs::exists(folder + "/quvoindex.dat"));
        EXPECT_EQ(page->InstrumentList()->count(), 0);
        EXPECT_FALSE(prompt->MessageKeys().contains("MSG_QUVO_CONNECTED"));
    }
    other.Release();
    ConnectFolder(folder);
    EXPECT_EQ(page->InstrumentList()->count(), 1);
    EXPECT_TRUE(fs::exists(folder + "/quvoindex.dat"));
    fs::remove_all(folder);
}

namespace {

namespace fx = brauvik::fixture;

// An archive database as the Ovlen product keeps it: the instrument "Furnace" with the groups
// "Zone A" (readings a minute from 06:00 to 06:59 on 14 May 2024, batch "B1", but in the minutes
// `paused` tells) and "Zone B".
std::string WriteFurnaceArchive(const std::string& name, const std::function<bool(int)>& paused = {})
{
    fx::Archive archive;
    archive.areas = {{"Furnace", 0.0, "", "", 0}};
    fx::Dataset zoneA{"Furnace", "Zone A", 2024, 1, 2, true, "DOUBLE", {}};
    for (int minute = 0; minute < 60; ++minute)
        if (!paused || !paused(minute)) zoneA.samples.push_back({fx::UtcMs(2024, 5, 14, 6, minute), {400.0 + minute, 401.0}, {0, 0}});
    fx::Dataset zoneB{"Furnace", "Zone B", 2024, 1, 1, true, "DOUBLE", {}};
    zoneB.samples.push_back({fx::UtcMs(2024, 5, 14, 7, 0), {500.0}, {0}});
    archive.datasets = {zoneA, zoneB};
    archive.batches = {{"B1", "Furnace", "Zone A", fx::UtcMs(2024, 5, 14, 6, 0), fx::UtcMs(2024, 5, 14, 6, 30),
                        fx::UtcMs(2024, 5, 14, 6, 0), "Ann"}};
    const std::string path = WizardTest::RootFolder() + "/" + name;
    fx::Write(path, archive);
    return path;
}

// Chooses the archive database `archive` on the page and connects to it, as the engineer does.
void ConnectToArchive(Page& page, const std::string& archive)
{
    page.OvlenSource()->setChecked(true);
    page.OnSourceType(0);
    page.PathBox()->setText(QString::fromStdString(archive));
    page.show();
    page.OnConnect();
}

// Connects to `archive` and picks its instrument "Furnace", whose group "Zone A" comes first.
void ConnectToFurnace(Page& page, const std::string& archive)
{
    ConnectToArchive(page, archive);
    page.InstrumentList()->setCurrentIndex(page.InstrumentList()->findText("Furnace"));
    page.OnInstrumentChanged();
}

// Closes the page's consistency log as soon as it shows, its picture taken first when `picture`
// names one; `shown` tells it showed.
void CloseTheLogWhenShown(Page& page, QTimer& closer, bool& shown, const char* picture = nullptr)
{
    QObject::connect(&closer, &QTimer::timeout, [&page, &shown, picture] {
        if (!page.ConsistencyDialog()->isVisible()) return;
        shown = true;
        if (picture != nullptr) WizardTest::Grab(page.ConsistencyDialog(), picture);
        page.ConsistencyDialog()->accept();
    });
    closer.start(20);
}

// Another program holding the archive locked, as the Ovlen product does while it writes: the
// driver waits for it (minutes) on every statement. Release lets go, from any thread; the lock
// lets go by itself after `longest` so that a test that fails does not wait for the driver.
// How long an ArchiveLock holds at most when its test does not let it go: only a failing test
// meets it. The tests release the lock on what they see, never on a time, so that a loaded
// machine that runs the window's events late does not find the lock already gone.
constexpr std::chrono::minutes kLockedAtMost{2};

class ArchiveLock {
public:
    ArchiveLock(const std::string& path, std::chrono::milliseconds longest)
    {
        // A lock made with a connection of the same SQLite library as the driver's, so that the
        // driver sees it inside this process as it sees another program's.
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        guard_ = std::thread([this, longest] {
            std::unique_lock<std::mutex> hold(mutex_);
            released_.wait_for(hold, longest, [this] { return done_; });
            hold.unlock();
            Release();
        });
    }
    ~ArchiveLock()
    {
        Release();
        guard_.join();
        sqlite3_close(db_);
    }
    void Release()
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (!done_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        done_ = true;
        released_.notify_all();
    }

private:
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::condition_variable released_;
    bool done_ = false;
    std::thread guard_;
};

// The progress dialog while it is up, with its label; polled on the GUI thread, which sees it only
// when it is not held up by the work itself.
struct ProgressWatch {
    QTimer timer;
    QString label;
    bool seen = false;
    std::function<void(QProgressDialog*)> onSeen;
    ProgressWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(widget);
                if (dialog == nullptr || !dialog->isVisible() || dialog->objectName() != "IDD_PROGRESS") continue;
                label = dialog->labelText();
                if (!seen && onSeen) onSeen(dialog);
                seen = true;
            }
        });
        timer.start(20);
    }
};

}  // namespace

// A recorder on Berlin's clock that began in the second pass of the hour its clock shows twice in
// autumn, read from history files and from an archive database: the data-from and data-to boxes
// mark the pass, which the clock time alone leaves open (02:26 was also a moment an hour earlier).
// The report period proposed is one Print takes, and holds every reading: the start before that
// hour, the end at its close, as Print's refusal of a time shown twice advises. The pickers once
// took 02:26 and 02:55, which Print refused, and the archive's span once came without its pass.
TEST_F(DataSourcePageTest, ASpanInTheHourTheClockShowsTwiceIsShownWithItsPass)
{
    platform::ScopedEnv zone("TZ", "UTC");
    // One reading a minute from 01:26 to 01:55 UTC: 02:26 to 02:55 standard time.
    const std::int64_t first = fx::UtcMs(2024, 10, 27, 1, 26);
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive database" : "history files");
        std::filesystem::path written;
        if (archive) {
            fx::Archive kept;
            // Central European time: daylight saving from the last Sunday of March, 02:00 standard
            // time, to the last Sunday of October, 03:00 daylight time.
            kept.areas = {{"Furnace", 1.0 / 24.0, "2,-1,1,7200000", "9,-1,1,10800000", 1}};
            fx::Dataset zoneA{"Furnace", "Zone A", 2024, 1, 1, true, "DOUBLE", {}};
            for (int k = 0; k < 30; ++k) zoneA.samples.push_back({first + k * 60000LL, {400.0 + k}, {0}});
            kept.datasets = {zoneA};
            written = WizardTest::RootFolder() + "/autumn_pass.olx";
            fx::Write(written.string(), kept);
            ConnectToFurnace(*page, written.string());
            ASSERT_EQ(page->GroupList()->currentText(), "Zone A");
        } else {
            quvotest::GroupSpec spec;
            spec.instrumentName = u"Furnace 5";
            spec.groupName = u"Zone A";
            spec.zoneOffsetMs = 3600000;
            spec.dst = true;
            spec.dstStart = u"2,-1,1,7200000";
            spec.dstEnd = u"9,-1,1,10800000";
            spec.startTicks = quvotest::TicksAfterNewYear(spec, SYSTEMTIME{2024, 10, 0, 27, 1, 25, 0, 0});
            spec.interval = 600;
            spec.samplesPerFile = 30;
            written = ConnectWritten("autumn_pass", spec);
        }
        const QString from = page->DataFromBox()->text(), to = page->DataToBox()->text();
        EXPECT_TRUE(from.contains("02:26:00 +01:00")) << from.toStdString();
        EXPECT_TRUE(to.contains("02:55:00 +01:00")) << to.toStdString();
        SYSTEMTIME start{}, end{};
        page->ReadReportPeriod(start, end);
        EXPECT_EQ(platform::ToMillis1601(start), platform::ToMillis1601(platform::TestTime(2024, 10, 27, 1, 59, 59)));
        EXPECT_EQ(platform::ToMillis1601(end), platform::ToMillis1601(platform::TestTime(2024, 10, 27, 3, 0, 0)));
        page->StorePage();
        const std::shared_ptr<const platform::RecordingClock> clock = page->SourceClock();
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(VeskWizard::ReportPeriodFault(*survey, "", clock.get()), VeskWizard::PeriodFault::None);
        const std::int64_t epoch1601 = platform::ToMillis1601(platform::TestTime(1970, 1, 1));
        EXPECT_LE(VeskWizard::ReadClockTime(clock.get(), survey->ReportStart).instantMs, epoch1601 + first);
        EXPECT_GE(VeskWizard::ReadClockTime(clock.get(), survey->ReportEnd).instantMs, epoch1601 + first + 29 * 60000);
        page->CloseConnections();
        std::filesystem::remove_all(written);
    }
}

// The instrument's groups, batches and the span of the data are read from the archive when the
// engineer picks them; while another program holds the archive locked the driver waits minutes.
// The window stays alive behind the progress dialog meanwhile, and what it shows afterwards is the
// picked instrument's: its first group, that group's batch and span.
TEST_F(DataSourcePageTest, PickingAnInstrumentOfALockedArchiveWaitsBehindTheProgressDialog)
{
    const std::string archive = WriteFurnaceArchive("locked_pick.olx");
    ConnectToArchive(*page, archive);
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"MSG_OVLEN_CONNECTED"});
    const int furnace = page->InstrumentList()->findText("Furnace");
    ASSERT_GE(furnace, 0);
    page->InstrumentList()->setCurrentIndex(furnace);
    {
        ArchiveLock lock(archive, kLockedAtMost);
        ProgressWatch watch;
        // The step says what is read and why it waits, in the shipped texts.
        std::string waiting;
        GetUiText(waiting, "IDS_ARCHIVE_LOCKED_WAIT");
        EXPECT_NE(waiting, "IDS_ARCHIVE_LOCKED_WAIT");
        std::string reading;
        GetUiText(reading, "IDS_READING_BATCHES");
        EXPECT_NE(reading, "IDS_READING_BATCHES");
        const QString expected = QString::fromStdString(reading).arg("Furnace : Zone A") + "\n" +
                                 QString::fromStdString(waiting);
        QString told;
        watch.onSeen = [&](QProgressDialog*) {};
        QTimer telling;
        QObject::connect(&telling, &QTimer::timeout, [&] {
            if (!watch.label.endsWith(expected)) return;
            // Taken before the picture: grabbing runs queued events, and on a busy machine the
            // lock's own time can run out meanwhile and the next step replace the label.
            told = watch.label;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == "IDD_PROGRESS" && widget->isVisible())
                    WizardTest::Grab(widget, "reading_locked_archive");
            lock.Release();
        });
        telling.start(20);
        page->OnInstrumentChanged();
        EXPECT_TRUE(watch.seen) << "the window stood still while the archive was locked";
        EXPECT_EQ(told.toStdString(), ("Reading the data source...\n" + expected).toStdString());
    }
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_OVLEN_CONNECTED"});
    EXPECT_EQ(page->GroupList()->count(), 2);
    EXPECT_EQ(page->GroupList()->currentText(), "Zone A");
    EXPECT_EQ(page->BatchList()->count(), 1);
    EXPECT_EQ(page->StartDate()->date(), QDate(2024, 5, 14));
    EXPECT_EQ(page->StartTime()->time(), QTime(6, 0, 0));
    EXPECT_EQ(page->EndTime()->time(), QTime(6, 59, 0));
    EXPECT_EQ(page->IntervalBox()->text(), "1 min");

    // The other group, also while the archive is locked.
    page->GroupList()->setCurrentIndex(page->GroupList()->findText("Zone B"));
    {
        ArchiveLock lock(archive, kLockedAtMost);
        ProgressWatch watch;
        watch.onSeen = [&](QProgressDialog*) { lock.Release(); };
        page->OnGroupChanged();
        EXPECT_TRUE(watch.seen) << "the window stood still while the archive was locked";
    }
    // A group without batches is no locked archive.
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_OVLEN_CONNECTED"});
    EXPECT_EQ(page->BatchList()->count(), 0);
    EXPECT_EQ(page->StartTime()->time(), QTime(7, 0, 0));
    std::filesystem::remove(archive);
}

// The wait can be cancelled: the request under way ends first, no further one starts, nothing
// is said about the data, and the page shows the picked instrument with only what was read.
// Picking it again reads the rest.
TEST_F(DataSourcePageTest, ACancelledReadingOfALockedArchiveLeavesThePageConsistent)
{
    const std::string archive = WriteFurnaceArchive("locked_cancel.olx");
    ConnectToArchive(*page, archive);
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"MSG_OVLEN_CONNECTED"});
    page->InstrumentList()->setCurrentIndex(page->InstrumentList()->findText("Furnace"));
    std::string stopText;
    GetUiText(stopText, "IDS_STOPPING_AFTER_STEP");
    EXPECT_NE(stopText, "IDS_STOPPING_AFTER_STEP");
    const QString stopLabel = QString::fromStdString("Reading the data source...\n" + stopText);
    QString stopping;
    {
        ArchiveLock lock(archive, kLockedAtMost);
        // Declared after the lock, so it is gone before the lock is, whenever it last ran.
        QTimer untilStopping;
        ProgressWatch watch;
        watch.onSeen = [&](QProgressDialog* dialog) {
            auto* cancel = dialog->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr) << "the wait offers no Cancel";
            QTest::mouseClick(cancel, Qt::LeftButton);
            // The request under way ends once the other program lets go; till then the dialog
            // stays and says it stops after that request. The lock goes once it says so.
            QObject::connect(&untilStopping, &QTimer::timeout, [&lock, &stopping, &untilStopping, &watch, stopLabel] {
                if (!watch.label.isEmpty() && watch.label != stopLabel) return;
                stopping = watch.label;
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (widget->objectName() == "IDD_PROGRESS" && widget->isVisible())
                        WizardTest::Grab(widget, "stopping_after_step");
                untilStopping.stop();
                lock.Release();
            });
            untilStopping.start(20);
        };
        page->OnInstrumentChanged();
        EXPECT_TRUE(watch.seen);
    }
    EXPECT_EQ(stopping.toStdString(), stopLabel.toStdString());
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_OVLEN_CONNECTED"});
    EXPECT_EQ(page->InstrumentList()->currentText(), "Furnace");
    // The groups were read before the cancel; the batches were under way; the span was not asked.
    EXPECT_EQ(page->GroupList()->currentText(), "Zone A");
    EXPECT_TRUE(page->DataFromBox()->text().isEmpty());
    EXPECT_TRUE(page->IntervalBox()->text().isEmpty());

    page->OnInstrumentChanged();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_OVLEN_CONNECTED"});
    EXPECT_EQ(page->BatchList()->count(), 1);
    EXPECT_EQ(page->IntervalBox()->text(), "1 min");
    std::filesystem::remove(archive);
}

// The consistency check reads every channel of the group over the period. While another program
// holds the archive locked it says so and can be cancelled; a cancelled check shows no log, which
// would claim channels were checked. The check run again after the lock went shows its log.
TEST_F(DataSourcePageTest, AConsistencyCheckWaitingOnALockedArchiveSaysSoAndCanBeCancelled)
{
    const std::string archive = WriteFurnaceArchive("locked_check.olx");
    ConnectToFurnace(*page, archive);
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"MSG_OVLEN_CONNECTED"});
    ASSERT_EQ(page->GroupList()->currentText(), "Zone A");
    bool shown = false;
    QTimer closer;
    CloseTheLogWhenShown(*page, closer, shown);
    std::string waiting;
    GetUiText(waiting, "IDS_ARCHIVE_LOCKED_WAIT");
    EXPECT_NE(waiting, "IDS_ARCHIVE_LOCKED_WAIT");
    {
        ArchiveLock lock(archive, kLockedAtMost);
        ProgressWatch watch;
        bool cancelOffered = false;
        QString lockedLabel;
        std::string stopText;
        GetUiText(stopText, "IDS_STOPPING_AFTER_STEP");
        QTimer cancelling;
        QObject::connect(&cancelling, &QTimer::timeout, [&] {
            if (cancelOffered) {
                // The request under way ends once the other program lets go: the lock goes once
                // the dialog shows the cancel was seen.
                if (!watch.label.endsWith(QString::fromStdString(stopText))) return;
                cancelling.stop();
                lock.Release();
                return;
            }
            if (!watch.label.endsWith(QString::fromStdString(waiting))) return;
            lockedLabel = watch.label;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() != "IDD_PROGRESS" || !widget->isVisible()) continue;
                WizardTest::Grab(widget, "checking_locked_archive");
                if (auto* cancel = widget->findChild<QPushButton*>()) {
                    cancelOffered = true;
                    QTest::mouseClick(cancel, Qt::LeftButton);
                }
            }
            if (!cancelOffered) {
                cancelling.stop();
                lock.Release();
            }
        });
        cancelling.start(20);
        page->OnAnalyzeData();
        EXPECT_TRUE(lockedLabel.endsWith(QString::fromStdString(waiting))) << watch.label.toStdString();
        EXPECT_TRUE(cancelOffered) << "the wait offers no Cancel";
    }
    EXPECT_FALSE(shown) << "a cancelled check showed a log";
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_OVLEN_CONNECTED"});

    page->OnAnalyzeData();
    EXPECT_TRUE(shown);
    const QString log = page->ConsistencyDialog()->Text();
    EXPECT_TRUE(log.contains("\nChannels checked: 2\nNo problems found.")) << log.toStdString();
    std::filesystem::remove(archive);
}

// A stretch the archive's collector did not record is listed by the consistency check as Print
// tells it, with its times and the archive, in a sentence that fits an archive.
TEST_F(DataSourcePageTest, AConsistencyCheckOfAnArchiveListsAStretchTheCollectorDidNotRecord)
{
    const std::string archive = WriteFurnaceArchive("paused_check.olx", [](int minute) { return minute >= 20 && minute < 30; });
    ConnectToFurnace(*page, archive);
    ASSERT_EQ(page->GroupList()->currentText(), "Zone A");
    bool shown = false;
    QTimer closer;
    CloseTheLogWhenShown(*page, closer, shown, "data_consistency_archive");
    page->OnAnalyzeData();
    EXPECT_TRUE(shown);
    const QString log = page->ConsistencyDialog()->Text();
    EXPECT_TRUE(log.contains("\nChannels checked: 2\nProblems found: 1\nThe collector recorded nothing from 2024-05-14 "
                             "06:19:00 to 2024-05-14 06:30:00 (archive database " +
                             QString::fromStdString(archive) +
                             "), or marked every reading of that time bad. All 2 channels are without these "
                             "readings.\n"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("history file")) << log.toStdString();
    std::filesystem::remove(archive);
}

// A kind of data source added by its description alone, registered here over a plug-in pair that
// exists (the history-folder pair, told the type it reads): the page lists it and lays itself out
// for it, browses for a folder under its title, says its own messages before, at and after Connect,
// and the item browser, the survey tables and the stored survey carry its id.
TEST_F(DataSourcePageTest, AKindAddedByItsDescriptionAloneIsListedBrowsedConnectedAndStored)
{
    VeskWizard::DataSourceKind csv;
    csv.id = 7;
    csv.pluginType = SOURCE_TYPE_QUVO;
    csv.historyPlugin = "ixor_quvo_direct_history.dll";
    csv.browserPlugin = "ixor_quvo_direct_browser.dll";
    csv.shape = VeskWizard::SourceShape::Folder;
    csv.diagnose = VeskWizard::DiagnoseHistoryFolder;
    csv.caption = {"TEST_RADIO_CSV", "Folder of CSV files"};
    csv.pathLabel = {"TEST_ST_CSV_FOLDER", "Folder with the CSV files:"};
    csv.browseTitle = {"TEST_CSV_SELECT_FOLDER", "Select the folder of CSV files"};
    csv.noPath = {"TEST_MSG_NO_CSV_FOLDER", "No folder of CSV files is selected."};
    csv.connectFailed = {"TEST_MSG_CSV_CONNECT_FAILED", "Error: can't connect to the CSV files."};
    csv.connected = {"TEST_MSG_CSV_CONNECTED", "Connection to the CSV files succeeded!"};
    csv.unreadable = {"TEST_MSG_CSV_NOT_READ", "The CSV files in %1 could not be read."};
    VeskWizard::RegisterDataSourceKind(csv);
    struct Unregister {
        ~Unregister() { VeskWizard::UnregisterDataSourceKind(7); }
    } unregister;
    EXPECT_EQ(page->KindButton(7), nullptr);  // made before the kind was
    page = std::make_unique<Page>();
    page->resize(1000, 640);
    page->OnInitDialog();
    page->LoadPage();

    QRadioButton* button = page->KindButton(7);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Folder of CSV files");
    ASSERT_TRUE(page->OvlenSource()->isChecked());
    button->click();
    EXPECT_TRUE(button->isChecked());
    EXPECT_FALSE(page->OvlenSource()->isChecked() || page->QuvoSource()->isChecked());
    EXPECT_EQ(page->SourceType(), 7);
    EXPECT_EQ(page->QuvoFolderLabel()->text(), "Folder with the CSV files:");
    EXPECT_TRUE(page->QuvoFolderLabel()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->DefaultArchive()->isVisibleTo(page.get()));
    EXPECT_EQ(page->PathText(), "");  // the default archive's path is no folder
    EXPECT_TRUE(page->PathBox()->isEnabled());

    page->OnConnect();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"TEST_MSG_NO_CSV_FOLDER"});

    // A file is no folder of this kind: its own failure, explained by its diagnosis.
    const std::string file = WizardTest::RootFolder() + "/csv_kind_file.txt";
    std::ofstream(file) << "a file";
    page->PathBox()->setText(QString::fromStdString(file));
    page->OnConnect();
    ASSERT_EQ(prompt->MessageKeys().back(), "TEST_MSG_CSV_CONNECT_FAILED");
    EXPECT_TRUE(prompt->Asked().back().text.contains("is a file, not a folder")) << prompt->Asked().back().text.toStdString();
    std::filesystem::remove(file);

    const QString folder = QString::fromStdString(WizardTest::SampleHistoryFolder());
    prompt->AnswerPath(folder);
    page->BrowseButton()->click();
    ASSERT_EQ(prompt->Asked().back().kind, "folder");
    EXPECT_EQ(prompt->Asked().back().key, "Select the folder of CSV files");
    EXPECT_EQ(page->PathText(), folder);

    page->OnConnect();
    EXPECT_EQ(prompt->MessageKeys().back(), "TEST_MSG_CSV_CONNECTED");
    ASSERT_EQ(page->InstrumentList()->count(), 1);
    page->InstrumentList()->setCurrentIndex(0);
    page->OnInstrumentChanged();
    ASSERT_GT(page->GroupList()->count(), 0);
    EXPECT_FALSE(page->DataFromBox()->text().isEmpty());
    page->StorePage();
    EXPECT_EQ(survey->DataSource1.SourceType, 7);
    EXPECT_EQ(survey->DataSource1.CustomArchive, folder.toStdString());
    WizardTest::Grab(page.get(), "data_source_page_added_kind");

    // The survey tables read the group's channels through the kind's pair.
    bool failed = true;
    EXPECT_FALSE(VeskWizard::FetchChannelNames(survey->DataSource1, &failed).empty());
    EXPECT_FALSE(failed);
    // The item browser opens it with the kind's browser.
    VeskWizard::DataSourceBrowser driver(survey);
    ASSERT_EQ(driver.Open("DS1"), 0);
    std::vector<VeskWizard::DriverItem> instruments;
    ASSERT_EQ(driver.Browse("", &instruments), 0);
    EXPECT_EQ(instruments.size(), 1u);
    driver.Close();

    // The profile and the retained report keep the id as it is, and the page shows the kind again.
    std::string text;
    WriteConfigurationXml(*survey, false, text);
    EXPECT_NE(text.find("SourceType=\"7\""), std::string::npos);
    CSurveyReportDef back;
    ASSERT_TRUE(ParseConfigurationXml(back, text));
    EXPECT_EQ(back.DataSource1.SourceType, 7);
    page->CloseConnections();
    page->OvlenSource()->click();
    page->LoadPage();
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(page->PathText(), folder);

    // A report is made from it as from a folder of history files: the shipped sample survey read
    // through either kind gives the same verdict and the same figures.
    const std::filesystem::path sample = NameSampleSurvey("added_kind_report");
    const auto made = [&](int type) {
        ReportTessel::VeskReportDef def = vesk_sample::Definition(sample.string(), WizardTest::RootFolder());
        def.DataSource1.SourceType = type;
        // A folder kind names its folder whether or not the survey says to use its own path.
        def.DataSource1.UseCustomArchive = 0;
        ReportTessel::ReportDocument* out = nullptr;
        std::string error;
        EXPECT_EQ(Docwright::CreateReportDocument(&def, &out, &error), Docwright::CALC_OK) << "type " << type << ": " << error;
        std::unique_ptr<ReportTessel::ReportDocument, void (*)(ReportTessel::ReportDocument*)> document(
            out, Docwright::ReleaseReportDocument);
        const auto* temperatures = out == nullptr ? nullptr : out->GetElementAs<ReportTessel::TcTemperature>();
        return std::make_pair(def.Result, temperatures == nullptr ? ReportTessel::BlockTableData{} : temperatures->Data);
    };
    const auto folderKind = made(SOURCE_TYPE_QUVO);
    ASSERT_FALSE(folderKind.second.Blocks.empty());
    ASSERT_FALSE(folderKind.second.Blocks.front().Cells.empty());
    const auto addedKind = made(7);
    EXPECT_EQ(addedKind.first, folderKind.first);
    EXPECT_EQ(addedKind.second, folderKind.second);
    std::filesystem::remove_all(sample);
}

// A stored source type no kind has reads as a folder of history files, as it always has, and so
// shows its own folder, open to edit: it showed the default archive's file in a closed box under
// the folder's label.
TEST_F(DataSourcePageTest, ATypeNoKindHasShowsItsFolderAsAFolderSourceDoes)
{
    survey->DataSource1.SourceType = 5;
    survey->DataSource1.UseCustomArchive = 0;
    survey->DataSource1.CustomArchive = "/data/history";
    page->LoadPage();
    EXPECT_TRUE(page->QuvoSource()->isChecked());
    EXPECT_EQ(page->SourceType(), 1);
    EXPECT_EQ(page->PathText(), "/data/history");
    EXPECT_TRUE(page->PathBox()->isEnabled());
    EXPECT_TRUE(page->BrowseButton()->isEnabled());
}

// The sample's last file cut short, as a copy taken while the recorder still wrote it: its data
// ends with the last reading that can be read, 09:58, not a minute later where the next one would
// have come. The period Connect fills in then asks for nothing that was not read, and the check of
// that period finds nothing to say; before, the period ran to 09:59 and the check of it said both
// that the data runs to 09:59 and that the recording stops at 09:58.
TEST_F(DataSourcePageTest, ARecordingCutShortEndsWithItsLastReading)
{
    const std::filesystem::path folder = NameSampleSurvey("cut_sample");
    const std::filesystem::path last = folder / "T_0000010001000002.quvo";
    std::string bytes;
    {
        std::ifstream in(last, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 1000u);
    std::ofstream(last, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    page->LoadPage();
    page->OnConnect();
    EXPECT_EQ(prompt->MessageKeys(), QStringList{"MSG_QUVO_CONNECTED"});
    EXPECT_EQ(page->StartTime()->time(), QTime(6, 0, 0));
    EXPECT_EQ(page->EndDate()->date(), QDate(2024, 5, 14));
    EXPECT_EQ(page->EndTime()->time(), QTime(9, 58, 0));
    EXPECT_TRUE(page->DataToBox()->text().contains("09:58")) << page->DataToBox()->text().toStdString();

    const QString log = RunCheck();
    EXPECT_TRUE(log.contains("No problems found.")) << log.toStdString();
    EXPECT_FALSE(log.contains("09:59")) << log.toStdString();
    std::filesystem::remove_all(folder);
}

// A break in the sample's history files, as the check runs it on a copy with a file lost, damaged
// or cut: the log tells the break once, with the file or files and the times, so the engineer
// knows which file to copy again, and the channels it hits (all ten). It used to repeat the same
// paragraph on each channel's line. The sample's files hold 06:00-07:39, 07:40-09:19
// and 09:20-10:59 of 2024-05-14, one reading a minute; each file begins, as the recorder writes
// it, at the last reading of the file before, and its readings go on a minute later. The period
// is the whole recording, as a retained survey keeps it whatever the folder holds now.
TEST_F(DataSourcePageTest, TheCheckListsABreakInTheFilesWithTheFilesAndTimes)
{
    const auto name = [](int file) { return "T_000001000100000" + std::to_string(file) + ".quvo"; };
    const auto rewrite = [&](const std::filesystem::path& file, const std::function<void(std::string&)>& change) {
        std::string bytes;
        {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        change(bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
    const auto removed = [&](int file) {
        return [&, file](const std::filesystem::path& f) { std::filesystem::remove(f / name(file)); };
    };
    const auto headerDamaged = [&](int file) {
        return [&, file](const std::filesystem::path& f) {
            rewrite(f / name(file), [](std::string& bytes) { bytes.replace(0, 24, 24, '\x5a'); });
        };
    };
    const auto cut = [&](int file) {
        return [&, file](const std::filesystem::path& f) {
            rewrite(f / name(file), [](std::string& bytes) { bytes.resize(bytes.size() / 2); });
        };
    };
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        std::string said;  // the break's sentence, the folder as "<folder>/"
    } cases[] = {
        // The recording now begins with the second file's first reading.
        {"first_file_removed", removed(0),
         "The recording begins only at 2024-05-14 07:40:00, in the history file <folder>/" + name(1) +
             ", though its readings are needed from 2024-05-14 06:00:00: the recorder wrote history files before "
             "it, and they are missing from the folder (lost in a copy). Copy the recorder's files again."},
        // From the first file's last reading to the third file's first, not its opening state.
        {"middle_file_removed", removed(1),
         "No history file holds the readings between 2024-05-14 07:39:00 and 2024-05-14 09:20:00: the file "
         "<folder>/" + name(0) + " ends at 2024-05-14 07:39:00 and the next one, <folder>/" + name(2) +
             ", begins at 2024-05-14 09:20:00. A file between them is missing from the folder (lost in a copy), or "
             "the recorder was not recording."},
        {"last_file_removed", removed(2),
         "The recording ends at 2024-05-14 09:19:00, with the history file <folder>/" + name(1) +
             ", though its readings are needed until 2024-05-14 10:59:00: the history files after it are missing "
             "from the folder (lost in a copy), or the recorder stopped."},
        // Nothing comes before it: the stretch begins with the period.
        {"first_file_header_damaged", headerDamaged(0),
         "The history file <folder>/" + name(0) +
             " is damaged, so the readings between 2024-05-14 06:00:00 and 2024-05-14 07:40:00 cannot be read."},
        {"middle_file_header_damaged", headerDamaged(1),
         "The history file <folder>/" + name(1) +
             " is damaged, so the readings between 2024-05-14 07:39:00 and 2024-05-14 09:20:00 cannot be read."},
        // Its first half holds the readings up to 08:17.
        {"middle_file_cut", cut(1),
         "The recording is interrupted at 2024-05-14 08:17:00: the history file <folder>/" + name(1) +
             " ends there without being closed by the recorder (a power cut, or a file cut short), and the next "
             "file begins at 2024-05-14 09:20:00."},
        {"last_file_cut", cut(2),
         "The recording stops at 2024-05-14 09:58:00: the history file <folder>/" + name(2) +
             " ends there without being closed by the recorder (it is still being written, or it was cut short)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = NameSampleSurvey(c.name);
        c.spoil(folder);
        page->LoadPage();
        page->OnConnect();
        // The whole recording, whatever the connection made of the period.
        page->StartDate()->setDate(QDate(2024, 5, 14));
        page->StartTime()->setTime(QTime(6, 0, 0));
        page->EndDate()->setDate(QDate(2024, 5, 14));
        page->EndTime()->setTime(QTime(10, 59, 0));
        const QString log = RunCheck();
        QString said = QString::fromStdString(c.said);
        said.replace("<folder>/", QString::fromStdString(folder.string() + "/"));
        // One line: the break, and the channels it hits.
        EXPECT_TRUE(log.contains("\nProblems found: 1\n" + said + " All 10 channels are without these readings.\n"))
            << said.toStdString() << "\n" << log.toStdString();
        EXPECT_EQ(log.count(said), 1) << log.toStdString();
        EXPECT_FALSE(log.contains("Furnace 1(1):Survey(1).TC")) << log.toStdString();
        WizardTest::Grab(page->ConsistencyDialog(), std::string("data_consistency_") + c.name);
        std::filesystem::remove_all(folder);
    }
    WizardTest::ExpectShipped({"IDS_CONSISTENCY_LATE", "IDS_CONSISTENCY_LATE_EARLIER_MISSING", "IDS_CONSISTENCY_MISSING", "IDS_CONSISTENCY_ENDS_EARLY",
                               "IDS_CONSISTENCY_PASSED_DAMAGED", "IDS_CONSISTENCY_RESUMED",
                               "IDS_CONSISTENCY_INTERRUPTED", "IDS_CONSISTENCY_BREAK_ALL_CHANNELS",
                               "IDS_CONSISTENCY_BREAK_CHANNELS"});
}

namespace {

// The data check on copies of the shipped sample with its survey (setpoints 400, 600 and 800,
// crossing threshold 50, eight survey thermocouples), as the engineer runs it: its advice never
// leads to a report from the wrong readings. Without the first file the recording begins at 07:40
// on the ramp to 600, the thermocouples near 400: the check used to say "Set the report period
// within it", and a report started at 07:40 then judged setpoint 400 from the ramp to 600. Now it
// says no period within the data gives 400 a verdict; a report start past 400 on the whole
// recording is told to move before the furnace reached it. Both in the words Print refuses them
// with, from its own computation over the period.
TEST_F(DataSourcePageTest, TheChecksAdviceNamesTheSetpointsNoPeriodWithinTheDataCanJudge)
{
    // The recording beginning within the band of 400 after files missing: told as Print refuses
    // it, naming the file the recording begins in.
    const QString noVerdictOpens =
        "The recording of TC1 (channel TC 1(1)) begins at 2024-05-14 07:40:00 in the history file ";
    const QString noVerdictCloses =
        "T_0000010001000001.quvo, already within 350 to 450, the monitoring band of setpoint 400 (it reads 398.6): the "
        "files the recorder wrote before it, which hold the approach, are not in the folder. Copy the recorder's files "
        "again, or take setpoint 400 out on the setpoint page.\n";
    // The report start past 400 is told in Print's words, leading with when the first
    // thermocouple came within its monitoring band (it opened with the thermocouples at or past the
    // band at the start, which Print does not say).
    const QString startLater =
        "TC1 (channel TC 1(1)) came within 350 to 450, the monitoring band of setpoint 400, at 2024-05-14 06:35:00 "
        "(it read 351.8), before the report start 2024-05-14 07:40:00: the period does not hold the furnace's "
        "approach, so the setpoint cannot be judged. Choose a report start before 2024-05-14 06:35:00 on the data "
        "source page.\n";
    const struct {
        const char* name;
        bool firstFileRemoved;
        QTime start;
        QStringList said;  // each of them in the log
        QStringList notSaid;
        bool paused = false;  // the recorder paused on the ramp to 600, 07:44 to 07:49
        bool beginsAt0740 = false;  // the recorder began at 07:40, as the hold of 400 ends
        std::optional<vesk_sample::RecordingFaults> recorded = {};  // the sample recorded anew with these
        QTime end = QTime(10, 59);
    } cases[] = {
        {"intact", false, QTime(6, 0), {"No problems found."}, {"setpoint", "The data begins"}},
        {"intact_start_after_the_400_hold", false, QTime(7, 40),
         {"Channels checked: 10\nProblems found: 1\n" + startLater},
         {"No problems found.", "no report period"}},
        // A minute past the crossing: the sentence leads, before anything of the start's readings.
        {"intact_start_a_minute_after_the_crossing", false, QTime(6, 36),
         {"Channels checked: 10\nProblems found: 1\n" + QString(startLater).replace("07:40:00", "06:36:00")},
         {"No problems found.", "at or past the band"}},
        {"first_file_removed", true, QTime(6, 0),
         {"or connect the data source that holds the rest. A report start after the furnace reaches the first "
          "setpoint gives that setpoint no verdict: keep the report start before it.\nProblems found: 2\n" +
              noVerdictOpens,
          noVerdictCloses + "The recording begins only at 2024-05-14 07:40:00, in the history file "},
         {"before the report start", "at or past the band"}},
        // What the old advice led to: the same answer, not a report start to try.
        {"first_file_removed_start_0740", true, QTime(7, 40),
         {"Channels checked: 10\nProblems found: 1\n" + noVerdictOpens, noVerdictCloses},
         {"before the report start", "No problems found.", "at or past the band"}},
        // A pause inside a history file, which Print tells with the report, is listed with its
        // file and what it means for the report.
        {"recorder_paused_on_the_ramp", false, QTime(6, 0),
         {"Problems found: 1\nThe recorder recorded nothing from 2024-05-14 07:43:00 to 2024-05-14 07:50:00 "
          "(history file ",
          "T_0000010001000001.quvo), or marked every reading of that time bad. All 10 channels are without these "
          "readings.\nA stretch without readings before the furnace reaches a setpoint's band costs no figure"},
         {"No problems found.", "The data begins", "before the report start"}, true},
        // Neither the approach to 400 nor its hold was recorded: told as Print refuses it, with
        // the reading inside the stable period that shows the furnace moving on.
        {"recording_begins_at_0740", false, QTime(7, 40),
         {"Channels checked: 10\nProblems found: 1\n"
          "The recording begins at 2024-05-14 07:40:00 within 350 to 450, the monitoring band "
          "of setpoint 400, and TC",
          "inside the stable period: neither the approach nor the hold of setpoint 400 was recorded."},
         {"The data begins", "before the report start"}, false, true},
        // The recorder paused over a stable period's end (readings lost 08:50 to 08:55, and 10:33 to
        // 10:41): the check's break and Print's refusal name one stretch, from the last reading to
        // where the readings go on, past the end.
        {"recorder_paused_over_the_600_stable_end", false, QTime(6, 0),
         {"Channels checked: 10\nProblems found: 2\n"
          "No survey thermocouple has readings from 2024-05-14 08:49:00 to 2024-05-14 08:56:00: "
          "the recorder recorded nothing then, or the readings were marked bad. Setpoint 600 is held then, and its "
          "stable period cannot be judged without them; no copy of the recorder's files holds them. A stable period "
          "of 30 minutes fits before them: choose a Real Time start for setpoint 600 from 2024-05-14 08:03:00 to "
          "2024-05-14 08:19:00 on the stability criteria page, or record the survey again.\n",
          "or record the survey again.\n"
          "The recorder recorded nothing from 2024-05-14 08:49:00 to 2024-05-14 08:56:00 (history "
          "file "},
         {"No problems found.", "08:53:00"}, false, false,
         vesk_sample::RecordingFaults{.stopped = [](int k) { return k >= 170 && k < 176; }}},
        {"recorder_paused_over_the_800_stable_end", false, QTime(6, 0),
         {"Channels checked: 10\nProblems found: 2\n"
          "No survey thermocouple has readings from 2024-05-14 10:32:00 to 2024-05-14 10:42:00: "
          "the recorder recorded nothing then, or the readings were marked bad. Setpoint 800 is held then,",
          "or record the survey again.\n"
          "The recorder recorded nothing from 2024-05-14 10:32:00 to 2024-05-14 10:42:00 (history "
          "file "},
         {"No problems found.", "10:33:00"}, false, false,
         vesk_sample::RecordingFaults{.stopped = [](int k) { return k >= 273 && k < 282; }}},
        // The stable period's last reading (10:33) no number on TC1, or marked bad on every survey
        // thermocouple, the others recorded: Print refuses it, and the check tells it in its words.
        {"tc1_no_number_at_the_800_stable_end", false, QTime(6, 0),
         {"Channels checked: 10\nProblems found: 11\n"
          "TC1 (channel TC 1(1)) has no readings from 2024-05-14 10:32:00 to 2024-05-14 "
          "10:34:00: none were recorded then, or they were marked bad. Setpoint 800 is held then, and its stable "
          "period cannot be judged without them; no copy of the recorder's files holds them. A stable period of 30 "
          "minutes fits before them: choose a Real Time start for setpoint 800 from 2024-05-14 09:43:00 to "
          "2024-05-14 10:02:00 on the stability criteria page, or record the survey again.\n"},
         {"No problems found."}, false, false,
         vesk_sample::RecordingFaults{
             .value = [](int k, int p, double r) { return p == 0 && k == 273 ? std::nan("") : r; }}},
        // TC1's reading at the 400 table's last sample (07:25), past the stable end, marked bad.
        {"tc1_marked_bad_at_the_400_tables_last_sample", false, QTime(6, 0),
         {"Channels checked: 10\nProblems found: 11\n"
          "TC1 (channel TC 1(1)) has no readings from 2024-05-14 07:24:00 to 2024-05-14 "
          "07:26:00: none were recorded then, or they were marked bad. Setpoint 400 is held then, and its stable "
          "period cannot be judged without them; no copy of the recorder's files holds them. A stable period of 30 "
          "minutes fits before them: choose a Real Time start for setpoint 400 from 2024-05-14 06:35:00 to "
          "2024-05-14 06:54:00 on the stability criteria page, or record the survey again.\n"},
         {"No problems found."}, false, false,
         vesk_sample::RecordingFaults{
             .status = [](int k, int p) -> std::uint8_t { return p == 0 && k == 85 ? 1 : 0; }}},
        // Every channel marked bad in the hold of 600 (08:30 to 08:44): the files hold readings
        // there, so the check may not say only that the recorder recorded nothing.
        {"every_channel_marked_bad_in_the_600_hold", false, QTime(6, 0),
         {"Problems found: 2\nNo survey thermocouple has readings from 2024-05-14 08:29:00 to 2024-05-14 08:45:00: ",
          "\nThe recorder recorded nothing from 2024-05-14 08:29:00 to 2024-05-14 08:45:00 (history "
          "file ",
          "T_0000010001000001.quvo), or marked every reading of that time bad. All 10 channels are without these "
          "readings.\n"},
         {"No problems found."}, false, false,
         vesk_sample::RecordingFaults{
             .status = [](int k, int) -> std::uint8_t { return k >= 150 && k < 165 ? 2 : 0; }}},
        {"survey_marked_bad_at_the_800_stable_end", false, QTime(6, 0),
         {"Channels checked: 10\nProblems found: 4\n"
          "No survey thermocouple has readings from 2024-05-14 10:32:00 to 2024-05-14 10:34:00: "
          "the recorder recorded nothing then, or the readings were marked bad. Setpoint 800 is held then,"},
         {"No problems found."}, false, false,
         vesk_sample::RecordingFaults{.status = [](int k, int p) -> std::uint8_t {
             return p < vesk_sample::kSurveyTcs && k == 273 ? 1 : 0;
         }}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = std::filesystem::path(WizardTest::RootFolder()) / c.name;
        std::filesystem::remove_all(folder);
        std::filesystem::copy(VESK_SAMPLE_SURVEY, folder, std::filesystem::copy_options::recursive);
        if (c.firstFileRemoved) std::filesystem::remove(folder / "T_0000010001000000.quvo");
        if (c.paused) {
            for (const char* file : {"T_0000010001000000.quvo", "T_0000010001000001.quvo", "T_0000010001000002.quvo"})
                std::filesystem::remove(folder / file);
            ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), {.stopped = [](int k) { return k >= 104 && k < 110; }}));
        }
        if (c.recorded) {
            for (const char* file : {"T_0000010001000000.quvo", "T_0000010001000001.quvo", "T_0000010001000002.quvo"})
                std::filesystem::remove(folder / file);
            ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), *c.recorded));
        }
        if (c.beginsAt0740) {
            const char* const files[] = {"T_0000010001000000.quvo", "T_0000010001000001.quvo", "T_0000010001000002.quvo"};
            for (const char* file : files) std::filesystem::remove(folder / file);
            ASSERT_TRUE(vesk_sample::WriteSurveyFolder(folder.string(), {.stopped = [](int k) { return k < 100; }}));
            // The recorder's files numbered from its first on.
            int to = 0;
            for (const char* file : files)
                if (std::filesystem::exists(folder / file)) {
                    if (file != files[to]) std::filesystem::rename(folder / file, folder / files[to]);
                    ++to;
                }
        }
        static_cast<ReportTessel::VeskReportDef&>(*survey) = vesk_sample::Definition(folder.string(), folder.string());
        page->LoadPage();
        page->OnConnect();
        page->StartDate()->setDate(QDate(2024, 5, 14));
        page->StartTime()->setTime(c.start);
        page->EndDate()->setDate(QDate(2024, 5, 14));
        page->EndTime()->setTime(c.end);
        const QString log = RunCheck();
        for (const QString& said : c.said) EXPECT_TRUE(log.contains(said)) << said.toStdString() << "\n" << log.toStdString();
        for (const QString& said : c.notSaid) EXPECT_FALSE(log.contains(said)) << said.toStdString() << "\n" << log.toStdString();
        WizardTest::Grab(page->ConsistencyDialog(), std::string("data_consistency_advice_") + c.name);
        std::filesystem::remove_all(folder);
    }
    WizardTest::ExpectShipped({"IDS_JUDGING_SETPOINTS", "IDS_CONSISTENCY_PAUSED", "IDS_CONSISTENCY_SILENT",
                               "IDS_CONSISTENCY_PAUSE_MEANS"});
}

// The creator seeks a setpoint's crossing on the readings with the survey's thermocouple
// corrections added; so does the check's advice. A report start a minute after the thermocouple
// furthest along read just short of the band of 400 (350) is a start before the furnace reached
// 400 on its own readings, but not with its correction of this setpoint, which brings that
// reading into the band: the check tells the engineer to start before it. Corrections of
// another setpoint, or turned off, leave it unsaid.
TEST_F(DataSourcePageTest, TheChecksAdviceJudgesTheSetpointsOnCorrectedReadings)
{
    // The first minute of the ramp to 400 whose furthest survey thermocouple reads 330 to 350, and
    // the correction that brings it half a degree into the band.
    int minute = -1;
    int tc = 0;
    for (int k = 0; k < 40 && minute < 0; ++k) {
        int best = 0;
        for (int p = 1; p < vesk_sample::kSurveyTcs; ++p)
            if (vesk_sample::Reading(k, p) > vesk_sample::Reading(k, best)) best = p;
        if (vesk_sample::Reading(k, best) >= 330.0 && vesk_sample::Reading(k, best) < 350.0) {
            minute = k;
            tc = best;
        }
    }
    ASSERT_GE(minute, 1) << "the sample's ramp to 400 has no reading just short of its band";
    const double correction = 350.5 - vesk_sample::Reading(minute, tc);
    // The report starts a minute later: the corrected reading before it is within the band, so the
    // furnace got there before the start, as the creator judges it.
    const SYSTEMTIME start = vesk_sample::At(minute + 1);
    const QString advice = "before the report start " + QString::fromStdString(vesk_sample::Stamp(minute + 1)) +
                           ": the period does not hold the furnace's approach, so the setpoint cannot be judged.";
    const QString within = "TC" + QString::number(tc + 1) + " (channel TC " + QString::number(tc + 1) + "(" +
                           QString::number(tc + 1) + ")) came within 350 to 450, the monitoring band of setpoint 400, at " +
                           QString::fromStdString(vesk_sample::Stamp(minute));
    const struct {
        const char* name;
        int useTc;      // the survey's switch for thermocouple corrections
        int setpoint;   // the setpoint the correction is for
        bool told;
    } cases[] = {
        {"corrected_at_400", 1, 0, true},
        {"corrected_at_600_only", 1, 1, false},
        {"corrections_off", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = std::filesystem::path(WizardTest::RootFolder()) / c.name;
        std::filesystem::remove_all(folder);
        std::filesystem::copy(VESK_SAMPLE_SURVEY, folder, std::filesystem::copy_options::recursive);
        auto& definition = static_cast<ReportTessel::VeskReportDef&>(*survey);
        definition = vesk_sample::Definition(folder.string(), folder.string());
        definition.UseTcCorrection = c.useTc;
        definition.TcCorrectionList = {{c.setpoint, definition.TcList[static_cast<std::size_t>(tc)].SequenceNumber, correction}};
        page->LoadPage();
        page->OnConnect();
        page->StartDate()->setDate(QDate(start.wYear, start.wMonth, start.wDay));
        page->StartTime()->setTime(QTime(start.wHour, start.wMinute));
        page->EndDate()->setDate(QDate(2024, 5, 14));
        page->EndTime()->setTime(QTime(10, 59, 0));
        const QString log = RunCheck();
        EXPECT_EQ(log.contains(advice), c.told) << advice.toStdString() << "\n" << log.toStdString();
        EXPECT_EQ(log.contains(within), c.told) << within.toStdString() << "\n" << log.toStdString();
        EXPECT_EQ(log.contains("No problems found."), !c.told) << log.toStdString();
        std::filesystem::remove_all(folder);
    }
}

// A history file on a share that stops answering, as the check runs it on a copy of the sample: the
// log names the file, the readings it holds and the cause, with what to do, not as a file to make
// readable (it was told as one whose permissions to check). Once the share answers, the next check
// reads the file again and finds nothing.
TEST_F(DataSourcePageTest, TheCheckTellsAFileThatDidNotAnswerWithTheCause)
{
    const std::filesystem::path folder = NameSampleSurvey("check_no_answer");
    page->LoadPage();
    page->OnConnect();
    ASSERT_EQ(prompt->MessageKeys(), QStringList{"MSG_QUVO_CONNECTED"});
    page->StartDate()->setDate(QDate(2024, 5, 14));
    page->StartTime()->setTime(QTime(6, 0, 0));
    page->EndDate()->setDate(QDate(2024, 5, 14));
    page->EndTime()->setTime(QTime(10, 59, 0));
    const std::filesystem::path middle = folder / "T_0000010001000001.quvo";
    {
        // The share stops answering at the check's first read of the file: the three statuses of it
        // the listings take first still answer, as the system's cache of the folder lets them (a
        // status held is the folder not answering, told as such).
        platform::testing::StuckShare share(middle.string(), 3);
        const QString log = RunCheck();
        const QString said =
            "The history file " + QString::fromStdString(middle.string()) +
            " did not answer within a minute (the share or disk that holds it, or the connection to it, stopped "
            "answering), so the readings between 2024-05-14 07:39:00 and 2024-05-14 09:20:00 cannot be read. Check "
            "the share and the connection, then check again.";
        EXPECT_TRUE(log.contains("\nProblems found: 1\n" + said + " All 10 channels are without these readings.\n"))
            << log.toStdString();
        EXPECT_FALSE(log.contains("permission")) << log.toStdString();
        EXPECT_EQ(share.Held(), 1);  // waited on once, not once for every channel
        WizardTest::Grab(page->ConsistencyDialog(), "data_consistency_no_answer");
    }
    const QString again = RunCheck();
    EXPECT_TRUE(again.contains("No problems found.")) << again.toStdString();
    WizardTest::ExpectShipped({"IDS_CONSISTENCY_PASSED_NO_ANSWER", "IDS_CONSISTENCY_NO_ANSWER"});
    std::filesystem::remove_all(folder);
}

}  // namespace
