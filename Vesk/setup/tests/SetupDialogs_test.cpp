// The welcome page's dialogs offscreen (equipment classes, survey engineers) and the due-date rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>

#include "CFListCtrl.h"
#include "GridTyping.h"
#include "Localization/Localization.h"
#include "ShellFixture.h"
#include "SetupTestSupport.h"
#include "VeskCore/SurveyData.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskSetup/ProfileEditor.h"
#include "VeskSetup/SetupDialogs.h"
#include "platform/scoped_env.h"
#include "platform/test_time.h"

using namespace ShellTest;
using SetupTest::Script;
using SetupTest::Snapshot;

namespace {

constexpr double kNoLimit = TemperatureRange::NO_LIMIT;

// 10:00 local time on a day.
std::time_t LocalTime(int year, int month, int day)
{
    return platform::TestLocalTime(year, month, day, 10);
}

std::vector<std::string> Column(const CFListCtrl* grid, int column)
{
    std::vector<std::string> texts;
    for (FLHandle row = grid->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = grid->GetNextRow(row, fl::kNextSibling))
        texts.push_back(grid->GetItemText(row, column));
    return texts;
}

}  // namespace

TEST(NextSurveyDue, FrequencyKeys)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    struct Case {
        int key;
        int year, month, day;
    } cases[] = {
        {1, 2026, 2, 7},  {2, 2026, 2, 14}, {3, 2026, 2, 28}, {4, 2026, 3, 31},
        {5, 2026, 4, 30}, {6, 2026, 7, 31}, {7, 2027, 1, 31}, {8, 2028, 1, 31},
    };
    for (const Case& c : cases) {
        SYSTEMTIME due;
        ASSERT_TRUE(ComputeNextSurveyDue(LocalTime(2026, 1, 31), c.key, due)) << c.key;
        EXPECT_EQ(due.wYear, c.year) << c.key;
        EXPECT_EQ(due.wMonth, c.month) << c.key;
        EXPECT_EQ(due.wDay, c.day) << c.key;
        EXPECT_EQ(due.wHour, 10) << c.key;
        EXPECT_EQ(due.wMilliseconds, 0) << c.key;
    }
    // A day that is not the month's last is clamped: 30 January + 1 month is 28 February.
    SYSTEMTIME due;
    ASSERT_TRUE(ComputeNextSurveyDue(LocalTime(2026, 1, 30), 3, due));
    EXPECT_EQ(due.wDay, 28);
    // Keys outside 1 to 8 give no date and leave the old one.
    SYSTEMTIME kept;
    kept.wYear = 2030;
    for (int key : {0, 9, -1}) {
        EXPECT_FALSE(ComputeNextSurveyDue(LocalTime(2026, 1, 31), key, kept));
        EXPECT_EQ(kept.wYear, 2030);
    }
    setenv("TZ", "UTC", 1);
    tzset();
}

// A week or two weeks on are calendar days, the clock time kept: a clock change in between moves
// neither the day (late in the evening) nor the hour.
TEST(NextSurveyDue, DaysOverAClockChangeKeepTheClockTime)
{
    const platform::ScopedEnv zone("TZ", "Europe/Berlin");
    struct Case {
        int key;
        int month, day, hour;  // the start, in 2026
        int dueMonth, dueDay;
    } cases[] = {
        {1, 3, 25, 23, 4, 1},   // summer time begins on 29 March
        {2, 3, 20, 10, 4, 3},
        {1, 10, 21, 0, 10, 28}, // winter time begins on 25 October
        {2, 10, 20, 23, 11, 3},
    };
    for (const Case& c : cases) {
        SYSTEMTIME due;
        ASSERT_TRUE(ComputeNextSurveyDue(platform::TestLocalTime(2026, c.month, c.day, c.hour, 30), c.key, due));
        EXPECT_EQ(due.wMonth, c.dueMonth) << c.key << " from " << c.month << "/" << c.day;
        EXPECT_EQ(due.wDay, c.dueDay) << c.key << " from " << c.month << "/" << c.day;
        EXPECT_EQ(due.wHour, c.hour) << c.key << " from " << c.month << "/" << c.day;
        EXPECT_EQ(due.wMinute, 30) << c.key << " from " << c.month << "/" << c.day;
    }
}

