// The one wrapper around libcups: destinations and print jobs followed to their end.
#pragma once

#include <string>
#include <vector>

namespace Generator {

struct PrintJobResult {
    // What went wrong, for the user to be told what to do about it.
    enum class Failure { None, NoPrinter, Refused, Ended };
    bool ok = false;
    Failure failure = Failure::None;
    std::string error;  // why it failed, for standard error
    // The job was taken but waits in the queue of a stopped printer (paused, or stopped by the
    // print service after an error): it prints only once someone resumes the printer.
    bool printerStopped = false;
    std::string printerMessage;  // the print service's words on the stopped printer; may be empty
};

// The names of the destinations, the default one first; empty when there are none (or no server).
std::vector<std::string> PrinterNames();
// The name of the default destination; empty when there is none.
std::string DefaultPrinter();
// True when the destination exists.
bool PrinterExists(const std::string& name);
// Sends the PDF file as one job with the media name and the destination's other defaults, then
// waits until the job leaves the queue: a completed job is ok; a refused, cancelled or aborted one
// is not. A job still pending after `waitMs` counts as accepted, and so does one waiting on a
// stopped printer, at once (`printerStopped`): nothing moves it until the printer is resumed.
PrintJobResult PrintPdfFile(const std::string& printer, const std::string& file, const std::string& media,
                            const std::string& title, int waitMs);

}  // namespace Generator
