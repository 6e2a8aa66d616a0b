// The sample survey: a furnace recorded through three setpoints, its history folder and the
// report definition that goes with it (the same as the shipped profile "Sample survey").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Tessel/VeskReportDef.h"
#include "platform/systemtime.h"

namespace vesk_sample {

constexpr int kSurveyTcs = 8;
constexpr int kControlTcs = 2;
constexpr int kPoints = kSurveyTcs + kControlTcs;
constexpr int kSamples = 300;          // one a minute from 06:00 to 10:59
constexpr int kSamplesPerFile = 100;   // the recorder starts a new file every 100 minutes
constexpr double kSetpoints[] = {400.0, 600.0, 800.0};
constexpr int kRampStart[] = {0, 100, 200};  // minute each ramp starts
constexpr int kRampMinutes[] = {40, 30, 30};
constexpr double kTolerance = 5.0;

// 2024-05-14 06:00 plus the given minutes.
SYSTEMTIME At(int minute);

// At(minute) as the report's error texts write a time: "yyyy-mm-dd hh:mm:ss".
std::string Stamp(int minute);

// Reading of point p (0 to 9; points 8 and 9 carry the control thermocouples) at minute k, rounded to a
// tenth of a degree as the recorder stores it. Noise comes from a fixed seed, so every run gives
// the same readings.
double Reading(int k, int p);

// Writes the history files into folder (which must exist); false when one cannot be written.
bool WriteSurveyFolder(const std::string& folder);

// What a recording of the same survey may meet besides the sample's readings; each left empty
// changes nothing.
struct RecordingFaults {
    // The value recorded for point p at minute k in place of the sample's `reading`.
    std::function<double(int k, int p, double reading)> value = {};
    // The status byte recorded with it (the recorder's good statuses are 0 and 16).
    std::function<std::uint8_t(int k, int p)> status = {};
    // Whether the recorder was stopped at minute k: no sample at all, and the next one recorded
    // after the pause.
    std::function<bool(int k)> stopped = {};
    // Minutes the recorder's clock was set back just before it began file `file` (0, 1, 2; each
    // file holds 100 minutes): that file's readings carry times the file before already had.
    std::function<int(int file)> setBack = {};
    // Whether the points keep their values in single precision, as many recorders do, in place of
    // the sample's double precision.
    bool singles = false;
    // The recorder's interval at minute k, in whole minutes (every minute when empty): it records
    // minute k only when k is a multiple of it, and writes each change of its interval as a
    // recorder does (the readings go on at the new interval; nothing is missing).
    std::function<int(int k)> everyMinutes = {};
    // Minutes after its last reading the recorder closed file `file` (0, 1, 2): a recorder paused
    // before the end of a file closes it later, when it goes on in the next file or is stopped
    // for good (at its last reading when empty or 0).
    std::function<int(int file)> closedAfter = {};
};
// The same history files with those faults.
bool WriteSurveyFolder(const std::string& folder, const RecordingFaults& faults);

// Where and when the recorder ran: its group's time zone (local time = history time + OffsetMs,
// one hour more while daylight saving is on, between the rule texts "month,week,day,ms" the
// recorder keeps) and the history time of the first reading, in seconds from 2024-01-01 00:00.
// The sample's own: UTC without daylight saving, from 2024-05-14 06:00.
struct RecordingZone {
    std::int32_t OffsetMs = 0;
    std::u16string DstStart;  // empty: no daylight saving
    std::u16string DstEnd;
    std::int64_t FirstSecond = ((31 + 29 + 31 + 30 + 13) * 1440 + 6 * 60) * 60;
};
// The same history files recorded there.
bool WriteSurveyFolder(const std::string& folder, const RecordingFaults& faults, const RecordingZone& zone);

// The report definition of the sample survey reading the history folder `folder`, writing its
// PDF into `pdfFolder`.
ReportTessel::VeskReportDef Definition(const std::string& folder, const std::string& pdfFolder);

// Writes the sample survey as a retained report file reading the history folder `historyFolder`:
// what the program loads from its "Retain reports" folder. False when it cannot be written.
bool WriteRetainedReport(const std::string& path, const std::string& historyFolder);

}  // namespace vesk_sample