TEST(EquipmentClassesDialog, ClassesRangesAndOverlaps)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());  // the shipped lexicon gives the captions
    Localization::GetInst()->SetFloatPrecision(1);
    Script script;
    std::vector<TemperatureRange> start = {
        {300.0, 500.0, "B", 5.0, -5.0},
        {100.0, 200.0, "A", 3.0, kNoLimit},
    };
    CMDlgConfClasses dialog(start);
    EXPECT_EQ(Column(dialog.ClassTable(), 0), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Column(dialog.ClassTable(), 1), (std::vector<std::string>{"", "-5"}));
    EXPECT_EQ(Column(dialog.RangeTable(), 0), (std::vector<std::string>{"100.0", "300.0"}));

    auto* from = dialog.findChild<QLineEdit*>("IDC_EDIT_FROM_TEMP");
    auto* to = dialog.findChild<QLineEdit*>("IDC_EDIT_TO_TEMP");
    auto* useClass = dialog.findChild<QComboBox*>("IDC_COMBO_USE_CLASS");
    useClass->setCurrentIndex(1);  // "B"
    struct Case {
        const char* from;
        const char* to;
        const char* message;  // null: added
    } cases[] = {
        {"150", "250", "RANGE_OVERLAP"}, {"50", "300", "RANGE_OVERLAP"}, {"100", "300", "RANGE_OVERLAP"},
        {"600", "600", "WRONG_RANGE"},   {"200", "300", nullptr},        {"900", "700", nullptr},
        {"", "50", nullptr},
    };
    for (const Case& c : cases) {
        const auto before = script.prompt->MessageKeys().size();
        from->setText(c.from);
        to->setText(c.to);
        dialog.OnAddRange();
        const QStringList keys = script.prompt->MessageKeys();
        if (c.message != nullptr) {
            ASSERT_EQ(keys.size(), before + 1) << c.from << "-" << c.to;
            EXPECT_EQ(keys.back(), c.message);
        } else {
            EXPECT_EQ(keys.size(), before) << c.from << "-" << c.to;
        }
    }
    EXPECT_EQ(Column(dialog.RangeTable(), 0), (std::vector<std::string>{"100.0", "300.0", "200.0", "700.0", ""}));
    EXPECT_EQ(Column(dialog.RangeTable(), 1), (std::vector<std::string>{"200.0", "500.0", "300.0", "900.0", "50.0"}));

    // A class name twice is refused; a new class with an empty low tolerance.
    dialog.findChild<QLineEdit*>("IDC_EDIT_CLASS")->setText("A");
    dialog.OnAddClass();
    EXPECT_EQ(script.prompt->MessageKeys().back(), "CLASS_ALREADY_EXIST");
    dialog.findChild<QLineEdit*>("IDC_EDIT_CLASS")->setText("C");
    dialog.findChild<QLineEdit*>("IDC_EDIT_TOLERANCE_LOW")->setText("");
    dialog.findChild<QLineEdit*>("IDC_EDIT_TOLERANCE_HIGH")->setText("2.5");
    dialog.OnAddClass();
    EXPECT_EQ(Column(dialog.ClassTable(), 0), (std::vector<std::string>{"A", "B", "C"}));
    Snapshot(dialog, "dialog_equipment_classes");

    // Removing class A removes its range; class C has no range and is lost on OK.
    dialog.ClassTable()->SetFocusCell(dialog.ClassTable()->GetChildRow(fl::kRoot, 0), 0, 1);
    dialog.OnRemoveClass();
    EXPECT_EQ(useClass->findText("A"), -1);
    EXPECT_EQ(Column(dialog.RangeTable(), 0), (std::vector<std::string>{"300.0", "200.0", "700.0", ""}));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.entries.size(), 4u);
    EXPECT_EQ(dialog.entries[0].From, 300.0);
    EXPECT_EQ(dialog.entries[3].From, kNoLimit);
    EXPECT_EQ(dialog.entries[3].To, 50.0);
    EXPECT_EQ(dialog.entries[3].ToleranceLow, -5.0);
    for (const TemperatureRange& entry : dialog.entries) EXPECT_EQ(entry.Class, "B");

    CMDlgConfClasses empty({});
    empty.OnOK();
    EXPECT_TRUE(empty.entries.empty());
}

