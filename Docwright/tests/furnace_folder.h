// A writer-made history folder of one furnace group and the survey definition that reads it through
// the direct history plug-in, for the tests that run the creator over real history files.
#pragma once

#include <string>

#include "IxorPlugin.h"
#include "Tessel/VeskReportDef.h"
#include "quvo_folder.h"

namespace docwright_test {

// 2024-03-14 at the given time (the tests run with TZ=UTC, so local time and history time agree).
inline SYSTEMTIME On14th(int hour, int minute) { return quvotest::At(2024, 3, 14, hour, minute); }

// Eight points "TC 1" to "TC 8" of "Furnace 2(3):Group(1)", a sample every minute from 10:00 to
// 13:00 on the 14th, all in one file. The caller sets the values (and qualities) and writes it.
inline quvotest::GroupSpec FurnaceGroup()
{
    quvotest::GroupSpec group;
    group.points.clear();
    for (std::uint16_t n = 1; n <= 8; ++n)
        group.points.push_back({n, u"TC " + std::u16string(1, static_cast<char16_t>(u'0' + n))});
    group.interval = 600;  // one minute at ten ticks a second
    group.samplesPerFile = 181;
    // The writer puts its first sample one interval after the file's start.
    group.startTicks = quvotest::TicksAfterNewYear(group, On14th(10, 0)) - group.interval;
    return group;
}

// The survey over FurnaceGroup's folder: 10:00 to 13:00, crossing threshold 50, TC 1 to TC 6
// survey points and TC 7, TC 8 control points, setpoints 850 and 1000 each with the band
// +/- `band`. Stable periods, corrections and report settings stay the caller's.
inline void DescribeFurnaceSurvey(ReportTessel::VeskReportDef& def, const std::string& folder, double band)
{
    using ReportTessel::VeskReportDef;
    def.ReportStart = On14th(10, 0);
    def.ReportEnd = On14th(13, 0);
    def.MonitoringThreshold = 50.0;
    def.DataSource1.SourceType = SOURCE_TYPE_QUVO;
    def.DataSource1.CustomArchive = folder;
    def.DataSource1.InstrumentName = "Furnace 2(3)";
    def.DataSource1.GroupName = "Group(1)";
    for (int n = 0; n < 8; ++n) {
        VeskReportDef::Thermocouple tc;
        tc.SequenceNumber = n;
        tc.Type = n < 6 ? VeskReportDef::Thermocouple::TYPE_NORMAL : VeskReportDef::Thermocouple::TYPE_CONTROL;
        tc.Channel = "TC " + std::to_string(n + 1) + "(" + std::to_string(n + 1) + ")";
        def.TcList.push_back(tc);
    }
    def.SetpointList = {{0, "", 850.0, band, -band}, {1, "", 1000.0, band, -band}};
}

}  // namespace docwright_test
