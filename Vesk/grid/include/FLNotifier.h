// The grid's line to its owner: the handler that hears every notification, the control id the
// records carry, and whether a handler is running now (the grid takes no input meanwhile).
#pragma once

#include <functional>

#include "FListTypes.h"

class FLNotifier {
public:
    using Handler = std::function<int(FL_NOTIFYINFO& info)>;

    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    int ControlId() const { return m_controlId; }
    void SetControlId(int id) { m_controlId = id; }
    bool IsNotifying() const { return m_depth > 0; }

    // Hands the record to the handler, which may change it; its reply, 0 without a handler.
    int Send(FL_NOTIFYINFO& record);

private:
    Handler m_handler;
    int m_controlId = 0;
    int m_depth = 0;
};