// The range table shows limits with the survey's decimals; OK on an untouched table gives the
// ranges back as they came, not rounded to what the cells show.
TEST(EquipmentClassesDialog, OkKeepsRangeLimitsShownWithFewerDecimals)
{
    App();
    Script script;
    const std::vector<TemperatureRange> start = {
        {-40.5, 399.5, "A", 2.5, -2.5},
        {399.5, 1562.25, "A", 2.5, -2.5},
        {kNoLimit, -40.5, "B", 1.0, kNoLimit},
    };
    for (const int decimals : {0, 1}) {
        Localization::GetInst()->SetFloatPrecision(decimals);
        CMDlgConfClasses dialog(start);
        if (decimals == 0) {
            EXPECT_EQ(Column(dialog.RangeTable(), 1), (std::vector<std::string>{"400", "1562", "-40"}));
        }
        dialog.OnOK();
        ASSERT_EQ(dialog.entries.size(), start.size()) << decimals;
        for (std::size_t i = 0; i < start.size(); ++i) {
            EXPECT_EQ(dialog.entries[i].From, start[i].From) << decimals << " row " << i;
            EXPECT_EQ(dialog.entries[i].To, start[i].To) << decimals << " row " << i;
        }
    }
    // A range whose limits the engineer retypes is stored as typed.
    Localization::GetInst()->SetFloatPrecision(0);
    CMDlgConfClasses dialog(start);
    dialog.RangeTable()->SetItemText(dialog.RangeTable()->GetChildRow(fl::kRoot, 0), 1, "390");
    dialog.OnOK();
    ASSERT_EQ(dialog.entries.size(), start.size());
    EXPECT_EQ(dialog.entries[0].To, 390.0);
    EXPECT_EQ(dialog.entries[0].From, -40.5);
    Localization::GetInst()->SetFloatPrecision(1);
}

// A class's lower tolerance is negative and a band may be below one degree: typed into the focused
// cell, the sign or point typed first is part of the number.
TEST(EquipmentClassesDialog, ATypedToleranceKeepsASignOrPointTypedFirst)
{
    App();
    Localization::GetInst()->SetFloatPrecision(1);
    Script script;
    CMDlgConfClasses dialog({{100.0, 200.0, "A", 3.0, -3.0}});
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    CFListCtrl* classes = dialog.ClassTable();
    const FLHandle row = classes->GetChildRow(fl::kRoot, 0);
    for (const auto& [column, keys] : {std::pair{1, QString("-7.5")}, std::pair{2, QString(".5")}})
        GridTest::TypeIntoCell(classes, row, column, keys);
    dialog.OnOK();
    ASSERT_EQ(dialog.entries.size(), 1u);
    EXPECT_EQ(dialog.entries[0].ToleranceLow, -7.5);
    EXPECT_EQ(dialog.entries[0].ToleranceHigh, 0.5);
}

