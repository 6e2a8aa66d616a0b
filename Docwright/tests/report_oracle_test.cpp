// Every figure and verdict a report document carries for its setpoints, set against a second
// computation of the same survey: plain loops over every recorded reading, one per survey rule
// (crossings, stable periods, the window search, statistics, the verdict, the result tables),
// sharing nothing with the creator. The recordings are writer-made history files read through the
// direct history plug-in, with the shipped layout, lexicon and "default" profile settings.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "Localization/Localization.h"
#include "Tessel/PageElements.h"
#include "Tessel/TableElements.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "child_checks.h"
#include "furnace_folder.h"
#include "layout_fixture.h"
#include "report_fixture.h"

namespace {

using docwright_test::CellAt;
using ReportTessel::VeskReportDef;
using Tc = VeskReportDef::Thermocouple;

constexpr int kPoints = 8;   // TC 1 to TC 6 survey, TC 7 and TC 8 control
constexpr int kSurvey = 6;
constexpr int kMinutes = 360;  // readings from 10:00 on, in three history files
constexpr std::int64_t kMinute = 60000;

// The furnace goes from its level to `level` in a straight line over `ramp` minutes from `minute`
// on, goes `past` degrees beyond it the way it came and settles back over a few minutes.
struct Step {
    int minute;
    double level;
    int ramp;
    double past;
};

struct SetpointSpec {
    double value;
    double low;   // tolerance offsets
    double high;
    int criteria;  // 0 fixed start, 1 delay, 2 automatic
    int start;     // criteria 0: minutes after 10:00; 1: the delay in minutes
};

struct OracleCase {
    const char* name;
    unsigned seed;
    double startLevel;
    std::vector<Step> steps;
    std::vector<SetpointSpec> setpoints;
    double offset[kPoints];  // each point's steady offset from the furnace
    int lag[kPoints];        // minutes each point follows the furnace late
    double noise = 0.3;      // readings scatter by up to this, in tenths
    // Minutes (sample index) before which the recorder paused, and for how many minutes.
    // Readings (index) before which the recorder paused, and for how many recording intervals.
    std::vector<std::pair<int, int>> pauses = {};
    std::vector<VeskReportDef::Correction> tcCorrections = {};
    std::vector<VeskReportDef::Correction> instrumentCorrections = {};
    std::vector<int> numbers = {};  // the setpoints' sequence numbers when not their list positions
    bool reversedList = false;      // the thermocouples listed last to first
    int tenths = 600;               // the recording interval, in tenths of a second
    double stablePeriod = 0.0;      // minutes, when not the profile's
    int refused = 0;                // the creator's code when the survey makes no report
    // The control thermocouples numbered from 0 as the survey ones are, as the shipped sample
    // survey's profile numbers them (CTC1 and TC1 then share a number).
    bool controlFromZero = false;
};

void PrintTo(const OracleCase& c, std::ostream* out) { *out << c.name; }

double Furnace(const OracleCase& c, double k)
{
    double level = c.startLevel;
    double previous = level;
    double past = 0.0;
    double since = -1.0;
    for (const Step& step : c.steps) {
        if (k < step.minute) break;
        previous = level;
        level = step.level;
        past = step.past;
        since = k - step.minute - step.ramp;
        if (since < 0) return previous + (level - previous) * (k - step.minute) / step.ramp;
    }
    if (since < 0) return level;
    return level + (level > previous ? past : -past) * std::exp(-since / 3.0);
}

// What the recorder wrote: per point, the times (ms since 1601) and values of every sample.
struct Recording {
    std::vector<std::int64_t> times;
    std::vector<std::vector<double>> values;  // [point][sample]
};

// A whole number of readings in each of the three history files.
int Readings(const OracleCase& c) { return kMinutes * 600 / c.tenths / 3 * 3; }

Recording Record(const OracleCase& c)
{
    Recording r;
    std::mt19937 random(c.seed);
    r.values.assign(kPoints, {});
    const int tenths = static_cast<int>(std::lround(c.noise * 10.0));
    for (int k = 0; k < Readings(c); ++k)
        for (int p = 0; p < kPoints; ++p) {
            const double scatter = tenths > 0 ? static_cast<int>(random() % (2 * tenths + 1)) - tenths : 0;
            const double minute = k * c.tenths / 600.0;
            const double value = Furnace(c, minute - c.lag[p]) + c.offset[p] + scatter / 10.0;
            r.values[static_cast<std::size_t>(p)].push_back(std::round(value * 10.0) / 10.0);
        }
    return r;
}

// ---------------------------------------------------------------------------------------------
// The second computation, rule by rule, over the recorded readings.

// A corrected reading on a limit counts as inside: a reading plus its correction and a setpoint
// plus its tolerance are sums of decimal figures that binary doubles may round a hair apart.
constexpr double kOnLimit = 1e-9;
bool Inside(double x, double low, double high) { return x >= low - kOnLimit && x <= high + kOnLimit; }
bool Above(double x, double limit) { return x > limit + kOnLimit; }
bool Below(double x, double limit) { return x < limit - kOnLimit; }

struct Reading {
    std::int64_t t;
    double x;
};

struct SetpointOutcome {
    int rc = 0;
    std::int64_t cross = 0;
    std::int64_t entry = 0;  // tolerance entry (criteria 1, 2)
    std::int64_t stableStart = 0;
    std::int64_t stableEnd = 0;
    std::int64_t firstStable = 0;  // the window search's, 0 when not set
    std::int64_t lastStable = 0;
    double lowest = 0, highest = 0;
    int lowestTc = -1, highestTc = -1;
    std::int64_t limit = 0;  // just after the leave reading, or the stable end: the next search's bound
    std::int64_t leave = 0;  // the leave reading's own time, or the stable end: the next ramp's start
    std::int64_t previousEnd = 0;  // the not-before time it was searched after, 0 for none
};

class Oracle {
public:
    Oracle(const VeskReportDef& def, const Recording& recording) : def_(def), rec_(recording)
    {
        start_ = platform::ToMillis1601(def.ReportStart);
        end_ = platform::ToMillis1601(def.ReportEnd);
        window_ = static_cast<std::int64_t>(def.StablePeriod * 60.0 * 1000.0);
        for (std::size_t p = 0; p < def.TcList.size(); ++p)
            if (def.TcList[p].Type == Tc::TYPE_NORMAL) survey_.push_back(p);
    }

