// User-interface texts by key, calendar helpers and the thermocouple position names.
#pragma once

#include <array>
#include <ctime>
#include <string>

#include "Lexicon/Lexicon.h"
#include "platform/wintypes.h"

// The language whose texts the windows show for `language`: itself when the lexicon holds it
// (in any case), English when it is empty or the lexicon lacks it.
std::string HeldUiLanguage(const std::string& language);

// The one lexicon through which the pages translate texts by key. GUI thread only.
class CUiLexicon {
public:
    static CUiLexicon* GetInstance();
    // Loads the texts of the language (English when empty or not held, see HeldUiLanguage).
    void SetLanguage(const std::string& language);
    // out = the text of key in the current language, else the default (empty when null).
    void Translate(std::string& out, const char* section, const char* key, const char* defaultText);

private:
    CLexicon lexicon_;
};

// The key's text in the current language, or the key itself when the lexicon has none.
void GetUiText(std::string& out, const std::string& key);

bool IsLeapYear(int year);
// Days of `month` (0 January to 11 December) of `year`.
int DaysInMonth(int year, int month);
// The local time `months` calendar months later (earlier when negative). A day that is the last
// of its month lands on the last day of the target month; other days are clamped to its length.
// The time of day stays; daylight saving is decided by the system.
std::time_t AddMonths(std::time_t time, int months);

// What the pages accept as a date: year 1971 or later, month 1-12, day 1-31, hour up to 23,
// minute and second up to 59. Day of week and milliseconds are not looked at, nor is the day
// compared with the month's length.
bool IsValidSystemTime(const SYSTEMTIME& time);

struct TcPositionName {
    const char* Key;
    const char* English;
};
// The ten position names a thermocouple's position comment offers, in their fixed order.
extern const std::array<TcPositionName, 10> TcPositionNames;
