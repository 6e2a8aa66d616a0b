// The data check and the pass/fail evaluation over the stable periods found for every setpoint.
#include <algorithm>
#include <cmath>

#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"

namespace Docwright {
namespace {

constexpr char kInsufficientData[] = "Insufficient data";

bool IsSurveyTc(const TcTagInfo& info)
{
    return info.Thermocouple != nullptr && info.Thermocouple->Type == VeskReportDef::Thermocouple::TYPE_NORMAL;
}

}  // namespace

int SurveyCalc::CheckData()
{
    if (definition_ == nullptr) return CALC_FAILED;
    const double length = definition_->StablePeriod * 60.0 * 1000.0;
    if (!(std::fabs(length) < 9.0e18)) return CALC_FAILED;
    const auto windowMs = static_cast<std::int64_t>(length);
    // Measured from the report start, not from the stable start.
    const std::int64_t needed = InstantMs(reportStart_) + windowMs;
    for (const auto& [number, result] : setpoints_) {
        for (const auto& [tag, info] : tcTags_) {
            if (!IsSurveyTc(info)) continue;
            Readings readings;
            const int rc = HasSource(tag) ? ViewRecorded(tag, &result->StableStart, &result->StableEnd, &lent_, &readings)
                                          : CALC_FAILED;
            if (rc != CALC_OK) {
                errorText_ = kInsufficientData;
                return rc;
            }
            std::int64_t latest = 0;
            for (std::size_t i = 0; i < readings.Count; ++i) latest = std::max(latest, readings.Times[i]);
            if (latest < needed) {
                if (readings.Count == 0)
                    Fail(kInsufficientData, {CalcFailure::READINGS_MISSING, tag, number, 0.0, 0.0, result->StableStart,
                                             result->StableEnd});
                else
                    errorText_ = kInsufficientData;
                return CALC_NO_DATA;
            }
        }
    }
    return CALC_OK;
}

int SurveyCalc::EvaluateResult()
{
    if (definition_ == nullptr) return CALC_FAILED;
    for (const auto& [number, result] : setpoints_) {
        if (InstantMs(result->StableEnd) > InstantMs(definition_->ReportEnd)) return CALC_FAILED;
        const VeskReportDef::Setpoint& setpoint = *result->Setpoint;
        const double low = setpoint.Value + setpoint.ToleranceLow;
        const double high = setpoint.Value + setpoint.ToleranceHigh;
        bool directionKnown = false;
        bool rising = true;
        std::vector<std::string> tags;
        for (const auto& [tag, info] : tcTags_) {
            if (!IsSurveyTc(info)) continue;
            tags.push_back(tag);
            if (!HasSource(tag)) return CALC_FAILED;
            const double correction = number >= 0 ? GetCorrection(tag, number) : 0.0;
            Readings readings;
            if (const int rc = ViewRecorded(tag, &result->StableStart, &result->StableEnd, &lent_, &readings); rc != CALC_OK)
                return rc;
            for (std::size_t i = 0; i < readings.Count; ++i) {
                const double x = readings.Values[i] + correction;
                if (BelowLimit(x, low) || AboveLimit(x, high)) return CALC_FAILED;
            }
            if (!directionKnown) {
                // The first survey tag in name order decides; a failed read counts as rising.
                double change = 1.0;
                GetValueChange(&change, tag, &result->PeriodInfo.FirstCrossTime, &result->StableEnd);
                rising = change > 0.0;
                directionKnown = true;
            }
        }
        Fetchwell::DeviationInfo extremes[2];
        if (const int rc = FindExtremes(extremes, tags, &result->PeriodInfo.FirstCrossTime, &result->StableEnd,
                                        setpoint.Value, number);
            rc != CALC_OK)
            return rc;
        if (rising ? AboveLimit(extremes[1].MaxValue, high) : BelowLimit(extremes[0].MinValue, low)) return CALC_FAILED;
    }
    return CALC_OK;
}

}  // namespace Docwright