    // The correction of point p at a setpoint: the first matching entry of each list in use.
    double Correction(std::size_t p, int sp) const
    {
        const Tc& tc = def_.TcList[p];
        if (tc.Type != Tc::TYPE_NORMAL) return 0.0;
        double sum = 0.0;
        if (def_.UseTcCorrection != 0)
            for (const auto& c : def_.TcCorrectionList)
                if (c.TcSequenceNumber == tc.SequenceNumber && c.SpSequenceNumber == sp) {
                    sum = c.Correction;
                    break;
                }
        if (def_.UseInstrumentCorrection != 0)
            for (const auto& c : def_.InstrumentCorrectionList)
                if (c.TcSequenceNumber == tc.SequenceNumber && c.SpSequenceNumber == sp) {
                    sum += c.Correction;
                    break;
                }
        return sum;
    }

    // Point p's readings from..to, both included, plus its correction at sp (none for sp -1).
    std::vector<Reading> Read(std::size_t p, std::int64_t from, std::int64_t to, int sp) const
    {
        std::vector<Reading> out;
        const double correction = sp >= 0 ? Correction(p, sp) : 0.0;
        // Channel "TC n(n)" is the group's point n - 1.
        const std::size_t point = static_cast<std::size_t>(std::atoi(def_.TcList[p].Channel.c_str() + 3) - 1);
        const auto& values = rec_.values.at(point);
        for (std::size_t k = 0; k < rec_.times.size(); ++k)
            if (rec_.times[k] >= from && rec_.times[k] <= to) out.push_back({rec_.times[k], values[k] + correction});
        return out;
    }

    // Every survey point's first reading within low..high from..to; the earliest or the latest
    // of them. False when one point has none.
    bool CrossTime(std::int64_t from, std::int64_t to, double low, double high, int sp, bool earliest,
                   std::int64_t* out) const
    {
        std::vector<std::int64_t> found;
        for (std::size_t p : survey_) {
            bool any = false;
            for (const Reading& r : Read(p, from, to, sp))
                if (Inside(r.x, low, high)) {
                    found.push_back(r.t);
                    any = true;
                    break;
                }
            if (!any) return false;
        }
        std::sort(found.begin(), found.end());
        *out = earliest ? found.front() : found.back();
        return true;
    }

    // The flattest in-band window of every survey point; false when a point has none.
    bool AutoWindow(std::int64_t from, std::int64_t to, double low, double high, int sp, std::int64_t* first,
                    std::int64_t* last) const
    {
        std::vector<std::int64_t> starts;
        for (std::size_t p : survey_) {
            const std::vector<Reading> r = Read(p, from, to, sp);
            const std::size_t k = r.size();
            if (k < 2) return false;
            if (r.back().t < from + window_) return false;
            const std::int64_t step = r[1].t - r[0].t;
            std::vector<double> m(k), d(k);
            for (std::size_t i = 0; i + 1 < k; ++i) {
                const std::size_t j = std::min(i + 20, k);
                double sum = 0.0;
                for (std::size_t n = i; n < j; ++n) sum += r[n].x;
                m[i] = sum / static_cast<double>(j - i);
            }
            m[k - 1] = m[k - 2];
            for (std::size_t i = 0; i + 1 < k; ++i) d[i] = std::fabs(m[i] - m[i + 1]);
            d[k - 1] = d[k - 2];
            const std::size_t W = std::min<std::size_t>(static_cast<std::size_t>(window_ / step), k);
            const std::size_t N = std::min<std::size_t>(static_cast<std::size_t>((to - from) / step), k);
            // No line is fitted to fewer than two differences: no window.
            if (W < 2) return false;
            double best = 3.4028234663852886e38;
            bool found = false;
            std::int64_t at = 0;
            for (std::size_t s = 0; s + W <= N; ++s) {
                bool inside = true;
                for (std::size_t q = 0; q < W; ++q) inside = inside && Inside(r[s + q].x, low, high);
                if (!inside) continue;
                double qm = 0.0, dm = 0.0;
                for (std::size_t q = 0; q < W; ++q) {
                    qm += static_cast<double>(q);
                    dm += d[s + q];
                }
                qm /= static_cast<double>(W);
                dm /= static_cast<double>(W);
                double num = 0.0, den = 0.0;
                for (std::size_t q = 0; q < W; ++q) {
                    num += (static_cast<double>(q) - qm) * (d[s + q] - dm);
                    den += (static_cast<double>(q) - qm) * (static_cast<double>(q) - qm);
                }
                const double b = num / den;
                const double score = std::fabs(d[s + W - 1] - d[s] + b * static_cast<double>(W - 1));
                if (score < best) {
                    best = score;
                    at = r[s].t;
                    found = true;
                }
            }
            if (!found) return false;
            starts.push_back(at);
        }
        std::sort(starts.begin(), starts.end());
        *first = starts.front();
        *last = starts.back();
        return true;
    }

