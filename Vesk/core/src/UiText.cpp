// User-interface texts by key, calendar helpers and the thermocouple position names.
#include "VeskCore/UiText.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/text.h"

CUiLexicon* CUiLexicon::GetInstance()
{
    static CUiLexicon instance;
    return &instance;
}

std::string HeldUiLanguage(const std::string& language)
{
    // A profile made where the lexicon holds other languages (received from the central database
    // or another PC) may name one this lexicon lacks: loaded as it is, every caption would show
    // its key. English stands in, as it does for the report.
    if (language.empty()) return "English";
    CLexicon lexicon;
    std::vector<std::string> held;
    lexicon.GetUILanguageList(held);
    const bool known = std::any_of(held.begin(), held.end(),
                                   [&](const std::string& name) { return platform::EqualsNoCase(name, language); });
    return held.empty() || known ? language : "English";
}

void CUiLexicon::SetLanguage(const std::string& language)
{
    lexicon_.SetLang(HeldUiLanguage(language).c_str());
}

void CUiLexicon::Translate(std::string& out, const char* section, const char* key, const char* defaultText)
{
    std::string text;
    lexicon_.GetUiTranslation(section, key, defaultText, text);
    out = text;
}

void GetUiText(std::string& out, const std::string& key)
{
    CUiLexicon::GetInstance()->Translate(out, "", key.c_str(), key.c_str());
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 0 || month > 11) return 0;
    return kDays[month] + (month == 1 && IsLeapYear(year) ? 1 : 0);
}

std::time_t AddMonths(std::time_t time, int months)
{
    std::tm t{};
    if (localtime_r(&time, &t) == nullptr) return time;
    const int year = t.tm_year + 1900;
    const int month = t.tm_mon;
    const bool lastDay = t.tm_mday == DaysInMonth(year, month);
    // Whole months counted from January of year 0, so earlier dates work the same way.
    const long long total = static_cast<long long>(year) * 12 + month + months;
    long long newYear = total / 12;
    long long newMonth = total % 12;
    if (newMonth < 0) {
        newMonth += 12;
        newYear -= 1;
    }
    const int days = DaysInMonth(static_cast<int>(newYear), static_cast<int>(newMonth));
    std::tm out{};
    out.tm_year = static_cast<int>(newYear - 1900);
    out.tm_mon = static_cast<int>(newMonth);
    out.tm_mday = lastDay ? days : (t.tm_mday < days ? t.tm_mday : days);
    out.tm_hour = t.tm_hour;
    out.tm_min = t.tm_min;
    out.tm_sec = t.tm_sec;
    out.tm_isdst = -1;
    return std::mktime(&out);
}

bool IsValidSystemTime(const SYSTEMTIME& time)
{
    return time.wYear >= 1971 && time.wMonth >= 1 && time.wMonth <= 12 && time.wDay >= 1 && time.wDay <= 31 &&
           time.wHour <= 23 && time.wMinute <= 59 && time.wSecond <= 59;
}

const std::array<TcPositionName, 10> TcPositionNames = {{
    {"POSITION_TOP_LEFT", "Top Left"},
    {"POSITION_TOP_CENTER", "Top Center"},
    {"POSITION_TOP_RIGHT", "Top Right"},
    {"POSITION_BOTTOM_LEFT", "Bottom Left"},
    {"POSITION_BOTTOM_CENTER", "Bottom Center"},
    {"POSITION_BOTTOM_RIGHT", "Bottom Right"},
    {"POSITION_MIDDLE_LEFT", "Middle Left"},
    {"POSITION_MIDDLE_CENTER", "Middle Center"},
    {"POSITION_MIDDLE_RIGHT", "Middle Right"},
    {"POSITION_NOT_IN_USE", "Not in use"},
}};
