// Report texts, text styles, colours, numbers, dates and labels as the element builders write them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Docwright/SurveyTime.h"
#include "Tessel/TextParamDef.h"
#include "platform/recording_clock.h"
#include "Tessel/VeskReportDef.h"
#include "VeskDb/VeskDbLayout.h"

namespace Docwright {

// The lexicon's report text of a key in the report language, "$" + key when the lexicon lacks
// it, empty for an empty key; "$TemperatureFormat" inside becomes the display temperature unit.
std::string TranslateReportText(const std::string& key);
// A layout text style with its font; a missing style or font converts to all zeros.
void ToTextParamDef(ReportTessel::TextParamDef* out, const VeskDb::VeTextParam* style);
// "R.G.B" as 0x00BBGGRR: each part read as atoi reads it, not limited to 0..255; 0 for a text
// without two points or one that starts with a point.
COLORREF ParseColor(std::string_view text);
// The value with the process-wide float precision.
std::string NumberToText(double value);
// The value with `decimals` decimals; the process-wide precision is neither read nor changed.
std::string NumberToText(double value, int decimals);
// Date, or date and time, in the stored formats; empty for years up to 1971 (not set).
std::string DateToText(const SYSTEMTIME& time);
std::string DateTimeToText(const SYSTEMTIME& time);
// A printed time of an instant (its clock fields as `text` holds them) that says which pass it is
// where the recording's clock shows those fields twice (the hour it goes back): the lexicon's
// pattern with the clock's offset then, "02:33:00 +02:00"; elsewhere, and without a clock, the
// text as it is.
std::string WithClockPass(std::string text, std::int64_t instant, const platform::RecordingClock* clock);
// An instant of the recording as its date and time are printed wherever the report or the window
// names one: the clock fields `clock` shows then, in the stored format, with their pass where that
// clock shows them twice (WithClockPass). One printer, so that no text names a time of the
// repeated hour without saying which of its two moments it is.
std::string InstantText(const SurveyClock& clock, std::int64_t instant);
// The report's sentence on each change of the recording's clock from `from` to `to` (instants):
// when and by how much it went back or forward, that times of a repeated hour carry their
// offset and that durations are the time that passed; empty when the clock does not change then.
std::string ClockChangeText(const platform::RecordingClock& clock, std::int64_t from, std::int64_t to);
// The number a label shows for a 0-based sequence number: one more, counted past int so that
// any number a received profile carries has one.
std::string OrdinalText(int sequenceNumber);
// "TC" (survey) or "CTC" (any other type) report text + sequence number + 1.
std::string TcLabel(const ReportTessel::VeskReportDef::Thermocouple& tc);
// "SP" report text + sequence number + 1.
std::string SetpointLabel(const ReportTessel::VeskReportDef::Setpoint& setpoint);
// Every occurrence of `from` in text replaced by `to`.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace Docwright