// A class band whose low end is not below its high end holds no reading: the setpoints it was
// proposed for were refused only at Print, in words that sent the engineer to the channels and the
// period, or failed on readings where the class means them to be. The dialog refuses such a band
// where it is typed, in the Add fields or in a cell, and names a stored one (an older profile's)
// at OK, each with a warning in the lexicon's words that says what to type. A class without a name
// is called unnamed, not "Equipment class : ". A band without lower limit, or wholly below the setpoint,
// is kept.
TEST(EquipmentClassesDialog, ABandWithItsLowEndNotBelowItsHighEndIsRefusedWhereTyped)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());  // the shipped lexicon gives the warning
    Localization::GetInst()->SetFloatPrecision(1);
    Script script;
    const auto expectWarning = [&](std::size_t before, const char* className, const std::string& what) {
        ASSERT_EQ(script.prompt->Asked().size(), before + 1) << what;
        const auto& asked = script.prompt->Asked().back();
        const bool named = *className != '\0';
        EXPECT_EQ(asked.key, named ? "MSG_CLASS_BAND_INVERTED" : "MSG_CLASS_BAND_INVERTED_UNNAMED") << what;
        EXPECT_EQ(asked.icon, QMessageBox::Warning) << what;
        EXPECT_FALSE(LooksLikeKey(asked.text)) << asked.text.toStdString();
        const QString start = named ? QString("Equipment class ") + className : QString("Unnamed equipment class");
        EXPECT_TRUE(asked.text.startsWith(start + ": Tolerance low")) << asked.text.toStdString();
    };

    // Added through the class fields.
    CMDlgConfClasses dialog({{100.0, 200.0, "A", 3.0, -3.0}});
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* low = dialog.findChild<QLineEdit*>("IDC_EDIT_TOLERANCE_LOW");
    auto* high = dialog.findChild<QLineEdit*>("IDC_EDIT_TOLERANCE_HIGH");
    const struct {
        const char* name;
        const char* low;
        const char* high;
        bool refused;
    } added[] = {
        {"upside down", "5", "-5", true},      {"no width", "2.5", "2.5", true},
        {"both 0", "0", "0", true},            {"", "5", "-5", true},
        {"no lower limit", "", "-10", false},
        {"below the setpoint", "-8", "-2", false}, {"around it", "-0.5", "0.25", false},
    };
    for (const auto& c : added) {
        const std::size_t before = script.prompt->Asked().size();
        const int rows = dialog.ClassTable()->GetItemCount();
        dialog.findChild<QLineEdit*>("IDC_EDIT_CLASS")->setText(c.name);
        low->setText(c.low);
        high->setText(c.high);
        dialog.OnAddClass();
        if (c.refused) {
            expectWarning(before, c.name, c.name);
            EXPECT_EQ(dialog.ClassTable()->GetItemCount(), rows) << c.name;
        } else {
            EXPECT_EQ(script.prompt->Asked().size(), before) << c.name;
            EXPECT_EQ(dialog.ClassTable()->GetItemCount(), rows + 1) << c.name;
        }
    }
    EXPECT_EQ(Column(dialog.ClassTable(), 0),
              (std::vector<std::string>{"A", "no lower limit", "below the setpoint", "around it"}));

    // Typed into the cells of class A (-3 to 3), each edit against the other end as it then stands.
    CFListCtrl* classes = dialog.ClassTable();
    const FLHandle a = classes->GetChildRow(fl::kRoot, 0);
    const struct {
        int column;
        const char* typed;
        bool refused;
    } typed[] = {
        {1, "4", true}, {1, "3", true}, {2, "-3", true}, {2, "-7", true},
        {1, "-10", false}, {2, "-7", false}, {1, "-7", true},
    };
    for (const auto& c : typed) {
        const std::string what = std::to_string(c.column) + " " + c.typed;
        const std::size_t before = script.prompt->Asked().size();
        const std::string shown = classes->GetItemText(a, c.column);
        GridTest::TypeIntoCell(classes, a, c.column, c.typed);
        if (c.refused) {
            expectWarning(before, "A", what);
            EXPECT_EQ(classes->GetItemText(a, c.column), shown) << what;
        } else {
            EXPECT_EQ(script.prompt->Asked().size(), before) << what;
            EXPECT_EQ(classes->GetItemText(a, c.column), c.typed) << what;
        }
    }
    dialog.OnOK();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.entries.size(), 1u);
    EXPECT_EQ(dialog.entries[0].ToleranceLow, -10.0);
    EXPECT_EQ(dialog.entries[0].ToleranceHigh, -7.0);

    // A band stored upside down, and one of no width, before the dialog refused them: OK names the
    // first, with its row in focus, and hands nothing back until it is put right.
    CMDlgConfClasses stored({{100.0, 200.0, "Old", -5.0, 5.0}, {300.0, 400.0, "Flat", 2.0, 2.0}});
    stored.show();
    stored.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stored));
    for (const auto& [className, putRight] : {std::pair{"Flat", "-5"}, std::pair{"Old", "-10"}}) {
        const std::size_t before = script.prompt->Asked().size();
        stored.OnOK();
        expectWarning(before, className, className);
        EXPECT_TRUE(stored.isVisible()) << className;
        EXPECT_NE(stored.result(), QDialog::Accepted) << className;
        const FLHandle row = stored.ClassTable()->GetFocusRow();
        ASSERT_NE(row, fl::kNoRow) << className;
        EXPECT_EQ(stored.ClassTable()->GetItemText(row, 0), className);
        GridTest::TypeIntoCell(stored.ClassTable(), row, 1, putRight);
    }
    Snapshot(stored, "dialog_equipment_classes_band_refused");
    const auto warning = script.prompt->Asked().back();
    const std::size_t before = script.prompt->Asked().size();
    stored.OnOK();
    EXPECT_EQ(script.prompt->Asked().size(), before) << script.prompt->Asked().back().text.toStdString();
    ASSERT_EQ(stored.result(), QDialog::Accepted);
    ASSERT_EQ(stored.entries.size(), 2u);
    EXPECT_EQ(stored.entries[0].Class, "Flat");
    EXPECT_EQ(stored.entries[0].ToleranceLow, -5.0);
    EXPECT_EQ(stored.entries[1].Class, "Old");
    EXPECT_EQ(stored.entries[1].ToleranceLow, -10.0);
    QMessageBox box(warning.icon, "Vesk", warning.text, QMessageBox::Ok);
    Snapshot(box, "dialog_equipment_classes_band_refused_warning");
}

