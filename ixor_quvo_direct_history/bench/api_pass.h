// One forward pass of the duskel_* API over every item of one group of a history folder: the
// reference that the direct plug-in's read and the report creation are measured against.
#pragma once

#include "DuskelcapiManager.h"

#include "platform/bench_process.h"

#include <chrono>
#include <string>

namespace quvo_bench {

struct ApiPassResult {
    double seconds = -1.0;  // wall time; below 0 when the group cannot be opened
    double cpu = 0.0;       // user plus system CPU seconds
    unsigned long long items = 0;
    double checksum = 0.0;  // every point's first value, summed: the values were really read
};

// Every item of the group from its first on, one request an item, as duskel_api_bench reads it;
// opening the folder's handle is not timed.
inline ApiPassResult ApiPass(const std::string& folder, unsigned instrument, int group)
{
    ApiPassResult result;
    QuvoDirect::CDuskelcapiManager& manager = QuvoDirect::CDuskelcapiManager::GetInstance();
    void* h = nullptr;
    if (manager.Init(folder.c_str(), &h) != 0) {
        return result;
    }
    const QuvoDirect::CDuskelcapiWrapper& a = manager.GetDuskelcapiWrapper();
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = platform::ProcessCpuSeconds();
    if (a.duskel_set_instrument_number(h, instrument) != 0 || a.duskel_open(h, group, 0, 512, 0) != 0) {
        manager.Shut(h);
        return result;
    }
    a.duskel_set_direction(h, DUSKEL_FORWARD);
    a.duskel_set_interval(h, 0.0);
    a.duskel_set_message_mode(h, DUSKEL_MESSAGES_NEWEST_100);
    a.duskel_set_ptime_earliest(h, nullptr);
    duskel_data_item item{};
    while (a.duskel_get_next_item(h, &item) == 0) {
        for (int p = 0; p < item.num_points; ++p) {
            result.checksum += item.points[p].values[0].value;
        }
        a.duskel_free_item(h, &item);
        ++result.items;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    result.cpu = platform::ProcessCpuSeconds() - cpu0;
    a.duskel_close(h);
    manager.Shut(h);
    return result;
}

}  // namespace quvo_bench