    // Crossing, stable period and extremes of one setpoint.
    SetpointOutcome Setpoint(std::size_t s, const std::int64_t* notBefore) const
    {
        const VeskReportDef::Setpoint& sp = def_.SetpointList[s];
        const VeskReportDef::StabilityStartDef& how = *std::find_if(
            def_.StabilityStartDefList.begin(), def_.StabilityStartDefList.end(),
            [&](const VeskReportDef::StabilityStartDef& d) { return d.SpNumber == sp.SequenceNumber; });
        const double low = sp.Value + sp.ToleranceLow;
        const double high = sp.Value + sp.ToleranceHigh;
        const int n = sp.SequenceNumber;
        SetpointOutcome o;
        if (notBefore != nullptr) o.previousEnd = *notBefore;
        const double threshold = def_.MonitoringThreshold;
        if (!CrossTime(start_, end_, sp.Value - threshold, sp.Value + threshold, n, true, &o.cross)) {
            o.rc = 1;
            return o;
        }
        if (notBefore != nullptr && *notBefore >= o.cross) {
            // Within the threshold before the previous hold ended (the furnace passed this band on
            // its way there, or comes back to it): the crossing is the next time a point gets
            // within it after that hold, the reading that ended it included, rather than the end
            // of the hold itself, which would make the ramp to it take no time.
            std::int64_t again = 0;
            o.cross = CrossTime(*notBefore - 1, end_, sp.Value - threshold, sp.Value + threshold, n, true, &again) &&
                              again > *notBefore
                          ? again
                          : *notBefore + 1;
        }
        if (how.CriteriaType != 0 && !CrossTime(o.cross, end_, low, high, n, false, &o.entry)) {
            o.rc = 1;
            return o;
        }
        // A fixed stable period before the furnace got there judges another stretch of the survey.
        if (how.CriteriaType == 0 && platform::ToMillis1601(how.Start) < o.cross) {
            o.rc = 4;
            return o;
        }
        const std::int64_t minutes = static_cast<std::int64_t>(def_.StablePeriod) * kMinute;
        const auto whole = [](std::int64_t ms) { return ms - ms % 1000; };
        if (how.CriteriaType == 0)
            o.stableStart = platform::ToMillis1601(how.Start);
        else if (how.CriteriaType == 1)
            o.stableStart = whole(o.entry) + how.Start.wMinute * kMinute;
        else
            o.stableStart = AutoWindow(o.entry, end_, low, high, n, &o.firstStable, &o.lastStable) ? o.lastStable
                                                                                                   : o.entry;
        o.stableEnd = whole(o.stableStart) + minutes;
        if (o.stableEnd / 1000 > end_ / 1000) {
            o.rc = 4;
            return o;
        }
        // Extremes of all survey points over the stable period, the first of equal ones.
        o.lowest = std::numeric_limits<double>::max();
        o.highest = -o.lowest;
        for (std::size_t p : survey_)
            for (const Reading& r : Read(p, o.stableStart, o.stableEnd, n)) {
                if (r.x < o.lowest) {
                    o.lowest = r.x;
                    o.lowestTc = def_.TcList[p].SequenceNumber;
                }
                if (r.x > o.highest) {
                    o.highest = r.x;
                    o.highestTc = def_.TcList[p].SequenceNumber;
                }
            }
        // Leave time: the first survey point in tag-name order with a reading outside the band.
        o.limit = o.stableEnd;
        o.leave = o.stableEnd;
        for (std::size_t p : ByName())
            for (const Reading& r : Read(p, o.stableEnd, end_, n))
                if (!Inside(r.x, low, high)) {
                    o.limit = r.t + 1;
                    o.leave = r.t;
                    return o;
                }
        return o;
    }

    std::vector<std::size_t> ByName() const
    {
        std::vector<std::size_t> order = survey_;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return Docwright::TcTagName(def_, def_.TcList[a]) < Docwright::TcTagName(def_, def_.TcList[b]);
        });
        return order;
    }

    // Every setpoint in list order, each after the previous one's leave time; stops at a failure.
    int Prepare()
    {
        const std::int64_t* notBefore = nullptr;
        for (std::size_t s = 0; s < def_.SetpointList.size(); ++s) {
            results.push_back(Setpoint(s, notBefore));
            if (results.back().rc != 0) return results.back().rc;
            notBefore = &results.back().limit;
        }
        return 0;
    }

    // Enough readings in every stable period.
    int CheckData() const
    {
        for (std::size_t s = 0; s < results.size(); ++s)
            for (std::size_t p : survey_) {
                const auto r = Read(p, results[s].stableStart, results[s].stableEnd, Number(s));
                if ((r.empty() ? 0 : r.back().t) < start_ + window_) return 3;
            }
        return 0;
    }

    // Which way the furnace came to setpoint s, by point p's uncorrected change of reading up to
    // the stable end. Not from the crossing on, as the survey rules have it: a furnace that
    // reaches the setpoint between two readings is past it at its crossing, and the settling after
    // it would turn a heating up into a cooling down (and then fail every thermocouple still on
    // its way up). The change runs from the reading before the crossing, or for a later setpoint
    // from the last reading before the hold before it ended; from the first reading when there is
    // none before.
    double Approach(std::size_t p, std::size_t s) const
    {
        const SetpointOutcome& o = results[s];
        const std::int64_t began = o.previousEnd != 0 ? o.previousEnd - 1 : o.cross;
        const auto r = Read(p, start_, o.stableEnd, -1);
        if (r.empty()) return 0.0;
        std::size_t first = 0;
        while (first < r.size() && r[first].t < began) ++first;
        if (first > 0) --first;
        return r.back().x - r[first].x;
    }

    bool Passes() const
    {
        for (std::size_t s = 0; s < results.size(); ++s) {
            const SetpointOutcome& o = results[s];
            const VeskReportDef::Setpoint& sp = def_.SetpointList[s];
            const double low = sp.Value + sp.ToleranceLow;
            const double high = sp.Value + sp.ToleranceHigh;
            if (o.stableEnd > end_) return false;
            for (std::size_t p : ByName())
                for (const Reading& r : Read(p, o.stableStart, o.stableEnd, sp.SequenceNumber))
                    if (!Inside(r.x, low, high)) return false;
            const bool rising = Approach(ByName().front(), s) > 0.0;
            for (std::size_t p : survey_)
                for (const Reading& r : Read(p, o.cross, o.stableEnd, sp.SequenceNumber))
                    if (rising ? Above(r.x, high) : Below(r.x, low)) return false;
        }
        return true;
    }

    int Number(std::size_t s) const { return def_.SetpointList[s].SequenceNumber; }
    const std::vector<std::size_t>& Survey() const { return survey_; }
    std::int64_t ReportStart() const { return start_; }

    std::vector<SetpointOutcome> results;

private:
    const VeskReportDef& def_;
    const Recording& rec_;
    std::int64_t start_ = 0, end_ = 0, window_ = 0;
    std::vector<std::size_t> survey_;
};

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return std::string(text) == "-0.0" ? "0.0" : text;
}

