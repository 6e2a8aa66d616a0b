// The process-wide language choice and the formats of dates, times, numbers and temperatures.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LocalizationImpl;

// One object per process (GetInst). Texts are UTF-8. Formatting never depends on the process
// locale: numbers always use "." and dates are formatted as in the "C" locale, with the month
// and day names of the lexicon's language.
//
// Settings are not guarded: the program sets them from its GUI thread. A worker (a report run)
// never reads them there: it formats with a Copy taken when it starts, which it puts in place for
// its thread with a ThreadUse, so a profile loaded meanwhile (after a Cancel the run may go on in
// a read) changes nothing of its output. GetInst itself may be called from any thread.
class Localization {
public:
    // The object of the calling thread: the copy a ThreadUse put in place, else the process-wide
    // object, created with its defaults on first call and destroyed at exit.
    static Localization* GetInst();

    // A copy of the settings, date names and texts as they are now, sharing nothing with this
    // object: changes to either later leave the other as it is. Made on the thread that sets this
    // object's settings.
    std::unique_ptr<Localization> Copy() const;

    // While it lives, GetInst on the thread that made it answers `own`; then what it answered
    // before. Made and ended on one thread; `own` outlives it.
    class ThreadUse {
    public:
        explicit ThreadUse(Localization& own);
        ~ThreadUse();
        ThreadUse(const ThreadUse&) = delete;
        ThreadUse& operator=(const ThreadUse&) = delete;

    private:
        Localization* previous_;
    };

    ~Localization();

    // Shares the other object's implementation (both then see the same settings and texts).
    Localization& operator=(const Localization& other);

    // Loads the lexicon rows of the empty group and both translation tables in `language`, and
    // the month and day names and the halves of the day that dates are printed with.
    int SetLanguage(const std::string& language);
    // Loads the lexicon group "DLG" in `language` (marker: any text); the tables stay as they are.
    int SetLanguage(const std::string& language, const std::string& marker);

    int GetUILanguageList(std::vector<std::string>& list);
    int GetReportLanguageList(std::vector<std::string>& list);

    // out = the user-interface text of key (the default when there is none). Returns 0.
    int Translate(std::string& out, const char* key, const char* defaultText);
    int Translate(std::string& out, const std::string& key, const std::string& defaultText);
    // out = the report text of key or the default: 0; 3 (out untouched) with neither; 4 null key.
    int TranslateRep(std::string& out, const char* key, const char* defaultText);
    int TranslateRep(std::string& out, const std::string& key, const std::string& defaultText);

    // Number of decimals of ToString and TemperatureToString (1 until set). Values below 0
    // format as 0 decimals and values above kMaxDecimals as kMaxDecimals; the stored value is
    // what was set.
    void SetFloatPrecision(std::int32_t decimals);
    std::int32_t GetFloatPrecision() const;
    static constexpr std::int32_t kMaxDecimals = 100;

    // Date and time formats are stored as strftime patterns converted from user patterns
    // (ConvertPattern); "%x" and "%X" until set.
    void SetDateFormat(const std::string& userPattern);
    void SetTimeFormat(const std::string& userPattern);
    std::string GetNativeFormat(const std::string& userPattern) const;
    std::string GetDateFormatA() const;
    std::string GetTimeFormatA() const;
    void SetDateTimeSeparator(const std::string& separator);

    // Display unit and unit of the measured data: kFahrenheit selects Fahrenheit, any other
    // text Celsius (stored as kCelsius). Units are compared after NormalizeTemperatureUnit.
    void SetTemperatureFormat(const std::string& unit);
    void SetDataTemperatureFormat(const std::string& unit);
    std::string GetTemperatureFormat() const;
    std::string GetDataTemperatureFormat() const;

    // A value of the data unit in the display unit.
    double ToTemperature(double value) const;
    // The value with the configured decimals: halves (within 1e-7) go to the even neighbour,
    // other values are rounded half away from zero; a negative value that rounds to zero keeps
    // its minus ("-0.0").
    void ToString(std::string& out, double value) const;
    // The same with `decimals` in place of the configured number, limited the same way.
    void ToString(std::string& out, double value, std::int32_t decimals) const;
    void TemperatureToString(std::string& out, double value) const;

    // A local time formatted with a strftime pattern, or with the date format, the time format,
    // or both joined by the separator; names (%A, %a, %B, %b, %p) are those of the language last
    // set, English until then. A time in 1971 or earlier (the "not set" marker and older) and a
    // time with fields out of range leave out untouched.
    void ToString(std::string& out, const SYSTEMTIME& time, const std::string& strftimePattern) const;
    void DateToString(std::string& out, const SYSTEMTIME& time) const;
    void TimeToString(std::string& out, const SYSTEMTIME& time) const;
    void DateTimeToString(std::string& out, const SYSTEMTIME& time) const;

    // A user date or time pattern (tokens yyyy, MMMM, dddd, MMM, ddd, yy, MM, dd, hh, HH, mm,
    // tt, ss, y, M, d, h, H, m, t; "24h" and "12h AM/PM" as shorthands) as a strftime pattern,
    // each token converted where it stands; the result stops before 1,025 bytes at a whole piece.
    static std::string ConvertPattern(std::string_view userPattern);

    // The degree sign followed by C or F, in UTF-8.
    static constexpr const char* kCelsius = "\xC2\xB0" "C";
    static constexpr const char* kFahrenheit = "\xC2\xB0" "F";
    // A unit text in UTF-8: valid UTF-8 as it is; any other text (older files stored the ANSI
    // degree sign, byte 0xB0) read as Latin-1 and converted.
    static std::string NormalizeTemperatureUnit(std::string_view unit);

private:
    Localization();
    Localization(const Localization&) = delete;

    std::shared_ptr<LocalizationImpl> impl_;
};
