// The transport's debug log: one line per event to the process's diagnostic sink, or to a sink the
// program sets here.
#pragma once

#include <functional>
#include <string>

namespace Vemra::Wirelet {

// Writes "<local time>  (<pid>:<tid>)  WIRELET| <message>\n", formatted printf-style, as one write.
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Lines go to `sink` (the whole line, its newline included) instead of the process's diagnostic
// sink; an empty function restores that. The sink may be called from any of the transport's threads.
void SetDebugSink(std::function<void(const std::string& line)> sink);

}  // namespace Vemra::Wirelet
