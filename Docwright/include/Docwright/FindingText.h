// The words of the findings that both the report and the window tell (a stretch without readings
// inside a hold, a hold not recorded), worded once in the report's lexicon: told in two places by
// two sets of words, the two disagreed on what happened and on what can mend it.
#pragma once

#include <cstdint>
#include <string>

#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"

namespace Docwright {

// How the teller names the finding's thermocouple and setpoint and prints its readings and limits;
// the times are the recording's, printed by InstantText.
struct FindingNames {
    std::string Tag{};
    std::string Setpoint{};
    std::string (*Number)(double) = nullptr;  // null: NumberToText
};

// The sentence that names a stretch without readings (READINGS_MISSING, After to Until): the
// thermocouple's, or with Every that of every survey thermocouple (the recorder recorded nothing).
std::string ReadingsGapText(const CalcFailure& failure, const FindingNames& names, const SurveyClock& clock);

// Why a stretch without readings inside a setpoint's hold (READINGS_MISSING, IN_HOLD) stops the
// report, and what can work, to follow the sentence that names it. With a history file that stands
// for the stretch (Passed), copying the files again can bring the readings back. Without one the
// recorder recorded nothing: only a Real Time start whose whole stable period (`stablePeriod`
// minutes, counted as the computation counts them) lies between the first crossing (Crossing) and
// the stretch can judge the setpoint, and the text names those starts or says that none fits.
std::string HoldBreakText(const CalcFailure& failure, const FindingNames& names, double stablePeriod,
                          const SurveyClock& clock);

// A hold not recorded (HOLD_NOT_RECORDED): the recording begins at After within the monitoring
// band, and Tag reads Reading at Until past it inside the stable period. Nothing was recorded
// before, so the files are whole and a copy brings nothing back: the advice is what can work.
std::string HoldNotRecordedText(const CalcFailure& failure, const FindingNames& names, const SurveyClock& clock);

// The setpoint the survey lists after the one numbered `sequenceNumber`: the one a leave of it is
// measured into. Null for the last setpoint, or a number the survey does not hold.
inline const VeskReportDef::Setpoint* SetpointAfter(const VeskReportDef& def, int sequenceNumber)
{
    for (std::size_t i = 0; i + 1 < def.SetpointList.size(); ++i)
        if (def.SetpointList[i].SequenceNumber == sequenceNumber) return &def.SetpointList[i + 1];
    return nullptr;
}

// Whether a file passed over for a stretch ending at `until` is one out of the recorder's order: the
// plug-in lists a file that begins before the one before it ends as damaged past the stretch's last
// reading with no next start, as where its readings lie cannot be told.
inline bool IsUnplacedFile(const Fetchwell::ReadFault& file, std::int64_t until)
{
    return file.Kind == HdaFaultKind::Damaged && file.NextStart == 0 && file.Time >= until;
}

}  // namespace Docwright
