// What the recording says of a setpoint's band just before a report start: read from the stretch
// that leads into the start, and only that. One rule for the report creator and the data source
// page's check, so both judge the same readings before a period the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Docwright/SurveyTime.h"
#include "Fetchwell/Fetchwell.h"
#include "platform/wintypes.h"

namespace Docwright {

// A survey thermocouple as the look reads it: its name on the connection, and the correction the
// report adds to its readings at the setpoint judged.
struct LeadInTag {
    std::string Name;
    double Correction = 0.0;
};

// How the stretch that leads into the report start meets the setpoint's band.
struct LeadIn {
    enum Kind {
        UNKNOWN,      // the source could not be read: nothing below is known
        IN_PERIOD,    // readings lead into the start, outside the band: a crossing lies in the period
        CAME_BEFORE,  // the furnace came within the band inside the stretch
        BEGINS,       // no reading leads into the start: the recording begins there
        BROKEN,       // a damaged or missing file, or damaged readings, lie before the start
    };
    Kind What = UNKNOWN;
    // CAME_BEFORE: the thermocouple that came within the band first, when (a reading of the
    // stretch, so a start before it holds the approach) and what it read, corrected; Within when
    // one is still within it at its last reading before the start.
    std::string Tag;
    SYSTEMTIME At{};
    double Reading = 0.0;
    bool Within = false;
    // BROKEN: the break, as the plug-in tells it (Time the last reading before it, 0 when none;
    // ResumesAt where the readings go on; instants), and the thermocouple it cuts.
    Fetchwell::ReadFault Break;
    std::string BrokenTag;
    // BEGINS: the history file the recording begins in when the read tells it, and whether the
    // recorder's files before it are missing from the folder (then nothing says the recording
    // began there).
    std::string FirstFile;
    bool FilesMissing = false;
};

// One name's readings as a read lends them, valid during the call they are handed to: Times
// (milliseconds since 1601 of their local calendar fields) with Values, as Fetchwell's
// TagSamples gives them; Records, where the plug-in gave its own list, hold the same readings
// with the plug-in's calendar fields, and those count.
struct LeadInReadings {
    const std::int64_t* Times = nullptr;
    const double* Values = nullptr;
    const Fetchwell::DataValue* Records = nullptr;
    std::size_t Count = 0;
};
// Handed each name's readings (by its place in the names read) and the history files the read
// passed over or found missing there (Fetchwell's GetPassedFiles).
using LeadInVisit = std::function<void(std::size_t name, const LeadInReadings& readings,
                                       const std::vector<Fetchwell::ReadFault>& passed)>;
// Reads `names` over from..to and hands each one's readings to `each`, in order, without copying
// them. False when the source could not be read.
using LeadInReader = std::function<bool(const std::vector<std::string>& names, const SYSTEMTIME& from,
                                        const SYSTEMTIME& to, const LeadInVisit& each)>;
// The reader of a connection that may already hold the tags' readings over a longer stretch (a
// pre-read tag is not read again).
LeadInReader ReadLeadInOn(Fetchwell::DataConnectionIfc& connection);
// The reader of a source whose connections hold other readings: a connection of its own for
// each read, for all names at once.
LeadInReader ReadLeadInFrom(const Fetchwell::DataSourceConnectionParam& param);

// Walks back from `start` through each thermocouple's readings without a break (by the break
// rule of platform/reading_gap.h) and tells how the stretch meets low..high (corrected readings).
// It reads a short stretch before the start first (the answer mostly lies minutes back), then
// the hold (`holdMs`, ten minutes at least) at a time, and further only while the stretch goes on
// and the answer lies beyond what was read: `throughStretch` asks for a coming within anywhere in
// the stretch (a period never within the band), else only for one still within just before the
// start (a period that begins within it). A thermocouple without any reading from the start to
// shortly after it is read on ahead to the period's first reading (at most to `end`, the period's
// end). `clock` is the one the readings' local times were kept by: a break's times are its
// instants.
LeadIn LookBack(const LeadInReader& read, const std::vector<LeadInTag>& tags, const SYSTEMTIME& start,
                const SYSTEMTIME& end, double low, double high, std::int64_t holdMs, bool throughStretch,
                const SurveyClock& clock);

// Whether `kind` of a plug-in's break is a file or readings the recorder wrote and the folder does
// not hold whole (damaged, unreadable, empty, interrupted, missing), rather than a recorder stop.
bool LostRecording(HdaFaultKind kind);

}  // namespace Docwright
