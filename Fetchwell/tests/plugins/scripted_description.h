// Reads the text description a scripted history plug-in serves its tags and samples from.
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "IxorPlugin.h"

namespace scripted {

// One recorded sample with the status byte the recorder gave it.
struct DescribedSample {
    HdaClient::DataValue Value;
    int Status = 0;
};

// What a description file holds. Its lines, '#' starting a comment:
//   tag <name>                                       samples below belong to <name> (rest of line)
//   <yyyy-mm-dd> <hh:mm:ss[.mmm]> <value> [status]  one sample (status 0 when left out)
//   series <yyyy-mm-dd> <hh:mm:ss> <step s> <v>...   samples every <step s> seconds from that time
//   refuse <name>                                    pre-reading <name> fails
//   connect <code>                                   Connect answers <code> (a source it refuses)
//   read <code>                                      pre-reading any tag answers <code> (a folder
//                                                    that stopped answering after Connect)
struct Description {
    std::map<std::string, std::vector<DescribedSample>> samples;
    std::set<std::string> refused;
    int connectResult = 0;
    int readResult = 0;
};

inline long long DaySeconds(const SYSTEMTIME& t);
inline SYSTEMTIME FromDaySeconds(long long seconds);

inline bool ParseTime(const std::string& date, const std::string& time, SYSTEMTIME& out)
{
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    char tail = 0;
    if (std::sscanf(date.c_str(), "%4u-%2u-%2u%c", &y, &mo, &d, &tail) != 3) return false;
    const int n = std::sscanf(time.c_str(), "%2u:%2u:%2u.%3u%c", &h, &mi, &s, &ms, &tail);
    if (n != 3 && n != 4) return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    // As the recorders deliver it: with its day of week.
    out = FromDaySeconds(DaySeconds(SYSTEMTIME{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(mo), 0,
                                               static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(h),
                                               static_cast<std::uint16_t>(mi), static_cast<std::uint16_t>(s), 0}));
    out.wMilliseconds = static_cast<std::uint16_t>(ms);
    return true;
}

// Whole seconds since 0000-03-01 of a proleptic Gregorian date, for series steps.
inline long long DaySeconds(const SYSTEMTIME& t)
{
    long long y = t.wYear;
    const unsigned m = t.wMonth;
    y -= m <= 2;
    const long long era = y / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.wDay - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return ((era * 146097 + doe) * 24 + t.wHour) * 3600 + t.wMinute * 60 + t.wSecond;
}

inline SYSTEMTIME FromDaySeconds(long long seconds)
{
    long long z = seconds / 86400;
    const long long rest = seconds % 86400;
    const long long era = z / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2);
    const long long dayOfWeek = ((z - 719468 + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
    return SYSTEMTIME{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(m),
                      static_cast<std::uint16_t>(dayOfWeek), static_cast<std::uint16_t>(d),
                      static_cast<std::uint16_t>(rest / 3600), static_cast<std::uint16_t>(rest / 60 % 60),
                      static_cast<std::uint16_t>(rest % 60), 0};
}

inline std::string RestOfLine(std::istringstream& in)
{
    std::string rest;
    std::getline(in >> std::ws, rest);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.pop_back();
    return rest;
}

// Reads the file; false (error names the line) on anything it cannot read.
inline bool ReadDescription(const std::string& path, Description& out, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    std::string tag;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string first;
        if (!(in >> first)) continue;
        bool ok = true;
        if (first == "tag" || first == "refuse") {
            const std::string name = RestOfLine(in);
            ok = !name.empty();
            if (first == "tag") {
                tag = name;
                out.samples[tag];
            } else {
                out.refused.insert(name);
            }
        } else if (first == "connect") {
            ok = static_cast<bool>(in >> out.connectResult);
        } else if (first == "read") {
            ok = static_cast<bool>(in >> out.readResult) && out.readResult != 0;
        } else if (first == "series") {
            std::string date, time;
            double step = 0.0;
            SYSTEMTIME start;
            ok = !tag.empty() && (in >> date >> time >> step) && ParseTime(date, time, start) && step > 0.0 &&
                 step == static_cast<double>(static_cast<long long>(step));
            long long at = ok ? DaySeconds(start) : 0;
            double value = 0.0;
            while (ok && in >> value) {
                out.samples[tag].push_back({HdaClient::DataValue{FromDaySeconds(at), value}, 0});
                at += static_cast<long long>(step);
            }
            ok = ok && in.eof();
        } else {
            std::string time;
            DescribedSample sample;
            ok = !tag.empty() && (in >> time >> sample.Value.Value) && ParseTime(first, time, sample.Value.Time);
            if (ok && !(in >> sample.Status)) sample.Status = 0;
            if (ok) out.samples[tag].push_back(sample);
        }
        if (!ok) {
            error = path + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

// The path of a connect string "T=%d;P=%s;" (everything between "P=" and the final ";").
inline std::string ConnectPath(const std::string& connectString)
{
    const auto p = connectString.find(";P=");
    if (p == std::string::npos) return {};
    std::string path = connectString.substr(p + 3);
    if (!path.empty() && path.back() == ';') path.pop_back();
    return path;
}

}  // namespace scripted
