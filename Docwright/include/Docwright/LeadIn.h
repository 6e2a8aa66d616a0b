// What the recording says of a setpoint's band just before a report start: read from the stretch
// that leads into the start, and only that. One rule for the report creator and the data source
// page's check, so both judge the same readings before a period the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
    // CAME_BEFORE: the thermocouple that came within the band first, when (the instant of a
    // reading of the stretch, so a start before it holds the approach) and what it read,
    // corrected; Within when one is still within it at its last reading before the start.
    std::string Tag;
    std::int64_t At = 0;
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
    // The first thermocouple (by its place in the names) whose readings lead into the start with
    // no break but with a step into the period's first reading longer than the recording
    // interval: its last reading before the start, that first reading, and whether readings
    // marked bad were lent between, with the recording interval before it. Where the recorder
    // recorded other channels then, its readings there were marked bad; empty Tag when none.
    std::string StepTag;
    std::int64_t StepFrom = 0;
    std::int64_t StepUntil = 0;
    bool StepMarked = false;
    std::int64_t StepInterval = 0;
};

// One name's readings as a read lends them, valid during the call they are handed to: Times are
// the instants they were recorded at (milliseconds since 1601-01-01 UTC), ascending, with Values.
// Where Keep is set, a copy of it keeps them valid after the call too (a read's own connection,
// whose cache holds them): a longer window then reads only what lies before them.
struct LeadInReadings {
    const std::int64_t* Times = nullptr;
    const double* Values = nullptr;
    std::size_t Count = 0;
    std::shared_ptr<const void> Keep;
};
// Handed each name's readings (by its place in the names read) and the history files the read
// passed over or found missing there (Fetchwell's GetPassedFiles).
using LeadInVisit = std::function<void(std::size_t name, const LeadInReadings& readings,
                                       const std::vector<Fetchwell::ReadFault>& passed)>;
// One name's stretch without readings that the recorder did record (the channel's readings were
// marked bad, or it had none while the group's others had theirs): by its place in the names.
struct LeadInMarked {
    std::size_t Name = 0;
    Fetchwell::ReadFault Stretch;
};
// Where the look reads: `Read` reads `names` over fromMs..toMs (instants) and hands each one's
// readings to `each`, in order, without copying them (false when the source could not be read);
// `Marked`, where the source can tell, the stretches from fromMs to toMs without the names'
// readings whose recorder went on recording (the rest of the group has readings there).
struct LeadInReader {
    std::function<bool(const std::vector<std::string>& names, std::int64_t fromMs, std::int64_t toMs,
                       const SurveyClock& clock, const LeadInVisit& each)>
        Read;
    std::function<std::vector<LeadInMarked>(const std::vector<std::string>& names, std::int64_t fromMs,
                                            std::int64_t toMs, const SurveyClock& clock)>
        Marked;
};
// The reader of a connection that may already hold the tags' readings over a longer stretch (a
// pre-read tag is not read again). `preRead`: the caller knows every name it is asked for is
// pre-read over every window it asks for, and nothing is asked of the plug-in but its views (a
// plug-in may read a tag again when asked to pre-read it, and lose the longer stretch).
LeadInReader ReadLeadInOn(Fetchwell::DataConnectionIfc& connection, bool preRead = false);
// The reader of a source whose connections hold other readings: a connection of its own for
// each read, for all names at once.
LeadInReader ReadLeadInFrom(const Fetchwell::DataSourceConnectionParam& param);

// How far before the start the look's first window reads, given the hold (`holdMs`, as LookBack
// takes it): a read made for the report that is to serve that window must reach this far back.
std::int64_t LeadInFirstWindowMs(std::int64_t holdMs);

// Walks back from the instant `start` through each thermocouple's readings without a break (by
// the break rule of platform/reading_gap.h) and tells how the stretch meets low..high (corrected
// readings). It reads a short stretch before the start first (the answer mostly lies minutes
// back), then the hold (`holdMs`, ten minutes at least) at a time, and further only while the
// stretch goes on and the answer lies beyond what was read: `throughStretch` asks for a coming
// within anywhere in the stretch (a period never within the band), else only for one still
// within just before the start (a period that begins within it). A thermocouple without any
// reading from the start to shortly after it is read on ahead to the period's first reading (at
// most to `end`, the period's end). Every time is an instant: `clock`, the recording's, only
// turns them into the clock fields a plug-in without instants is read by.
LeadIn LookBack(const LeadInReader& read, const std::vector<LeadInTag>& tags, std::int64_t start, std::int64_t end,
                double low, double high, std::int64_t holdMs, bool throughStretch, const SurveyClock& clock);
// The same from a start and end typed as clock fields (the instants `clock` gives them).
LeadIn LookBack(const LeadInReader& read, const std::vector<LeadInTag>& tags, const SYSTEMTIME& start,
                const SYSTEMTIME& end, double low, double high, std::int64_t holdMs, bool throughStretch,
                const SurveyClock& clock);

// Whether `kind` of a plug-in's break is a file or readings the recorder wrote and the folder does
// not hold whole (damaged, unreadable, empty, interrupted, missing), rather than a recorder stop.
bool LostRecording(HdaFaultKind kind);

}  // namespace Docwright
