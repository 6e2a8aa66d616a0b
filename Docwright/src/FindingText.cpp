// The words of the findings the report and the window both tell.
#include "Docwright/FindingText.h"

#include "Docwright/ReportText.h"

namespace Docwright {

namespace {

std::string Printed(const FindingNames& names, double value)
{
    return names.Number != nullptr ? names.Number(value) : NumberToText(value);
}

}  // namespace

std::string ReadingsGapText(const CalcFailure& failure, const FindingNames& names, const SurveyClock& clock)
{
    std::string text = TranslateReportText(failure.Every ? "Error.ReadingsGapAll" : "Error.ReadingsGap");
    ReplaceAll(text, "$Tag", names.Tag);
    ReplaceAll(text, "$From", InstantText(clock, failure.After));
    ReplaceAll(text, "$Until", InstantText(clock, failure.Until));
    return text;
}

std::string HoldBreakText(const CalcFailure& failure, const FindingNames& names, double stablePeriod,
                          const SurveyClock& clock)
{
    std::string key = "Error.BreakInHold";
    std::string latest;
    const std::optional<std::int64_t> minutes = StablePeriodMinutes(stablePeriod);
    // Without a file that stands for the stretch no copy brings the readings back; a stable period
    // that ends before it may still judge the setpoint, one that begins after it would have the
    // stretch on the way to it.
    if (failure.Passed.File.empty() && minutes && *minutes >= 0 && failure.Crossing != 0) {
        const std::int64_t last = failure.After - *minutes * 60'000;
        key = last >= failure.Crossing ? "Error.PauseInHoldStartBefore" : "Error.PauseInHoldNoStart";
        latest = InstantText(clock, last);
    }
    std::string text = TranslateReportText(key);
    if (!latest.empty()) text += " " + TranslateReportText(key + "Advice");
    ReplaceAll(text, "$Setpoint", names.Setpoint);
    ReplaceAll(text, "$Crossing", InstantText(clock, failure.Crossing));
    ReplaceAll(text, "$Latest", latest);
    ReplaceAll(text, "$From", InstantText(clock, failure.After));
    ReplaceAll(text, "$Minutes", minutes ? std::to_string(*minutes) : std::string());
    return text;
}

std::string HoldNotRecordedText(const CalcFailure& failure, const FindingNames& names, const SurveyClock& clock)
{
    std::string text = TranslateReportText("Error.HoldNotRecorded") + " " +
                       TranslateReportText("Error.HoldNotRecordedAdvice");
    ReplaceAll(text, "$Setpoint", names.Setpoint);
    ReplaceAll(text, "$Tag", names.Tag);
    ReplaceAll(text, "$Reading", Printed(names, failure.Reading));
    ReplaceAll(text, "$Time", InstantText(clock, failure.Until));
    ReplaceAll(text, "$From", InstantText(clock, failure.After));
    ReplaceAll(text, "$Low", Printed(names, failure.Low));
    ReplaceAll(text, "$High", Printed(names, failure.High));
    return text;
}

}  // namespace Docwright