// A tolerance or a range limit copied from a document with a decimal comma was read up to the
// comma: "1,5" became 1 without a word. Such a text is refused where it is typed, with a warning in
// the lexicon's words that names the box or the cell's column and says what to type: a box keeps
// it to be put right and nothing is added; a cell shows its number again. An empty low tolerance
// or From is still no limit.
TEST(EquipmentClassesDialog, ANumberThatGoesOnAfterACommaIsRefusedWhereTyped)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());  // the shipped lexicon gives the warning
    Localization::GetInst()->SetFloatPrecision(1);
    Script script;
    CMDlgConfClasses dialog({{100.0, 200.0, "A", 3.0, -3.0}});
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const auto box = [&](const char* name) { return dialog.findChild<QLineEdit*>(name); };
    dialog.findChild<QComboBox*>("IDC_COMBO_USE_CLASS")->setCurrentIndex(0);
    const struct {
        const char* box;
        const char* typed;
        const char* caption;
    } boxes[] = {
        {"IDC_EDIT_TOLERANCE_LOW", "-1,5", "Tolerance low"}, {"IDC_EDIT_TOLERANCE_HIGH", "1,5", "Tolerance high"},
        {"IDC_EDIT_TOLERANCE_HIGH", "abc", "Tolerance high"}, {"IDC_EDIT_FROM_TEMP", "1,500", "From"},
        {"IDC_EDIT_TO_TEMP", "2,5", "To"},
    };
    for (const auto& c : boxes) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        box("IDC_EDIT_CLASS")->setText("B");
        box("IDC_EDIT_TOLERANCE_LOW")->setText("-5");
        box("IDC_EDIT_TOLERANCE_HIGH")->setText("5");
        box("IDC_EDIT_FROM_TEMP")->setText("300");
        box("IDC_EDIT_TO_TEMP")->setText("400");
        box(c.box)->setText(c.typed);
        const std::size_t before = script.prompt->Asked().size();
        if (std::string(c.box).find("TOLERANCE") != std::string::npos)
            dialog.OnAddClass();
        else
            dialog.OnAddRange();
        ASSERT_EQ(script.prompt->Asked().size(), before + 1);
        const auto& asked = script.prompt->Asked().back();
        EXPECT_EQ(asked.key, "MSG_NUMBER_NOT_TAKEN");
        EXPECT_EQ(asked.icon, QMessageBox::Warning);
        EXPECT_EQ(asked.text, QString("%1: \"%2\" was not taken: type it as a number, such as 2.5 or -5, with a "
                                      "point before any decimals.")
                                  .arg(c.caption, c.typed));
        EXPECT_EQ(box(c.box)->text(), c.typed);  // left to be put right
        EXPECT_EQ(Column(dialog.ClassTable(), 0), std::vector<std::string>{"A"});
        EXPECT_EQ(Column(dialog.RangeTable(), 0), std::vector<std::string>{"100.0"});
    }
    QMessageBox warning(script.prompt->Asked().back().icon, "Vesk", script.prompt->Asked().back().text,
                              QMessageBox::Ok);

    // Typed into the cells of class A: each keeps the number it showed, and the warning names the
    // cell's column.
    CFListCtrl* classes = dialog.ClassTable();
    const FLHandle a = classes->GetChildRow(fl::kRoot, 0);
    const struct {
        int column;
        const char* typed;
        const char* caption;
    } cells[] = {{1, "-1,5", "Tolerance low"}, {2, "2,5", "Tolerance high"}, {2, "x1", "Tolerance high"}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.typed);
        const std::string shown = classes->GetItemText(a, c.column);
        const std::size_t before = script.prompt->Asked().size();
        GridTest::TypeIntoCell(classes, a, c.column, c.typed);
        EXPECT_EQ(classes->GetItemText(a, c.column), shown);
        ASSERT_EQ(script.prompt->Asked().size(), before + 1);
        EXPECT_EQ(script.prompt->Asked().back().key, "MSG_NUMBER_NOT_TAKEN");
        EXPECT_EQ(script.prompt->Asked().back().text,
                  QString("%1: \"%2\" was not taken: type it as a number, such as 2.5 or -5, with a point before "
                          "any decimals.")
                      .arg(c.caption, c.typed));
    }
    const std::size_t before = script.prompt->Asked().size();

    // The same boxes with a point, and empty where empty means no limit, are taken.
    box("IDC_EDIT_CLASS")->setText("B");
    box("IDC_EDIT_TOLERANCE_LOW")->setText("");
    box("IDC_EDIT_TOLERANCE_HIGH")->setText("1.5");
    dialog.OnAddClass();
    dialog.findChild<QComboBox*>("IDC_COMBO_USE_CLASS")->setCurrentIndex(1);
    box("IDC_EDIT_FROM_TEMP")->setText("");
    box("IDC_EDIT_TO_TEMP")->setText("2.5");
    dialog.OnAddRange();
    EXPECT_EQ(script.prompt->Asked().size(), before);
    dialog.OnOK();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.entries.size(), 2u);
    EXPECT_EQ(dialog.entries[0].Class, "A");
    EXPECT_EQ(dialog.entries[0].ToleranceLow, -3.0);
    EXPECT_EQ(dialog.entries[0].ToleranceHigh, 3.0);
    EXPECT_EQ(dialog.entries[1].Class, "B");
    EXPECT_EQ(dialog.entries[1].From, kNoLimit);
    EXPECT_EQ(dialog.entries[1].To, 2.5);
    EXPECT_EQ(dialog.entries[1].ToleranceLow, kNoLimit);
    EXPECT_EQ(dialog.entries[1].ToleranceHigh, 1.5);
    Snapshot(warning, "dialog_equipment_classes_number_refused");
}

