// A survey definition and its recorded data for the creator's tests: the data goes into a
// description file that the scripted history plug-in serves through the data engine.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IxorPlugin.h"
#include "Docwright/CalcContext.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/scoped_env.h"
#include "platform/scratch_folder.h"
#include "test_clock.h"

namespace docwright_test {

using ReportTessel::VeskReportDef;

// 2024-03-14, a Thursday, at the given local time.
inline SYSTEMTIME At(int hour, int minute, int second = 0, int millisecond = 0)
{
    return SYSTEMTIME{2024, 3, 4, 14, static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute),
                      static_cast<std::uint16_t>(second), static_cast<std::uint16_t>(millisecond)};
}

inline std::string Text(const SYSTEMTIME& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned{t.wYear}, unsigned{t.wMonth},
                  unsigned{t.wDay}, unsigned{t.wHour}, unsigned{t.wMinute}, unsigned{t.wSecond},
                  unsigned{t.wMilliseconds});
    return text;
}

// An instant as the local time of the PC's zone, which the tests' recordings are kept by.
inline std::string Text(std::int64_t instant) { return Text(Fields(instant)); }

// The definition the survey helpers fill.
class DefinitionTest : public ::testing::Test {
protected:
    VeskReportDef def;
};

// Survey helpers over a test base that holds the definition `def`: thermocouples, setpoints and
// their recorded readings, written for the scripted plug-in.
template <class Base>
class SurveyFixture : public Base {
protected:
    static void SetUpTestSuite()
    {
        Base::SetUpTestSuite();
        ixorplugincreator::SetPluginFolder(DOCWRIGHT_PLUGIN_DIR);
    }

    void SetUp() override
    {
        Base::SetUp();
        // A folder of this test's own: a copy of the same test running at the same time (another
        // build tree's, or several started at once) would write and remove a file of the same name.
        scriptPath_ = scratch_ / "recorded.txt";
        VeskReportDef& d = this->def;
        d.ReportStart = At(9, 59);
        d.ReportEnd = At(12, 0);
        d.MonitoringThreshold = 50.0;
        d.StablePeriod = 10.0;
        // A folder of history files: its path reaches the plug-in whatever UseCustomArchive says.
        d.DataSource1.SourceType = SOURCE_TYPE_QUVO;
        d.DataSource1.CustomArchive = scriptPath_;
        d.DataSource1.InstrumentName = "Oven";
        d.DataSource1.GroupName = "Zone A";
    }

    // A thermocouple on channel "T<number + 1>" of DS1; returns its full tag.
    std::string AddTc(int number, int type = VeskReportDef::Thermocouple::TYPE_NORMAL, int slot = 0)
    {
        VeskReportDef::Thermocouple tc;
        tc.SequenceNumber = number;
        tc.Type = type;
        tc.DataSourceType = slot;
        tc.Channel = "T" + std::to_string(number + 1);
        this->def.TcList.push_back(tc);
        return Docwright::TcTagName(this->def, tc);
    }

    void AddSetpoint(int number, double value, double low, double high, int criteria,
                     SYSTEMTIME start = SYSTEMTIME{1971, 1, 0, 1, 0, 0, 0, 0})
    {
        this->def.SetpointList.push_back(VeskReportDef::Setpoint{number, "", value, high, low});
        this->def.StabilityStartDefList.push_back(VeskReportDef::StabilityStartDef{number, criteria, start});
    }

    // Readings of a tag every stepSeconds from first, one per value.
    void Series(const std::string& tag, SYSTEMTIME first, int stepSeconds, const std::vector<double>& values)
    {
        Written(tag);
        script_ += "tag " + Docwright::ReadName(tag) + "\nseries " + Text(first).substr(0, 19) + " " +
                   std::to_string(stepSeconds);
        for (double value : values) script_ += " " + std::to_string(value);
        script_ += "\n";
    }

    void Sample(const std::string& tag, SYSTEMTIME time, double value, int status = 0)
    {
        Written(tag);
        script_ += "tag " + Docwright::ReadName(tag) + "\n" + Text(time) + " " + std::to_string(value) + " " +
                   std::to_string(status) + "\n";
    }

    void Refuse(const std::string& tag) { script_ += "refuse " + Docwright::ReadName(tag) + "\n"; }

    // Each thermocouple reads `approach` at 09:59, the fixture's report start, before whatever a
    // test writes from 10:00 on: a crossing counts only after a reading off the band, and a furnace
    // already at its setpoint when the report period begins gives no report. A test that moves
    // the report start writes its own readings before its crossings.
    void WriteScript()
    {
        std::string before;
        const SYSTEMTIME start = this->def.ReportStart;
        if (start.wHour == 9 && start.wMinute == 59 && start.wSecond == 0)
            for (const std::string& tag : written_) {
                bool thermocouple = false;
                for (const VeskReportDef::Thermocouple& tc : this->def.TcList)
                    thermocouple = thermocouple || Docwright::ReadName(Docwright::TcTagName(this->def, tc)) == tag;
                const auto own = approachOf_.find(tag);
                const double value = own != approachOf_.end() ? own->second : approach;
                if (thermocouple) before += "tag " + tag + "\n" + Text(start) + " " + std::to_string(value) + " 0\n";
            }
        std::ofstream(scriptPath_) << before << script_;
    }
    double approach = 20.0;
    // The reading at the report start of one tag, in place of `approach`.
    void Approach(const std::string& tag, double value) { approachOf_[Docwright::ReadName(tag)] = value; }

    // Report times are local times; tests that need another zone set their own on top.
    platform::ScopedEnv zone_{"TZ", "UTC"};
    platform::ScratchFolder scratch_{"docwright-survey"};
    std::string scriptPath_;
    std::string script_;

private:
    void Written(const std::string& tag)
    {
        const std::string name = Docwright::ReadName(tag);
        if (std::find(written_.begin(), written_.end(), name) == written_.end()) written_.push_back(name);
    }
    std::vector<std::string> written_;  // the tags given readings, in order
    std::map<std::string, double> approachOf_;
};

class SurveyTest : public SurveyFixture<DefinitionTest> {
protected:
    int Prepare()
    {
        WriteScript();
        return context.Prepare(&def);
    }

    Docwright::CalcContext context;
};

}  // namespace docwright_test