std::string Duration(std::int64_t ms)
{
    if (ms < 0) ms = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms % 3600000 / 60000), static_cast<long long>(ms % 60000 / 1000));
    return text;
}

std::string When(std::int64_t ms)
{
    const auto t = platform::FromMillis1601(ms);
    return t ? docwright_test::Text(*t) : "invalid";
}

// The settings a new survey starts from: the shipped "default" profile's.
struct ProfileSettings {
    double threshold = 0, stablePeriod = 0;
    int sampleStep = 0, precision = 0;
};

ProfileSettings DefaultProfile(const std::string& database)
{
    ProfileSettings settings;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT MonitoringTreshold, StablePeriod, SampleCount, FloatPrecision FROM Profile "
                                 "WHERE Name = 'default'",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        settings.threshold = sqlite3_column_double(statement, 0);
        settings.stablePeriod = sqlite3_column_double(statement, 1);
        settings.sampleStep = sqlite3_column_int(statement, 2);
        settings.precision = sqlite3_column_int(statement, 3);
    } else {
        ADD_FAILURE() << "no profile \"default\" in the template";
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return settings;
}

// The shapes. Setpoints of ±5 but where said; the default profile's threshold of 50 and stable
// period of 30 minutes. Points 6 and 7 are the control thermocouples.
constexpr double kOffsets[kPoints] = {-1.2, -0.6, 0.0, 0.4, 0.9, 1.5, -0.3, 0.6};
constexpr int kLags[kPoints] = {0, 1, 2, 1, 3, 2, 0, 0};

OracleCase Shape(const char* name, unsigned seed, double startLevel, std::vector<Step> steps,
                 std::vector<SetpointSpec> setpoints)
{
    OracleCase c{name, seed, startLevel, std::move(steps), std::move(setpoints), {}, {}};
    std::copy(std::begin(kOffsets), std::end(kOffsets), c.offset);
    std::copy(std::begin(kLags), std::end(kLags), c.lag);
    return c;
}

const std::vector<Step> kThreeRises = {{0, 850.0, 40, 2.0}, {120, 1000.0, 30, 2.5}, {240, 1100.0, 20, 1.5}};