// A range goes only to the class the engineer chose in the use-class box: adding a class offers it
// without choosing it, and removing the chosen class leaves none chosen.
TEST(EquipmentClassesDialog, ARangeNeedsAClassTheEngineerChose)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());  // the shipped lexicon gives the captions
    Localization::GetInst()->SetFloatPrecision(1);
    Script script;
    auto addClass = [](CMDlgConfClasses& dialog, const char* name) {
        dialog.findChild<QLineEdit*>("IDC_EDIT_CLASS")->setText(name);
        dialog.findChild<QLineEdit*>("IDC_EDIT_TOLERANCE_LOW")->setText("-5");
        dialog.findChild<QLineEdit*>("IDC_EDIT_TOLERANCE_HIGH")->setText("5");
        dialog.OnAddClass();
    };
    auto addRange = [](CMDlgConfClasses& dialog, const char* from, const char* to) {
        dialog.findChild<QLineEdit*>("IDC_EDIT_FROM_TEMP")->setText(from);
        dialog.findChild<QLineEdit*>("IDC_EDIT_TO_TEMP")->setText(to);
        dialog.OnAddRange();
    };

    // The first class of an empty list.
    CMDlgConfClasses fresh({});
    auto* useClass = fresh.findChild<QComboBox*>("IDC_COMBO_USE_CLASS");
    addClass(fresh, "A");
    EXPECT_EQ(useClass->count(), 1);
    EXPECT_EQ(useClass->currentIndex(), -1);
    addRange(fresh, "100", "200");
    EXPECT_TRUE(Column(fresh.RangeTable(), 2).empty());
    useClass->setCurrentIndex(0);
    addRange(fresh, "100", "200");
    EXPECT_EQ(Column(fresh.RangeTable(), 2), std::vector<std::string>{"A"});
    addClass(fresh, "B");  // a later class leaves the choice alone
    EXPECT_EQ(useClass->currentText(), "A");
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty());

    // The chosen class removed while another class stays in the box.
    CMDlgConfClasses dialog({{100.0, 200.0, "A", 3.0, -3.0}});
    useClass = dialog.findChild<QComboBox*>("IDC_COMBO_USE_CLASS");
    addClass(dialog, "C");  // the new row has the focus
    useClass->setCurrentIndex(useClass->findText("C"));
    ASSERT_EQ(useClass->currentText(), "C");
    dialog.OnRemoveClass();
    EXPECT_EQ(Column(dialog.ClassTable(), 0), std::vector<std::string>{"A"});
    EXPECT_EQ(useClass->currentIndex(), -1);
    Snapshot(dialog, "dialog_equipment_classes_none_chosen");
    addRange(dialog, "500", "600");
    EXPECT_EQ(Column(dialog.RangeTable(), 2), std::vector<std::string>{"A"});
    // Removing a class the box does not show keeps the choice.
    addClass(dialog, "D");
    useClass->setCurrentIndex(useClass->findText("A"));
    dialog.OnRemoveClass();
    EXPECT_EQ(useClass->currentText(), "A");
    addRange(dialog, "500", "600");
    EXPECT_EQ(Column(dialog.RangeTable(), 0), (std::vector<std::string>{"100.0", "500.0"}));
    EXPECT_EQ(Column(dialog.RangeTable(), 2), (std::vector<std::string>{"A", "A"}));
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty());
}

