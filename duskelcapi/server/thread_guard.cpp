// Reporting of exceptions that ended a thread body, and the test seam that makes one throw.
#include "server/thread_guard.h"

#include "protocol/diagnostics.h"

#include <array>
#include <stdexcept>

namespace duskel::server {
namespace {

std::array<std::atomic<bool>, 3> gInjected{};

std::atomic<bool>& Slot(ThreadBody kind)
{
    return gInjected[static_cast<std::size_t>(kind)];
}

}  // namespace

void InjectThreadFault(ThreadBody kind)
{
    Slot(kind) = true;
}

void ThrowIfFaultInjected(ThreadBody kind)
{
    if (Slot(kind).exchange(false)) {
        throw std::runtime_error("injected fault");
    }
}

void ReportThreadException(const char* body, std::exception_ptr error)
{
    std::string what = "unknown exception";
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    try {
        Diagnostic(std::string("QUVO ") + body + " ended by an exception: " + what + "\n");
    } catch (...) {
        // Nothing is left to tell it with; the thread still ends in order.
    }
}

}  // namespace duskel::server
