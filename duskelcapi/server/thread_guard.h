// Thread bodies of the library (directory watch, listener, connection loop) end in an answer,
// never in an exception: what one throws is reported through the diagnostic sink.
#pragma once

#include <atomic>
#include <exception>
#include <string>

namespace duskel::server {

enum class ThreadBody { Watch, Listener, Connection };

// Test seam: the next body of `kind` to start throws before it does anything.
void InjectThreadFault(ThreadBody kind);
// Called at the start of each body; throws std::runtime_error when a fault was injected.
void ThrowIfFaultInjected(ThreadBody kind);

// Reports an exception that ended a body, naming the body.
void ReportThreadException(const char* body, std::exception_ptr error);

// Runs `body`; when it throws, reports the exception and returns `failed`.
template <typename Body, typename Result>
Result GuardThreadBody(const char* name, Body&& body, Result failed)
{
    try {
        return body();
    } catch (...) {
        ReportThreadException(name, std::current_exception());
        return failed;
    }
}

}  // namespace duskel::server
