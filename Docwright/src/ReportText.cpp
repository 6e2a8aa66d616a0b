// Report texts, text styles, colours, numbers, dates and labels of the element builders.
#include "Docwright/ReportText.h"

#include <cstdint>
#include <cstdlib>

#include "Localization/Localization.h"
#include "platform/systemtime.h"

namespace Docwright {

// Turns stored styles, numbers, times and sequence numbers into the text and style values that
// report elements show. Wording comes from the shared Localization instance through
// TranslateReportText, and callers then fill its $ placeholders with ReplaceAll. Times are
// formatted first and wrapped afterwards, so InstantText adds the repeated-hour marking only to a
// finished date and time. Nothing is cached here: each call asks Localization again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // An empty pattern is found at every position, so the loop below would never end.
    if (from.empty()) return;
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // pattern is not expanded again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string TranslateReportText(const std::string& key)
{
    if (key.empty()) return {};
    Localization* localization = Localization::GetInst();
    std::string text;
    localization->TranslateRep(text, key, "$" + key);
    ReplaceAll(text, "$TemperatureFormat", localization->GetTemperatureFormat());
    return text;
}

void ToTextParamDef(ReportTessel::TextParamDef* out, const VeskDb::VeTextParam* style)
{
    *out = ReportTessel::TextParamDef();
    // The reset above has already run, so a null style yields the defaults and nothing of what the
    // caller had in the target.
    if (style == nullptr) return;
    // A style without a font keeps the default font fields but still passes on its colours,
    // alignment and word break below.
    if (const VeskDb::Font* font = style->FontPtr.Get()) {
        out->lfHeight = font->Height;
        out->lfWidth = font->Width;
        out->lfEscapement = font->Escapement;
        out->lfOrientation = font->Orientation;
        out->lfWeight = font->Weight;
        out->lfItalic = font->Italic;
        out->lfUnderline = font->Underline;
        out->lfStrikeOut = font->StrikeOut;
        out->lfCharSet = font->Charset;
        out->lfOutPrecision = font->OutPrecision;
        out->lfClipPrecision = font->ClipPrecision;
        out->lfQuality = font->Quality;
        out->lfPitchAndFamily = font->PitchAndFamily;
        out->SetFaceName(font->FaceName);  // cut to 31 bytes at a character boundary
    }
    out->UseBgColor = style->UseBgColor;
    out->BgColor = static_cast<int>(ParseColor(style->BgColor));
    out->FgColor = static_cast<int>(ParseColor(style->FgColor));
    out->Align = style->Align;
    out->UseWordBreak = style->UseWordBreak;
}

// Reads "red.green.blue" in decimal into a COLORREF with red in the lowest byte: "255.128.0" gives
// 255 + 128 * 256 = 33023. Text with fewer than two dots, or starting with one, gives 0, which is
// black.
COLORREF ParseColor(std::string_view text)
{
    const std::size_t p1 = text.find('.');
    if (p1 == std::string_view::npos || p1 == 0) return 0;
    const std::size_t p2 = text.find('.', p1 + 1);
    if (p2 == std::string_view::npos) return 0;
    const auto part = [&](std::size_t from, std::size_t to) {
        // As atoi reads it, without atoi's undefined overflow.
        return static_cast<COLORREF>(std::strtol(std::string(text.substr(from, to - from)).c_str(), nullptr, 10));
    };
    const COLORREF r = part(0, p1);
    const COLORREF g = part(p1 + 1, p2);
    const COLORREF b = part(p2 + 1, text.size());
    return r | (g << 8) | (b << 16);
}

std::string NumberToText(double value)
{
    std::string text;
    Localization::GetInst()->ToString(text, value);
    return text;
}

std::string NumberToText(double value, int decimals)
{
    std::string text;
    Localization::GetInst()->ToString(text, value, decimals);
    return text;
}

namespace {

// Takes the Localization member to call as a pointer, so the date and the date-time variants share
// one body.
std::string Formatted(void (Localization::*format)(std::string&, const SYSTEMTIME&) const, const SYSTEMTIME& time)
{
    std::string text;
    (Localization::GetInst()->*format)(text, time);
    return text;
}

}  // namespace

std::string DateToText(const SYSTEMTIME& time) { return Formatted(&Localization::DateToString, time); }
std::string DateTimeToText(const SYSTEMTIME& time) { return Formatted(&Localization::DateTimeToString, time); }

std::string WithClockPass(std::string text, std::int64_t instant, const platform::RecordingClock* clock)
{
    // An instant of 0 means none is known; the text then stays unmarked, as it does for a local
    // time that occurs only once.
    if (clock == nullptr || instant == 0 || !clock->ShowsTwice(instant)) return text;
    std::string marked = TranslateReportText("Time.RepeatedHour");
    ReplaceAll(marked, "$Offset", platform::OffsetText(clock->OffsetAt(instant)));
    // The caller's text goes in last, so nothing inside it is taken for the offset placeholder.
    ReplaceAll(marked, "$Time", text);
    return marked;
}

std::string InstantText(const SurveyClock& clock, std::int64_t instant)
{
    return WithClockPass(DateTimeToText(clock.Fields(instant)), instant, clock.Recording());
}

// Writes a line per clock change after from and up to and including to, so adjoining periods do
// not both report a change on their shared boundary.
std::string ClockChangeText(const platform::RecordingClock& clock, std::int64_t from, std::int64_t to)
{
    std::string sentences;
    for (std::size_t i = 0; i < clock.Changes.size(); ++i) {
        const std::int64_t change = clock.Changes[i];
        if (change <= from || change > to) continue;
        // Offsets needs one entry more than Changes: entry i applies before change i, entry i + 1
        // after it.
        const std::int64_t before = clock.Offsets[i];
        const std::int64_t after = clock.Offsets[i + 1];
        if (before == after) continue;
        const auto fields = [](std::int64_t localMs) { return platform::FromMillis1601(localMs).value_or(SYSTEMTIME{}); };
        std::string text = TranslateReportText(after < before ? "Report.ClockWentBack" : "Report.ClockWentForward");
        std::string date;
        std::string until;
        std::string then;
        Localization* localization = Localization::GetInst();
        localization->DateToString(date, fields(change + before));
        // Both times describe the same instant. With offsets of two hours before and one after, a
        // change at 01:00 UTC reads 03:00 and then 02:00.
        localization->TimeToString(until, fields(change + before));
        localization->TimeToString(then, fields(change + after));
        ReplaceAll(text, "$Date", date);
        ReplaceAll(text, "$Before", until);
        ReplaceAll(text, "$After", then);
        ReplaceAll(text, "$OffsetBefore", platform::OffsetText(before));
        ReplaceAll(text, "$OffsetAfter", platform::OffsetText(after));
        if (!sentences.empty()) sentences += "\n";
        sentences += text;
    }
    return sentences;
}

// Sequence numbers count from 0 and labels from 1. Widening before the addition keeps the largest
// int from overflowing.
std::string OrdinalText(int sequenceNumber) { return std::to_string(std::int64_t{sequenceNumber} + 1); }

std::string TcLabel(const ReportTessel::VeskReportDef::Thermocouple& tc)
{
    // Any type other than TYPE_NORMAL is labelled as "CTC".
    const bool survey = tc.Type == ReportTessel::VeskReportDef::Thermocouple::TYPE_NORMAL;
    std::string label = TranslateReportText(survey ? "TC" : "CTC");
    label += OrdinalText(tc.SequenceNumber);
    return label;
}

std::string SetpointLabel(const ReportTessel::VeskReportDef::Setpoint& setpoint)
{
    std::string label = TranslateReportText("SP");
    label += OrdinalText(setpoint.SequenceNumber);
    return label;
}

}  // namespace Docwright