std::vector<OracleCase> Cases()
{
    std::vector<OracleCase> cases;
    cases.push_back(Shape("three_rises_delayed_start", 11, 20.0, kThreeRises,
                          {{850, -5, 5, 1, 10}, {1000, -5, 5, 1, 10}, {1100, -5, 5, 1, 10}}));
    cases.push_back(Shape("three_rises_automatic_start", 12, 20.0, kThreeRises,
                          {{850, -5, 5, 2, 0}, {1000, -5, 5, 2, 0}, {1100, -5, 5, 2, 0}}));
    cases.push_back(Shape("three_rises_fixed_start", 13, 20.0, kThreeRises,
                          {{850, -5, 5, 0, 67}, {1000, -5, 5, 0, 183}, {1100, -5, 5, 0, 300}}));
    {
        // TC4 follows the furnace twelve minutes late: the tolerance entry and the windows wait for it.
        OracleCase c = Shape("slow_thermocouple_automatic_start", 14, 20.0, kThreeRises,
                             {{850, -5, 5, 2, 0}, {1000, -5, 5, 2, 0}, {1100, -5, 5, 1, 5}});
        c.lag[3] = 12;
        cases.push_back(c);
    }
    // Cooling from 1100 to 1000 and on to 850: both setpoints approached from above.
    cases.push_back(Shape("approached_from_above", 15, 1100.0, {{20, 1000.0, 20, 2.0}, {160, 850.0, 40, 3.0}},
                          {{1000, -5, 5, 1, 10}, {850, -5, 5, 2, 0}}));
    {
        // Eight degrees past 1000 on the way up: the survey fails, the table shows how far.
        OracleCase c = Shape("overshoot_past_the_band", 16, 20.0, {{0, 850.0, 40, 2.0}, {120, 1000.0, 20, 8.0}},
                             {{850, -5, 5, 1, 10}, {1000, -5, 5, 1, 10}});
        cases.push_back(c);
    }
    {
        // TC3 reads eight degrees low all along: inside the threshold, never within tolerance.
        OracleCase c = Shape("thermocouple_never_within_tolerance_fixed_start", 17, 20.0, kThreeRises,
                             {{850, -5, 5, 0, 67}, {1000, -5, 5, 0, 183}});
        c.offset[2] = -8.0;
        cases.push_back(c);
    }
    {
        // The same with delayed starts: TC3 comes within the tolerance of 850 only on its way to
        // 1000, and the stable period of 850 is counted from there.
        OracleCase c = Shape("thermocouple_within_tolerance_only_on_the_next_ramp", 18, 20.0, kThreeRises,
                             {{850, -5, 5, 1, 10}, {1000, -5, 5, 1, 10}});
        c.offset[2] = -8.0;
        cases.push_back(c);
    }
    {
        // At the last setpoint it never does: no report.
        OracleCase c = Shape("thermocouple_never_within_tolerance_delayed_start", 35, 20.0, kThreeRises,
                             {{1100, -5, 5, 1, 10}});
        c.offset[2] = -8.0;
        c.refused = Docwright::CALC_FAILED;
        cases.push_back(c);
    }
    {
        // TC1 and TC5 corrected, at 850 by both lists and at 1000 by the instrument's only;
        // TC6 corrected out of the band at 1100; the control thermocouple TC7 never.
        OracleCase c = Shape("corrections", 19, 20.0, kThreeRises,
                             {{850, -5, 5, 1, 10}, {1000, -5, 5, 2, 0}, {1100, -5, 5, 1, 10}});
        c.tcCorrections = {{0, 0, 1.5}, {0, 4, -0.7}, {2, 5, 3.4}, {0, 0, 9.0}, {1, 6, 2.0}};
        c.instrumentCorrections = {{0, 0, -0.4}, {1, 4, 0.3}, {0, 6, -3.0}};
        cases.push_back(c);
    }
    {
        // A lost reading within the first stable period (the step there is two minutes) and a
        // recorder paused for ten minutes during the second hold after its stable period.
        OracleCase c = Shape("lost_reading_and_pause", 20, 20.0, kThreeRises,
                             {{850, -5, 5, 1, 10}, {1000, -5, 5, 2, 0}, {1100, -5, 5, 1, 10}});
        c.pauses = {{75, 1}, {225, 10}};
        cases.push_back(c);
    }
    {
        // Noisier readings in a wider band, searched automatically.
        OracleCase c = Shape("noisy_wide_band_automatic_start", 21, 20.0, {{0, 850.0, 40, 4.0}, {150, 1000.0, 30, 4.0}},
                             {{850, -10, 10, 2, 0}, {1000, -10, 10, 2, 0}});
        c.noise = 1.5;
        cases.push_back(c);
    }
    {
        // Readings without scatter: every window of a hold is as flat as the next, the earliest wins.
        OracleCase c = Shape("readings_without_scatter_automatic_start", 22, 20.0, kThreeRises,
                             {{850, -5, 5, 2, 0}, {1000, -5, 5, 2, 0}, {1100, -5, 5, 2, 0}});
        c.noise = 0.0;
        cases.push_back(c);
    }
    {
        // Thermocouples listed last to first and setpoints numbered out of their order: corrections
        // follow the numbers, the rows the list, the leave time the tag names (TC1, the first name,
        // leaves the band four minutes after the others).
        OracleCase c = Shape("listed_out_of_order", 23, 20.0, kThreeRises,
                             {{850, -5, 5, 1, 10}, {1000, -5, 5, 2, 0}, {1100, -5, 5, 1, 7}});
        c.numbers = {2, 0, 1};
        c.reversedList = true;
        c.lag[0] = 4;
        c.tcCorrections = {{2, 1, 0.8}, {0, 3, -1.1}, {1, 5, 0.5}};
        cases.push_back(c);
    }
    {
        // TC6 reads close under the upper limit, a tenth past it now and then: no window of the
        // stable period's length stays within the band, and the stable period starts at the
        // tolerance entry.
        OracleCase c = Shape("no_flat_window_automatic_start", 26, 20.0, kThreeRises,
                             {{850, -5, 5, 2, 0}, {1000, -5, 5, 1, 10}});
        c.offset[5] = 4.8;
        c.lag[5] = 0;
        cases.push_back(c);
    }
    // From 850 to 880, whose threshold the furnace is within all through the first hold.
    cases.push_back(Shape("overlapping_bands", 27, 20.0, {{0, 850.0, 40, 2.0}, {120, 880.0, 10, 1.0}},
                          {{850, -5, 5, 1, 10}, {880, -5, 5, 2, 0}}));
    {
        // A reading every ten seconds: the window search counts 180 readings to its window.
        OracleCase c = Shape("ten_second_readings", 28, 20.0, kThreeRises,
                             {{850, -5, 5, 2, 0}, {1000, -5, 5, 1, 10}, {1100, -5, 5, 0, 300}});
        c.tenths = 100;
        c.pauses = {{900, 1}};
        cases.push_back(c);
    }
    {
        // A reading every 10.5 seconds: crossings and window starts fall on half seconds, stable
        // periods are counted in whole seconds from them.
        OracleCase c = Shape("readings_on_half_seconds", 29, 20.0, kThreeRises,
                             {{850, -5, 5, 1, 10}, {1000, -5, 5, 2, 0}, {1100, -5, 5, 0, 301}});
        c.tenths = 105;
        cases.push_back(c);
    }
    {
        // A fixed stable period starting before TC4, twelve minutes late, is within tolerance:
        // TC4 has no overshoot before it, and fails the survey inside it.
        OracleCase c = Shape("fixed_start_before_a_late_thermocouple", 31, 20.0, kThreeRises,
                             {{850, -5, 5, 0, 44}, {1000, -5, 5, 1, 10}});
        c.lag[3] = 12;
        cases.push_back(c);
    }
    // Bands wider on one side than the other: the lower limit is the setpoint plus its (negative)
    // offset.
    cases.push_back(Shape("lopsided_bands", 32, 20.0, kThreeRises,
                          {{850, -2, 8, 1, 10}, {1000, -9, 3.5, 2, 0}, {1100, -4, 1.8, 0, 300}}));
    {
        // A stable period of 30.7 minutes lasts 30 whole minutes; the window search and the data
        // check take the fraction.
        OracleCase c = Shape("stable_period_with_a_fraction", 33, 20.0, kThreeRises,
                             {{850, -5, 5, 1, 10}, {1000, -5, 5, 2, 0}, {1100, -5, 5, 2, 0}});
        c.stablePeriod = 30.7;
        cases.push_back(c);
    }
    // Heated to 850 and 1000, then cooled back to 850 and on to 700: the bands of the last two
    // were passed on the way up.
    cases.push_back(Shape("back_down_to_setpoints_passed_on_the_way_up", 34, 20.0,
                          {{0, 850.0, 40, 2.0}, {110, 1000.0, 30, 2.0}, {200, 850.0, 30, 2.0}, {280, 700.0, 20, 1.5}},
                          {{850, -5, 5, 1, 10}, {1000, -5, 5, 2, 0}, {850, -5, 5, 2, 0}, {700, -5, 5, 1, 5}}));
    {
        // Control thermocouples numbered as the survey ones, with corrections for the numbers
        // they share: only TC1 and TC2 take them.
        OracleCase c = Shape("control_thermocouples_numbered_from_zero", 36, 20.0, kThreeRises,
                             {{850, -5, 5, 1, 10}, {1000, -5, 5, 2, 0}, {1100, -5, 5, 0, 300}});
        c.controlFromZero = true;
        c.tcCorrections = {{0, 0, 1.2}, {1, 1, -0.9}, {2, 0, 0.6}};
        c.instrumentCorrections = {{2, 1, 0.4}};
        cases.push_back(c);
    }
    // Stable periods of one reading's length and shorter: no window of one reading or none can be
    // fitted a line, the search finds none and the period starts at the tolerance entry.
    for (const double minutes : {1.0, 0.5}) {
        OracleCase c = Shape(minutes == 1.0 ? "stable_period_of_one_reading" : "stable_period_shorter_than_a_reading",
                             37, 20.0, kThreeRises, {{850, -5, 5, 2, 0}, {1000, -5, 5, 1, 3}});
        c.stablePeriod = minutes;
        cases.push_back(c);
    }
    {
        // TC3 never within the threshold of the last setpoint: a fixed start makes no report either.
        OracleCase c = Shape("thermocouple_never_within_the_threshold_fixed_start", 38, 20.0, kThreeRises,
                             {{850, -5, 5, 1, 10}, {1100, -5, 5, 0, 300}});
        c.offset[2] = -60.0;
        c.refused = Docwright::CALC_FAILED;
        cases.push_back(c);
    }
    {
        // Every other reading lost around the tolerance entry at 1000: the window search takes
        // its reading step (two minutes) from its first two readings, and counts its window in
        // those steps although the readings go on a minute apart.
        OracleCase c = Shape("lost_readings_at_the_tolerance_entry", 39, 20.0, kThreeRises,
                             {{850, -5, 5, 2, 0}, {1000, -5, 5, 2, 0}, {1100, -5, 5, 2, 0}});
        for (int k = 140; k <= 160; ++k) c.pauses.push_back({k, 1});
        cases.push_back(c);
    }
    // Furnaces drawn at random from fixed seeds: two or three holds up or down, each thermocouple
    // its own offset and lag, scatter, lopsided bands, any stability start, corrections.
    for (unsigned seed = 101; seed <= 110; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const double levels[] = {650.0, 760.0, 850.0, 1000.0, 1100.0};
        const int holds = 2 + pick(2);
        std::vector<Step> steps;
        std::vector<SetpointSpec> setpoints;
        double previous = pick(4) == 0 ? 1150.0 : 20.0;
        const double start = previous;
        for (int h = 0; h < holds; ++h) {
            double level = levels[pick(5)];
            while (level == previous) level = levels[pick(5)];
            const int ramp = 10 + pick(4) * 10;
            const int minute = h == 0 ? pick(10) : 20 + h * 110 + pick(10);
            steps.push_back({minute, level, ramp, pick(5) * 0.7});
            const double low = -(3.0 + pick(8));
            const double high = 3.0 + pick(8) * 0.5;
            const int criteria = pick(3);
            setpoints.push_back({level, low, high, criteria, criteria == 0 ? minute + ramp + 10 + pick(15) : pick(15)});
            previous = level;
        }
        static std::vector<std::string> names(111);
        names[seed] = "random_" + std::to_string(seed);
        OracleCase c = Shape(names[seed].c_str(), seed, start, steps, setpoints);
        for (int p = 0; p < kPoints; ++p) {
            c.offset[p] = (pick(31) - 15) / 10.0;
            c.lag[p] = pick(6);
        }
        c.noise = pick(6) / 10.0;
        for (int n = pick(4); n > 0; --n)
            (pick(2) == 0 ? c.tcCorrections : c.instrumentCorrections)
                .push_back({pick(holds), pick(kPoints), (pick(41) - 20) / 10.0});
        cases.push_back(c);
    }
    // A fixed stable period from before the report start, and one from the report period's ramp
    // before the furnace came within the threshold: each lies before the first crossing.
    cases.push_back(Shape("fixed_start_before_the_report_start", 30, 20.0, kThreeRises, {{850, -5, 5, 0, -10}}));
    cases.back().refused = Docwright::CALC_BAD_ARGUMENT;
    cases.push_back(Shape("fixed_start_before_the_crossing", 31, 20.0, kThreeRises, {{850, -5, 5, 0, 5}}));
    cases.back().refused = Docwright::CALC_BAD_ARGUMENT;
    // A fixed stable period ending on the last reading, and one a minute past it (each history
    // file's first reading follows the last one's of the file before by two intervals: the
    // readings end at 16:01).
    cases.push_back(Shape("stable_period_ending_on_the_report_end", 24, 20.0, kThreeRises,
                          {{850, -5, 5, 1, 10}, {1100, -5, 5, 0, 331}}));
    cases.push_back(Shape("stable_period_ending_after_the_report_end", 25, 20.0, kThreeRises,
                          {{850, -5, 5, 1, 10}, {1100, -5, 5, 0, 332}}));
    cases.back().refused = Docwright::CALC_BAD_ARGUMENT;
    return cases;
}

