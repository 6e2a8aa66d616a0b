// Survey computations over readings held per tag in memory, for tests that compare a
// computation with another way of reaching its answer on many random recordings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"
#include "test_clock.h"

namespace docwright_test {

// Readings held per tag in memory: lent in place with integer times as the data engine lends
// its cache, or (Lend false) copied through the engine's records as other engines give them.
// With WholeSeconds, a period's limits are compared in whole seconds, as some engines compare
// them: a read can then give readings just before its start or just after its end.
class MemoryCalc final : public Docwright::SurveyCalc {
public:
    struct Recorded {
        std::vector<std::int64_t> Times;
        std::vector<double> Values;
        std::vector<Fetchwell::DataValue> Records;
    };
    std::map<std::string, Recorded> Data;
    bool Lend = true;
    bool WholeSeconds = false;
    std::map<std::string, int> Refused;  // tags whose reads fail, with the engine's code

    // The readings of the tag from..to, both included.
    std::pair<std::size_t, std::size_t> Span(const std::string& tag, std::int64_t from, std::int64_t to) const
    {
        const std::vector<std::int64_t>& t = Data.at(tag).Times;
        std::int64_t first = from;
        std::int64_t last = to;
        if (WholeSeconds) {
            first -= first % 1000;
            last += 999 - last % 1000;
        }
        const auto begin = std::lower_bound(t.begin(), t.end(), first);
        const auto end = std::upper_bound(t.begin(), t.end(), last);
        return {static_cast<std::size_t>(begin - t.begin()), static_cast<std::size_t>(std::max(begin, end) - t.begin())};
    }

    // Takes every thermocouple of the definition, in its order; answers their tag names.
    std::vector<std::string> AddTcTags(const ReportTessel::VeskReportDef& def)
    {
        std::vector<std::string> tags;
        for (const ReportTessel::VeskReportDef::Thermocouple& tc : def.TcList) {
            tags.push_back(Docwright::TcTagName(def, tc));
            AddTcTag(tags.back(), &tc);
        }
        return tags;
    }

    // Appends a reading at ms (not before the last one) to the tag's recording.
    void Add(const std::string& tag, std::int64_t ms, double value)
    {
        Recorded& r = Data[tag];
        r.Times.push_back(ms);
        r.Values.push_back(value);
        r.Records.push_back({value, Fields(ms)});
    }

protected:
    bool HasSource(const std::string& tag) const override { return Data.count(tag) != 0; }

    int ReadRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                     std::vector<Fetchwell::DataValue>* out) override
    {
        if (const auto refused = Refused.find(tag); refused != Refused.end()) return refused->second;
        const auto [begin, end] = Span(tag, from, to);
        const auto& records = Data.at(tag).Records;
        out->insert(out->end(), records.begin() + static_cast<std::ptrdiff_t>(begin),
                    records.begin() + static_cast<std::ptrdiff_t>(end));
        return 0;
    }

    int ViewRecorded(const std::string& tag, std::int64_t from, std::int64_t to,
                     Fetchwell::SampleBuffer* buffer, Docwright::Readings* out) override
    {
        if (!Lend) return SurveyCalc::ViewRecorded(tag, from, to, buffer, out);
        if (const auto refused = Refused.find(tag); refused != Refused.end()) return refused->second;
        const auto [begin, end] = Span(tag, from, to);
        const Recorded& r = Data.at(tag);
        *out = Docwright::Readings{r.Times.data() + begin, r.Values.data() + begin, end - begin, nullptr};
        return 0;
    }
};

}  // namespace docwright_test