TEST(EngineersListDialog, NoNameTwice)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());  // the shipped lexicon gives the captions
    Script script;
    CListEngineersUsers dialog({"A. Novak", "B. Osei"});
    QLineEdit* name = dialog.NameBox();
    name->setText("a. novak");  // another case is another name
    dialog.Add();
    EXPECT_TRUE(script.prompt->MessageKeys().isEmpty());
    EXPECT_TRUE(name->text().isEmpty());
    name->setText("B. Osei");
    dialog.Add();
    EXPECT_EQ(script.prompt->MessageKeys(), QStringList({"ENGINEER_NAME_EXIST"}));
    EXPECT_EQ(name->text(), "B. Osei");  // kept for correcting
    // Enter in the name box adds instead of closing.
    dialog.show();
    name->setText("C. Lindqvist");
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Column(dialog.Grid(), 0),
              (std::vector<std::string>{"A. Novak", "B. Osei", "a. novak", "C. Lindqvist"}));

    Snapshot(dialog, "dialog_engineers");
    // Renaming a row to another row's name is refused; to an empty text is accepted.
    CFListCtrl* grid = dialog.Grid();
    const FLHandle first = grid->GetChildRow(fl::kRoot, 0);
    auto renameFirst = [&](const char* text) {
        grid->SetFocusCell(first, 0, 1);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F2);
        auto* edit = qobject_cast<QLineEdit*>(grid->EditorWindow());
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    renameFirst("B. Osei");
    EXPECT_EQ(grid->GetItemText(first, 0), "A. Novak");
    EXPECT_EQ(script.prompt->MessageKeys().size(), 2);
    renameFirst("");
    EXPECT_EQ(grid->GetItemText(first, 0), "");
    EXPECT_EQ(script.prompt->MessageKeys().size(), 2);
    dialog.OnOK();
    EXPECT_EQ(dialog.names, (std::vector<std::string>{"", "B. Osei", "a. novak", "C. Lindqvist"}));
}

// A class name and an engineer's name are stored in texts of the configuration database (254
// bytes of UTF-8). What is typed or pasted into the dialogs stops there, by whole characters, in
// the boxes and in a row renamed in place; it used to be taken whole and cut when stored, unseen
// and perhaps inside a character.
TEST(SetupDialogs, TypingAndPastingStopWhereAStoredNameEnds)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());
    Script script;
    // One key a character, as a keyboard of that script types (QTest's own clicks take Latin-1).
    const auto type = [](QWidget* box, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &release);
        }
    };
    QString fire;  // four bytes each, a surrogate pair in the box
    for (int i = 0; i < 100; ++i) fire += QString::fromUtf8("\U0001F525");
    const QString typed(200, QChar(0x0416));  // two bytes each
    const std::string typedKept = QString(127, QChar(0x0416)).toStdString();
    const std::string pastedKept = fire.left(2 * 63).toStdString();

    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> open;
        const char* box;
    };
    const Case cases[] = {
        {"engineer", [] { return std::make_unique<CListEngineersUsers>(std::vector<std::string>{"A. Novak"}); },
         "IDC_EDIT_NAME"},
        {"class", [] { return std::make_unique<CMDlgConfClasses>(std::vector<TemperatureRange>{}); },
         "IDC_EDIT_CLASS"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QDialog> dialog = c.open();
        dialog->show();
        auto* box = dialog->findChild<QLineEdit*>(c.box);
        ASSERT_NE(box, nullptr) << c.name;
        box->setFocus();
        type(box, typed);
        EXPECT_EQ(box->text().toStdString(), typedKept) << c.name;
        box->clear();
        QApplication::clipboard()->setText(fire);
        box->paste();
        EXPECT_EQ(box->text().toStdString(), pastedKept) << c.name;
    }

    // A row renamed in place keeps to the same bytes, and OK hands on the name as shown.
    CListEngineersUsers dialog({"A. Novak"});
    dialog.show();
    CFListCtrl* grid = dialog.Grid();
    const FLHandle first = grid->GetChildRow(fl::kRoot, 0);
    grid->SetFocusCell(first, 0, 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid->EditorWindow());
    ASSERT_NE(editor, nullptr);
    editor->clear();
    QApplication::clipboard()->setText(fire);
    editor->paste();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(grid->GetItemText(first, 0), pastedKept);
    dialog.OnOK();
    EXPECT_EQ(dialog.names, std::vector<std::string>{pastedKept});
}

