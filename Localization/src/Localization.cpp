// The process-wide Localization object: settings, lexicon forwarding and formatting entry points.
#include "Localization/Localization.h"

#include "Lexicon/Lexicon.h"
#include "LocalizationFormats.h"

// The lexicon of the process, extended by the settings of the localization object.
class LocalizationImpl : public CLexicon {
public:
    std::int32_t floatPrecision = 1;
    std::string dateFormat = "%x";
    std::string timeFormat = "%X";
    std::string dateTimeSeparator = " ";
    // Each unit text is paired with a flag that SetUnit writes along with it. ToTemperature tests
    // the flag, the getters return the text, so set both together.
    std::string displayUnit = Localization::kCelsius;
    std::int32_t displayIsFahrenheit = 0;
    std::string dataUnit = Localization::kCelsius;
    std::int32_t dataIsFahrenheit = 0;
    localization::DateNames dateNames = localization::EnglishDateNames();
};

namespace {

// Sets a unit and its flag: exactly "°F" (after normalising the encoding) is Fahrenheit.
void SetUnit(const std::string& text, std::string& unit, std::int32_t& isFahrenheit)
{
    // The bytes B0 46 become C2 B0 46 and match kFahrenheit; a plain "F" without the degree sign,
    // or an empty text, ends up as Celsius.
    if (Localization::NormalizeTemperatureUnit(text) == Localization::kFahrenheit) {
        unit = Localization::kFahrenheit;
        isFahrenheit = 1;
    } else {
        unit = Localization::kCelsius;
        isFahrenheit = 0;
    }
}

// The date names of the report language: "Month.<month>", "MonthShort.<month>", "Day.<day>",
// "DayShort.<day>" (each keyed by its English whole name), "Time.AM" and "Time.PM". A name the
// lexicon lacks stays English.
localization::DateNames ReadDateNames(CLexicon& lexicon)
{
    // The keys are built from this untouched English list, because the entries of `names` are
    // overwritten while the loops run.
    const localization::DateNames& english = localization::EnglishDateNames();
    localization::DateNames names = english;
    const auto read = [&lexicon](const std::string& key, std::string& name) {
        std::string text;
        // `name` is both the default passed in and the target, so the result goes to a separate
        // text and replaces the name only on code 0.
        if (lexicon.GetRepTranslation(key.c_str(), name.c_str(), text) == 0) name = text;
    };
    for (std::size_t i = 0; i < names.months.size(); ++i) {
        read("Month." + english.months[i], names.months[i]);
        read("MonthShort." + english.months[i], names.shortMonths[i]);
    }
    for (std::size_t i = 0; i < names.days.size(); ++i) {
        read("Day." + english.days[i], names.days[i]);
        read("DayShort." + english.days[i], names.shortDays[i]);
    }
    // The index matches WithNames, which takes halves[0] for hours below 12 and halves[1] from 12
    // on.
    read("Time.AM", names.halves[0]);
    read("Time.PM", names.halves[1]);
    return names;
}

}  // namespace

Localization::Localization() : impl_(std::make_shared<LocalizationImpl>()) {}

Localization::~Localization() = default;

namespace {

// The copy a ThreadUse put in place on this thread; null for the process-wide object.
thread_local Localization* threadOwn = nullptr;

}  // namespace

Localization* Localization::GetInst()
{
    // Tested before the static below, so a thread with its own copy in place never reaches the
    // process-wide object.
    if (threadOwn != nullptr) return threadOwn;
    // Initialisation of a function-local static is thread-safe, so concurrent first calls
    // agree on one object; it is destroyed at exit.
    static Localization instance;
    return &instance;
}

std::unique_ptr<Localization> Localization::Copy() const
{
    // The constructor is private, which rules out std::make_unique. The default implementation it
    // creates is replaced on the next line.
    std::unique_ptr<Localization> copy(new Localization());
    copy->impl_ = std::make_shared<LocalizationImpl>(*impl_);
    // Called on the new implementation, before the copy is handed to anyone, to complete the
    // separation from this object.
    copy->impl_->Detach();
    return copy;
}

// The earlier pointer is saved before the body replaces it, which lets uses nest.
Localization::ThreadUse::ThreadUse(Localization& own) : previous_(threadOwn)
{
    threadOwn = &own;
}

Localization::ThreadUse::~ThreadUse()
{
    // Nested uses must end in the reverse order of their making; otherwise an outer pointer is
    // restored too early, or one to an ended use's object comes back.
    threadOwn = previous_;
}

Localization& Localization::operator=(const Localization& other)
{
    // Only the pointer is copied, so a later setter call on either object shows in both, unlike
    // after Copy. The former implementation goes when its last owner lets go.
    impl_ = other.impl_;
    return *this;
}

int Localization::SetLanguage(const std::string& language)
{
    impl_->Init(language.c_str(), nullptr);
    impl_->SetLang(language.c_str());
    // Must follow the two loading calls, since the names are looked up in the report texts.
    // ReadDateNames starts from English each time, so no name of the previous language survives.
    impl_->dateNames = ReadDateNames(*impl_);
    return 0;
}

int Localization::SetLanguage(const std::string& language, const std::string& marker)
{
    // The date names are not read again here; they stay those of the last one-argument call.
    impl_->Init(language.c_str(), marker.c_str());
    return 0;
}

