// Print jobs through libcups.
#include "Generator/CupsPrinter.h"

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <thread>

namespace Generator {

namespace {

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
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &raw, printer.c_str(), 0, CUPS_WHICHJOBS_ALL);
    const std::unique_ptr<cups_job_t, JobsDeleter> jobs(raw, JobsDeleter{count < 0 ? 0 : count});
    for (int i = 0; i < count; ++i) {
        if (raw[i].id == id) return raw[i].state;
    }
    return static_cast<ipp_jstate_t>(0);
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
    int optionCount = cupsAddOption("media", media.c_str(), 0, &options);
    optionCount = cupsAddOption("document-format", "application/pdf", optionCount, &options);
    const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.c_str(), file.c_str(), title.c_str(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (id <= 0) {
        result.failure = PrintJobResult::Failure::Refused;
        result.error = cupsLastErrorString() != nullptr ? cupsLastErrorString() : "job refused";
        return result;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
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
        if (std::chrono::steady_clock::now() >= until) {
            result.ok = true;  // accepted and still queued: the printer has it
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace Generator