// Escape (or Cancel, or the window's close) after a class, a range or a name was added asked
// nothing and dropped them. With a change the dialog asks; No keeps it open with the change, Yes
// closes. Opened and closed with nothing changed, it asks nothing.
TEST(SetupDialogs, EscapeAsksBeforeDroppingChanges)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());  // the shipped lexicon gives the question
    Localization::GetInst()->SetFloatPrecision(1);
    const std::vector<TemperatureRange> start = {{100.25, 200.0, "A", 3.0, kNoLimit}};
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<void(QDialog&)> change;
    };
    const Case cases[] = {
        {"classes", [&] { return std::make_unique<CMDlgConfClasses>(start); },
         [](QDialog& d) {
             // A class is kept by OK with a range that uses it.
             d.findChild<QLineEdit*>("IDC_EDIT_CLASS")->setText("B");
             static_cast<CMDlgConfClasses&>(d).OnAddClass();
             d.findChild<QLineEdit*>("IDC_EDIT_FROM_TEMP")->setText("300");
             d.findChild<QLineEdit*>("IDC_EDIT_TO_TEMP")->setText("400");
             d.findChild<QComboBox*>("IDC_COMBO_USE_CLASS")->setCurrentText("B");
             static_cast<CMDlgConfClasses&>(d).OnAddRange();
             ASSERT_EQ(static_cast<CMDlgConfClasses&>(d).RangeTable()->GetItemCount(), 2);
         }},
        {"ranges", [&] { return std::make_unique<CMDlgConfClasses>(start); },
         [](QDialog& d) { static_cast<CMDlgConfClasses&>(d).OnRemoveRange(); }},
        {"engineers", [] { return std::make_unique<CListEngineersUsers>(std::vector<std::string>{"A. Novak"}); },
         [](QDialog& d) {
             static_cast<CListEngineersUsers&>(d).NameBox()->setText("B. Osei");
             static_cast<CListEngineersUsers&>(d).Add();
         }},
    };
    for (const Case& c : cases) {
        Script script;
        // Unchanged (a range shown rounded included): closed without a question.
        std::unique_ptr<QDialog> dialog = c.open();
        dialog->show();
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible()) << c.name;
        EXPECT_TRUE(script.prompt->MessageKeys().isEmpty()) << c.name;

        dialog = c.open();
        dialog->show();
        c.change(*dialog);
        script.prompt->AnswerMessage(QMessageBox::No);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        ASSERT_EQ(script.prompt->MessageKeys(), QStringList({"MSG_DROP_DIALOG_EDITS"})) << c.name;
        EXPECT_FALSE(LooksLikeKey(script.prompt->Asked().back().text)) << c.name;
        EXPECT_TRUE(dialog->isVisible()) << c.name << ": No goes back to the changes";
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << c.name;
        script.prompt->AnswerMessage(QMessageBox::Yes);
        dialog->close();  // the window's close button asks the same
        EXPECT_EQ(script.prompt->MessageKeys().size(), 2) << c.name;
        EXPECT_FALSE(dialog->isVisible()) << c.name;
    }
}

// Also run on a 1024 x 768 screen and on a 1366 x 768 one scaled by 1.5 (the tests
// "vesk_setup_small_screen" and "vesk_setup_scaled_screen"): the dialogs open on the screen, their
// buttons inside them.
TEST(SmallScreen, TheDialogsOpenOnTheScreen)
{
    App();
    ASSERT_TRUE(CSurveyData::GetInstance()->IsDbOpen());
    Script script;
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<CMDlgConfClasses>(std::vector<TemperatureRange>{}));
    dialogs.push_back(std::make_unique<CListEngineersUsers>(std::vector<std::string>{}));
    dialogs.push_back(std::make_unique<CEditVeskSettingsDialog>(CSurveyData::GetInstance()));
    for (const auto& dialog : dialogs) {
        dialog->show();
        // Under a window manager the frame comes after the dialog is shown, and the dialog is
        // placed again once it has come: what is judged is where it ends up, as X has it.
        const QRect area = dialog->screen()->availableGeometry();
        const bool framed = std::getenv("VESK_WINDOW_MANAGER") != nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const ShownFrame shown = FrameOnScreen(dialog.get());
                return (!framed || shown.framed) && area.contains(shown.outer);
            },
            60000);
        const QRect at = FrameOnScreen(dialog.get()).outer;
        EXPECT_TRUE(area.contains(at)) << dialog->objectName().toStdString() << " at " << at.x() << "," << at.y()
                                       << " " << at.width() << "x" << at.height() << " on a screen of "
                                       << area.width() << "x" << area.height();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(dialog.get())) continue;
            const QRect placed(button->mapTo(dialog.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(dialog->rect().contains(placed))
                << dialog->objectName().toStdString() << ": " << button->text().toStdString() << " outside the dialog";
        }
        Snapshot(*dialog, ("screen_" + dialog->objectName()).toUtf8().constData());
        dialog->hide();
    }
}