int Localization::GetUILanguageList(std::vector<std::string>& list)
{
    impl_->GetUILanguageList(list);
    return 0;
}

int Localization::GetReportLanguageList(std::vector<std::string>& list)
{
    impl_->GetReportLanguageList(list);
    return 0;
}

int Localization::Translate(std::string& out, const char* key, const char* defaultText)
{
    out = impl_->GetTranslatedStr(key, defaultText);
    return 0;
}

int Localization::Translate(std::string& out, const std::string& key, const std::string& defaultText)
{
    return Translate(out, key.c_str(), defaultText.c_str());
}

int Localization::TranslateRep(std::string& out, const char* key, const char* defaultText)
{
    // The lexicon's code is passed on, whereas Translate answers 0 whatever the lookup found.
    return impl_->GetRepTranslation(key, defaultText, out);
}

int Localization::TranslateRep(std::string& out, const std::string& key, const std::string& defaultText)
{
    return TranslateRep(out, key.c_str(), defaultText.c_str());
}

void Localization::SetFloatPrecision(std::int32_t decimals)
{
    // Stored unchecked; FormatNumber applies the limits. After setting 150, GetFloatPrecision
    // returns 150 while numbers print with 100 decimals.
    impl_->floatPrecision = decimals;
}

std::int32_t Localization::GetFloatPrecision() const
{
    return impl_->floatPrecision;
}

void Localization::SetDateFormat(const std::string& userPattern)
{
    // Converted once, when set: "dd.MM.yyyy" is stored as "%d.%m.%Y". An empty pattern is stored
    // empty and prints dates as an empty text.
    impl_->dateFormat = ConvertPattern(userPattern);
}

void Localization::SetTimeFormat(const std::string& userPattern)
{
    impl_->timeFormat = ConvertPattern(userPattern);
}

std::string Localization::GetNativeFormat(const std::string& userPattern) const
{
    return ConvertPattern(userPattern);
}

std::string Localization::GetDateFormatA() const
{
    // This is the strftime form, not the user's pattern. Passing it back to SetDateFormat would
    // convert it again: "%d" would become "%%d", which prints as a literal "%d".
    return impl_->dateFormat;
}

std::string Localization::GetTimeFormatA() const
{
    return impl_->timeFormat;
}

void Localization::SetDateTimeSeparator(const std::string& separator)
{
    impl_->dateTimeSeparator = separator;
}

void Localization::SetTemperatureFormat(const std::string& unit)
{
    SetUnit(unit, impl_->displayUnit, impl_->displayIsFahrenheit);
}

void Localization::SetDataTemperatureFormat(const std::string& unit)
{
    SetUnit(unit, impl_->dataUnit, impl_->dataIsFahrenheit);
}

std::string Localization::GetTemperatureFormat() const
{
    return impl_->displayUnit;
}

std::string Localization::GetDataTemperatureFormat() const
{
    return impl_->dataUnit;
}

double Localization::ToTemperature(double value) const
{
    // Values change only when the two flags differ: 100 in Celsius data shown in Fahrenheit gives
    // 100 * 1.8 + 32 = 212.
    return localization::ConvertTemperature(value, impl_->dataIsFahrenheit == 1, impl_->displayIsFahrenheit == 1);
}

void Localization::ToString(std::string& out, double value) const
{
    // With one decimal, 0.25 scales to 2.5 and gives "0.2", while 0.35 scales to 3.5 and gives
    // "0.4".
    out = localization::FormatNumber(value, impl_->floatPrecision, kMaxDecimals);
}

void Localization::ToString(std::string& out, double value, std::int32_t decimals) const
{
    out = localization::FormatNumber(value, decimals, kMaxDecimals);
}

void Localization::TemperatureToString(std::string& out, double value) const
{
    // Conversion comes before rounding, so the decimals apply to the displayed unit and the value
    // is rounded once.
    ToString(out, ToTemperature(value));
}

void Localization::ToString(std::string& out, const SYSTEMTIME& time, const std::string& strftimePattern) const
{
    // No result leaves the caller's old text in `out`, so a reused string must be cleared first.
    // An empty pattern with a valid time does overwrite it, with an empty text.
    if (auto text = localization::FormatLocalTime(time, strftimePattern, impl_->dateNames)) out = std::move(*text);
}

void Localization::DateToString(std::string& out, const SYSTEMTIME& time) const
{
    ToString(out, time, impl_->dateFormat);
}

void Localization::TimeToString(std::string& out, const SYSTEMTIME& time) const
{
    ToString(out, time, impl_->timeFormat);
}

void Localization::DateTimeToString(std::string& out, const SYSTEMTIME& time) const
{
    auto date = localization::FormatLocalTime(time, impl_->dateFormat, impl_->dateNames);
    auto clock = localization::FormatLocalTime(time, impl_->timeFormat, impl_->dateNames);
    // Both parts must succeed, so `out` never receives half a result. The separator is joined
    // after formatting, which keeps a "%" in it literal.
    if (date && clock) out = *date + impl_->dateTimeSeparator + *clock;
}

std::string Localization::ConvertPattern(std::string_view userPattern)
{
    // The namespace must be spelled out: the bare name would find this member function and call
    // itself without end.
    return localization::ConvertPattern(userPattern);
}

std::string Localization::NormalizeTemperatureUnit(std::string_view unit)
{
    return localization::NormalizeTemperatureUnit(unit);
}
