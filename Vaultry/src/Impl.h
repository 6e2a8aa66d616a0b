// The state behind VaultryIfc and the frame every operation runs in.
#pragma once

#include <mutex>

#include "Connection.h"
#include "Vaultry/Vaultry.h"

namespace VeskRdbm {

class VaultryImpl {
public:
    // What one operation works with: the settings and the callback as they were when it began,
    // so a second thread changing them does not change a call already running.
    struct Snapshot {
        ConnectionParam param;
        ErrorCallback onError;
    };

    Snapshot Take() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return {param_, onError_};
    }
    void SetParam(const ConnectionParam& param)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        param_ = param;
    }
    void SetCallback(ErrorCallback callback)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        onError_ = std::move(callback);
    }

    // Opens a connection with the current settings; false (after reporting) when it fails, with
    // the last attempt's failure in `last` (may be null).
    bool Open(CentralConnection& connection, ConnectionFailure* last = nullptr) const
    {
        const Snapshot s = Take();
        return connection.Open(s.param, s.onError, last);
    }

private:
    mutable std::mutex mutex_;  // guards param_ and onError_
    ConnectionParam param_;
    ErrorCallback onError_;
};

}  // namespace VeskRdbm