class ReportOracleTest : public docwright_test::LayoutTest, public ::testing::WithParamInterface<OracleCase> {
protected:
    static void SetUpTestSuite() { OpenDataFolder("docwright_oracle_", "", true); }

    void CreateAndCompare(const OracleCase& c);
};

void ReportOracleTest::CreateAndCompare(const OracleCase& c)
{
    ixorplugincreator::SetPluginFolder(DOCWRIGHT_BIN_DIR);
    const platform::ScopedEnv zone("TZ", "UTC");
    const ProfileSettings profile = DefaultProfile((Folder() / "vesk.data").string());
    Localization::GetInst()->SetFloatPrecision(profile.precision);
    ASSERT_EQ(profile.precision, 1);  // the expected texts below carry one decimal

    Recording recording = Record(c);
    quvotest::ScratchFolder folder;
    quvotest::GroupSpec group = docwright_test::FurnaceGroup();
    group.interval = static_cast<std::uint64_t>(c.tenths);
    group.startTicks = quvotest::TicksAfterNewYear(group, docwright_test::On14th(10, 0)) - group.interval;
    group.samplesPerFile = Readings(c) / 3;
    group.files = 3;
    group.value = [&](int k, std::size_t p) { return recording.values[p][static_cast<std::size_t>(k)]; };
    group.intervalBefore = [&](int k) {
        for (const auto& [at, intervals] : c.pauses)
            if (at == k) return group.interval * static_cast<std::uint64_t>(intervals + 1);
        return group.interval;
    };
    for (const quvotest::Written& w : quvotest::WriteGroup(folder.Path(), group))
        recording.times.push_back(platform::ToMillis1601(quvotest::HistoryTime(group, w.ticks)));
    ASSERT_EQ(recording.times.size(), static_cast<std::size_t>(Readings(c)));

    docwright_test::DescribeFurnaceSurvey(def, folder.Path(), 5.0);
    def.ReportEnd = *platform::FromMillis1601(recording.times.back());
    def.MonitoringThreshold = profile.threshold;
    def.StablePeriod = c.stablePeriod > 0.0 ? c.stablePeriod : profile.stablePeriod;
    def.SampleStep = profile.sampleStep;
    def.ProfileName = "default";
    def.PdfFilePath = folder.Path();
    def.ReportTargets = 1;
    namespace content = ReportTessel::content;
    def.ReportContent = content::kSummary | content::kSummaryChart | content::kRampUpTimes | content::kLagTimes |
                        content::kControlTables;
    def.Result = VeskReportDef::RESULT_AUTO;
    def.SetpointList.clear();
    if (c.controlFromZero)
        for (Tc& tc : def.TcList)
            if (tc.Type == Tc::TYPE_CONTROL) tc.SequenceNumber -= kSurvey;
    if (c.reversedList) std::reverse(def.TcList.begin(), def.TcList.end());
    for (std::size_t s = 0; s < c.setpoints.size(); ++s) {
        const SetpointSpec& sp = c.setpoints[s];
        const int n = c.numbers.empty() ? static_cast<int>(s) : c.numbers[s];
        def.SetpointList.push_back({n, "", sp.value, sp.high, sp.low});
        SYSTEMTIME start = platform::kTimeNotSet;
        if (sp.criteria == 0) start = *platform::FromMillis1601(platform::ToMillis1601(def.ReportStart) + sp.start * kMinute);
        if (sp.criteria == 1) start.wMinute = static_cast<std::uint16_t>(sp.start);
        def.StabilityStartDefList.push_back({n, sp.criteria, start});
    }
    def.UseTcCorrection = c.tcCorrections.empty() ? 0 : 1;
    def.TcCorrectionList = c.tcCorrections;
    def.UseInstrumentCorrection = c.instrumentCorrections.empty() ? 0 : 1;
    def.InstrumentCorrectionList = c.instrumentCorrections;

    Oracle oracle(def, recording);
    int expectedRc = oracle.Prepare();
    if (expectedRc == 0) expectedRc = oracle.CheckData();
    ASSERT_EQ(expectedRc, c.refused) << "the shape does not make the report it was made for";

    ReportTessel::ReportDocument* out = nullptr;
    std::string error;
    const int rc = Docwright::CreateReportDocument(&def, &out, &error);
    std::unique_ptr<ReportTessel::ReportDocument, void (*)(ReportTessel::ReportDocument*)> created(
        out, Docwright::ReleaseReportDocument);
    ASSERT_EQ(rc, expectedRc) << error;
    if (rc != 0) return;
    EXPECT_EQ(def.Result, oracle.Passes() ? VeskReportDef::RESULT_PASS : VeskReportDef::RESULT_FAIL);

    const auto* temperatures = created->GetElementAs<ReportTessel::TcTemperature>();
    const auto* deviations = created->GetElementAs<ReportTessel::TcDeviation>();
    const auto* ctemperatures = created->GetElementAs<ReportTessel::CTcTemperature>();
    const auto* cdeviations = created->GetElementAs<ReportTessel::CTcDeviation>();
    const auto* maxDiff = created->GetElementAs<ReportTessel::TcMaxDiff>();
    const auto* threshold = created->GetElementAs<ReportTessel::Threshold>();
    const auto* overshoot = created->GetElementAs<ReportTessel::MaxOverShoot>();
    const auto* ramp = created->GetElementAs<ReportTessel::RampUpTimeTable>();
    const auto* lag = created->GetElementAs<ReportTessel::LagTimeTable>();
    const auto* summary = created->GetElementAs<ReportTessel::SummaryReading>();
    const auto* trends = created->GetElementAs<ReportTessel::TrendList>();
    ASSERT_TRUE(temperatures && deviations && ctemperatures && cdeviations && maxDiff && threshold && overshoot &&
                ramp && lag && summary && trends);
    ASSERT_EQ(threshold->Data.Cells.size(), 1u);
    EXPECT_EQ(threshold->Data.Cells[0].Text, Number(def.MonitoringThreshold));
    ASSERT_EQ(trends->Summary.SetpointInfos.size(), oracle.results.size());
    // Rows in the definition's order, each thermocouple by its kind and number.
    std::vector<std::string> surveyRows{"", ""};
    std::vector<std::string> controlRows{"", ""};
    for (const Tc& tc : def.TcList)
        (tc.Type == Tc::TYPE_NORMAL ? surveyRows : controlRows)
            .push_back((tc.Type == Tc::TYPE_NORMAL ? "TC" : "CTC") + std::to_string(tc.SequenceNumber + 1));
    EXPECT_EQ(docwright_test::RowLabels(temperatures->Config.Block), surveyRows);
    EXPECT_EQ(docwright_test::RowLabels(deviations->Config.Block), surveyRows);
    EXPECT_EQ(docwright_test::RowLabels(ctemperatures->Config.Block), controlRows);
    EXPECT_EQ(docwright_test::RowLabels(cdeviations->Config.Block), controlRows);
    surveyRows.erase(surveyRows.begin());
    EXPECT_EQ(docwright_test::RowLabels(overshoot->Config.Block), surveyRows);
    for (const auto* blocks : {&temperatures->Data.Blocks, &deviations->Data.Blocks, &ctemperatures->Data.Blocks,
                               &cdeviations->Data.Blocks, &maxDiff->Data.Blocks, &overshoot->Data.Blocks,
                               &ramp->Data.Blocks, &lag->Data.Blocks, &summary->Data.Blocks})
        EXPECT_EQ(blocks->size(), oracle.results.size());

    std::int64_t previousEnd = oracle.ReportStart();
    const std::int64_t step = std::max<std::int64_t>(10, std::int64_t{def.SampleStep} * kMinute);
    for (std::size_t s = 0; s < oracle.results.size(); ++s) {
        const SetpointOutcome& o = oracle.results[s];
        const VeskReportDef::Setpoint& sp = def.SetpointList[s];
        SCOPED_TRACE(::testing::Message() << "setpoint " << sp.Value << ": crossing " << When(o.cross) << ", stable "
                                          << When(o.stableStart) << " to " << When(o.stableEnd));
        const auto& info = trends->Summary.SetpointInfos[s];
        EXPECT_EQ(docwright_test::Text(info.StartTime), When(o.cross));
        EXPECT_EQ(docwright_test::Text(info.MiddleTime), When(o.stableStart));
        EXPECT_EQ(docwright_test::Text(info.EndTime), When(o.stableEnd));

        // Per thermocouple, lowest and highest over the stable period.
        int row = 2;
        int crow = 2;
        for (std::size_t p = 0; p < def.TcList.size(); ++p) {
            const bool control = def.TcList[p].Type != Tc::TYPE_NORMAL;
            const auto r = oracle.Read(p, o.stableStart, o.stableEnd, control ? -1 : sp.SequenceNumber);
            double low = std::numeric_limits<double>::max();
            double high = -low;
            for (const Reading& x : r) {
                low = std::min(low, x.x);
                high = std::max(high, x.x);
            }
            const auto& values = control ? ctemperatures->Data.Blocks.at(s) : temperatures->Data.Blocks.at(s);
            const auto& devs = control ? cdeviations->Data.Blocks.at(s) : deviations->Data.Blocks.at(s);
            const int at = control ? crow++ : row++;
            SCOPED_TRACE(::testing::Message() << "point " << p + 1);
            EXPECT_EQ(CellAt(values, 1, at), Number(low));
            EXPECT_EQ(CellAt(values, 2, at), Number(high));
            EXPECT_EQ(CellAt(devs, 1, at), Number(low - sp.Value));
            EXPECT_EQ(CellAt(devs, 2, at), Number(high - sp.Value));
        }
        EXPECT_EQ(CellAt(temperatures->Data.Blocks.at(s), 1, 0), Number(sp.Value));
        EXPECT_EQ(CellAt(maxDiff->Data.Blocks.at(s), 0, 1), Number(std::fabs(o.highest - o.lowest)));
        const auto& sum = summary->Data.Blocks.at(s);
        EXPECT_EQ(CellAt(sum, 1, 2), Number(o.lowest));
        EXPECT_EQ(CellAt(sum, 1, 3), Number(o.lowest - sp.Value));
        EXPECT_EQ(CellAt(sum, 1, 4), "TC" + std::to_string(o.lowestTc + 1));
        EXPECT_EQ(CellAt(sum, 2, 2), Number(o.highest));
        EXPECT_EQ(CellAt(sum, 2, 3), Number(o.highest - sp.Value));
        EXPECT_EQ(CellAt(sum, 2, 4), "TC" + std::to_string(o.highestTc + 1));

        // Overshoot: the first survey point's change tells the direction; each point's extreme
        // from its band entry to the stable start.
        const double low = sp.Value + sp.ToleranceLow;
        const double high = sp.Value + sp.ToleranceHigh;
        const bool rising = oracle.Approach(oracle.Survey().front(), s) > 0.0;
        for (std::size_t k = 0; k < oracle.Survey().size(); ++k) {
            const std::size_t p = oracle.Survey()[k];
            std::string expected = "<none>";
            // A point that goes from short of the band to past it between two readings overshoots
            // from the reading past it on: taking its later entry from the far side would hide the
            // overshoot.
            double before = std::numeric_limits<double>::quiet_NaN();
            for (const Reading& x : oracle.Read(p, oracle.ReportStart(), o.cross - 1, sp.SequenceNumber)) before = x.x;
            for (const Reading& entry : oracle.Read(p, o.cross, o.stableEnd, sp.SequenceNumber)) {
                const bool short_ = rising ? Below(before, low) : Above(before, high);
                const bool past = rising ? Above(entry.x, high) : Below(entry.x, low);
                before = entry.x;
                if (!Inside(entry.x, low, high) && !(past && short_)) continue;
                const auto r = oracle.Read(p, entry.t, o.stableStart, sp.SequenceNumber);
                if (!r.empty()) {
                    double extreme = r.front().x;
                    for (const Reading& x : r) extreme = rising ? std::max(extreme, x.x) : std::min(extreme, x.x);
                    expected = Number(extreme - sp.Value);
                }
                break;
            }
            EXPECT_EQ(CellAt(overshoot->Data.Blocks.at(s), 1, static_cast<int>(k) + 1), expected) << "TC" << p + 1;
        }

        // Ramp-up to the arrival: the crossing (moved onto the data tables' grid of a fixed
        // start), or the last window start of the automatic search.
        const int criteria = c.setpoints[s].criteria;
        std::int64_t arrival = o.cross;
        if (criteria == 0) {
            const std::int64_t t0 = o.stableStart - (o.stableStart - o.cross) / step * step;
            arrival = o.cross < t0 ? t0 : t0 + step;
        } else if (criteria == 2) {
            // A search that found no window leaves its times unset; the ramp then ends where the
            // stable period fell back to (the tolerance entry), not at a time before the report.
            arrival = o.lastStable != 0 ? o.lastStable : o.stableStart;
        }
        EXPECT_EQ(CellAt(ramp->Data.Blocks.at(s), 0, 1), Duration(arrival - previousEnd));
        // The next ramp is timed from the reading that left this band, not from just after it.
        previousEnd = o.leave;
        EXPECT_EQ(CellAt(lag->Data.Blocks.at(s), 0, 1), Duration(o.lastStable - o.firstStable));
    }
}

TEST_P(ReportOracleTest, EveryFigureAndTheVerdictFollowTheSurveyRules)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            docwright_test::ExitWithChecks([&] { CreateAndCompare(GetParam()); });
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReportOracleTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OracleCase>& param) { return std::string(param.param.name); });

}  // namespace
