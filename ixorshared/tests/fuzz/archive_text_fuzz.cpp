// Fuzz entry over the archive's outside texts: connect strings and daylight-saving rule texts.
#include "brauvik/ArchiveTime.h"
#include "brauvik/ConnString.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Connect strings arrive in profiles from other PCs; parse twice to exercise kept fields.
    brauvik::CConnString connect;
    connect.Parse(text.c_str());
    connect.Parse(text.c_str() + text.size() / 2);
    std::string value;
    connect.GetItemValue("P=", value);
    connect.GetItemValue("T=", value);

    // Rule texts: the input split at its first newline into a start and an end rule.
    const std::size_t split = text.find('\n');
    brauvik::DstZone zone;
    zone.offset = static_cast<double>(static_cast<int>(size % 27) - 13) / 24.0;
    zone.startRuleText = text.substr(0, split).c_str();
    zone.endRuleText = split == std::string::npos ? std::string() : text.substr(split + 1).c_str();
    zone.useDst = true;
    zone.Prepare();
    for (double date : {36526.0, 40252.5, 40481.0834, 55000.99, -10.5, 2958465.9}) {
        const double local = zone.UtcToLocal(date);
        zone.LocalToUtc(local);
    }
    brauvik::DstRule rule;
    if (rule.Parse(text.c_str(), -brauvik::DstZone::kBias)) rule.Compare(40000.25);
    return 0;
}
