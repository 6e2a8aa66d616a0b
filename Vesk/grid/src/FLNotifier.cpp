// The grid's line to its owner.
#include "FLNotifier.h"

// The owner's handler runs inside the grid's operation; it may open a message box, whose event
// loop must not feed the grid new input meanwhile (the depth blocks the input entries).
int FLNotifier::Send(FL_NOTIFYINFO& record)
{
    if (!m_handler) return 0;
    struct Depth {
        int& d;
        explicit Depth(int& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } guard(m_depth);
    return m_handler(record);
}
