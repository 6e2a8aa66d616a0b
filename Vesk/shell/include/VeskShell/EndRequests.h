// Requests to end the program from outside it: a kill (SIGTERM), a closed terminal (SIGHUP) and
// Ctrl+C (SIGINT) reach the GUI thread as a call instead of ending the process where it stands.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace VeskShell {

// While it lives, those signals call `onEnd` from the event loop (signals that come before it
// runs are joined into one call); the handlers before it come back when it is destroyed. One at
// a time in the process.
class EndRequests : public QObject {
public:
    EndRequests(std::function<void()> onEnd, QObject* parent);
    ~EndRequests() override;
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

private:
    void Drain();
    std::function<void()> onEnd_;
    int readFd_ = -1;
    int writeFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace VeskShell
