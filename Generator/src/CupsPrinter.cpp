// Print jobs through libcups.
#include "Generator/CupsPrinter.h"

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <thread>

namespace Generator {

namespace {

// Sends a PDF file to a CUPS queue and polls its job until it ends, the printer proves to be
// stopped or the wait runs out. PrintPdfFile checks the queue with PrinterExists, then asks
// JobState on each pass, and PrinterStopped only while the job is pending, held or stopped.
// PrinterNames and DefaultPrinter fetch the destination list afresh on each call. Arrays from
// libcups are held by unique_ptr with deleters that carry the element count the free functions
// need.
struct DestsDeleter {
    int count;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

struct JobsDeleter {
    int count;
    void operator()(cups_job_t* jobs) const { cupsFreeJobs(count, jobs); }
};

// The state of one job of the destination; 0 when the server does not list it.
ipp_jstate_t JobState(const std::string& printer, int id)
{
    cups_job_t* raw = nullptr;
    // Asking for all jobs, not just active ones, keeps a job that finishes between two polls in
    // the list; otherwise its completion would never be seen.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &raw, printer.c_str(), 0, CUPS_WHICHJOBS_ALL);
    // A negative count means the query failed: the deleter then gets 0, and the loop below makes
    // no pass.
    const std::unique_ptr<cups_job_t, JobsDeleter> jobs(raw, JobsDeleter{count < 0 ? 0 : count});
    for (int i = 0; i < count; ++i) {
        if (raw[i].id == id) return raw[i].state;
    }
    // IPP job states start at 3, so 0 matches none of PrintPdfFile's tests and the polling simply
    // goes on to its deadline.
    return static_cast<ipp_jstate_t>(0);
}

// True when the destination is stopped, with the print service's words on it: the message it was
// stopped with (a backend's error), else its reasons ("paused").
bool PrinterStopped(const std::string& printer, std::string& message)
{
    char uri[HTTP_MAX_URI];
    // The resource part is percent-encoded where needed. The URI only names the printer; the
    // request itself travels over the default CUPS connection.
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         printer.c_str()) != HTTP_URI_STATUS_OK)
        return false;
    static const char* const kWanted[] = {"printer-state", "printer-state-message", "printer-state-reasons"};
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kWanted);
    // cupsDoRequest frees the request itself, even when it fails, so only the response needs an
    // owner here.
    const std::unique_ptr<ipp_t, decltype(&ippDelete)> response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"),
                                                                &ippDelete);
    if (!response) return false;
    ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
    // An answer without a state counts as not stopped, and the caller's message stays untouched on
    // this path.
    if (state == nullptr || ippGetInteger(state, 0) != IPP_PSTATE_STOPPED) return false;
    message.clear();
    if (ipp_attribute_t* text = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT))
        message = ippGetString(text, 0, nullptr) != nullptr ? ippGetString(text, 0, nullptr) : "";
    if (ipp_attribute_t* reasons = ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD);
        message.empty() && reasons != nullptr) {
        // Reasons are joined only when no message text came: "paused" and "media-empty" give
        // "paused, media-empty", while the keyword "none" is dropped.
        for (int i = 0; i < ippGetCount(reasons); ++i) {
            const char* reason = ippGetString(reasons, i, nullptr);
            if (reason == nullptr || std::string_view(reason) == "none") continue;
            message += (message.empty() ? "" : ", ") + std::string(reason);
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> PrinterNames()
{
    cups_dest_t* raw = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &raw);
    const std::unique_ptr<cups_dest_t, DestsDeleter> dests(raw, DestsDeleter{count < 0 ? 0 : count});
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        if (raw[i].name == nullptr) continue;
        // The default printer goes to the front and the others keep their order: A, B (default), C
        // comes out as B, A, C.
        if (raw[i].is_default != 0) names.insert(names.begin(), raw[i].name);
        else names.emplace_back(raw[i].name);
    }
    return names;
}

std::string DefaultPrinter()
{
    cups_dest_t* raw = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &raw);
    const std::unique_ptr<cups_dest_t, DestsDeleter> dests(raw, DestsDeleter{count});
    // Null name and instance ask for the default destination. The result points into the array
    // that dests frees on return, so the name is copied out.
    const cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, raw);
    return dest != nullptr && dest->name != nullptr ? std::string(dest->name) : std::string();
}

bool PrinterExists(const std::string& name)
{
    if (name.empty()) return false;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (dest == nullptr) return false;
    cupsFreeDests(1, dest);
    return true;
}

// Blocks the calling thread while it follows the job. An ok result means completed, still queued
// when the wait ended, or waiting on a stopped printer, which printerStopped tells apart.
// Otherwise failure says whether the printer was missing, the job was refused or it ended early.
PrintJobResult PrintPdfFile(const std::string& printer, const std::string& file, const std::string& media,
                            const std::string& title, int waitMs)
{
    PrintJobResult result;
    if (!PrinterExists(printer)) {
        result.failure = PrintJobResult::Failure::NoPrinter;
        result.error = "no such printer: " + printer;
        return result;
    }
    cups_option_t* options = nullptr;
    // cupsAddOption may move the array and returns the new count, so both are handed on from call
    // to call and then to cupsFreeOptions.
    int optionCount = cupsAddOption("media", media.c_str(), 0, &options);
    optionCount = cupsAddOption("document-format", "application/pdf", optionCount, &options);
    const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.c_str(), file.c_str(), title.c_str(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    // Job ids are positive; cupsPrintFile2 returns 0 on an error.
    if (id <= 0) {
        result.failure = PrintJobResult::Failure::Refused;
        result.error = cupsLastErrorString() != nullptr ? cupsLastErrorString() : "job refused";
        return result;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // The state is read before the deadline is tested, so even a wait of 0 looks at the job
        // once.
        const ipp_jstate_t state = JobState(printer, id);
        if (state == IPP_JSTATE_COMPLETED) {
            result.ok = true;
            return result;
        }
        if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED) {
            result.failure = PrintJobResult::Failure::Ended;
            result.error = "print job " + std::to_string(id) + (state == IPP_JSTATE_ABORTED ? " aborted" : " cancelled");
            return result;
        }
        // Held on a stopped printer, the job would sit out the whole wait and then some.
        if ((state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD || state == IPP_JSTATE_STOPPED) &&
            PrinterStopped(printer, result.printerMessage)) {
            result.ok = true;
            result.printerStopped = true;
            return result;
        }
        if (std::chrono::steady_clock::now() >= until) {
            result.ok = true;  // accepted and still queued: the printer has it
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace Generator
