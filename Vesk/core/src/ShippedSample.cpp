// Copies the shipped sample survey into the data folder on the first start.
#include "VeskCore/ShippedSample.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/SurveyData.h"
#include "platform/temporary_files.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportName = "Sample survey.veskrep";

}  // namespace

std::string ShippedSampleFolder(const std::string& dataFolder)
{
    return (fs::path(dataFolder) / "samples" / "survey").string();
}

bool InstallShippedSample(const std::string& programFolder, const std::string& dataFolder, std::string& problem)
{
    std::error_code ec;
    const fs::path shipped = fs::path(programFolder) / "samples";
    const fs::path target = ShippedSampleFolder(dataFolder);
    if (!fs::is_directory(shipped / "survey", ec) || fs::exists(target, ec)) return true;

    // The report first, in memory: a sample whose report cannot be read is not installed at all.
    CSurveyReportDef report;
    if (!LoadReportFile(report, (shipped / kReportName).string())) {
        problem = "The sample's report " + (shipped / kReportName).string() + " cannot be read.";
        return false;
    }
    // Through a temporary folder of its own name, so an interrupted copy is made again on the
    // next start and no folder of the user's is taken for it.
    std::string made;
    fs::create_directories(target.parent_path(), ec);
    if (!ec && !platform::CreateFolderBeside(target.string(), made)) ec.assign(errno, std::generic_category());
    const fs::path temporary = made;
    if (!ec) {
        for (const fs::directory_entry& entry : fs::directory_iterator(shipped / "survey", ec)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".quvo") continue;
            fs::copy_file(entry.path(), temporary / entry.path().filename(), ec);
            if (ec) break;
        }
    }
    if (!ec) fs::rename(temporary, target, ec);
    if (ec) {
        problem = "The sample survey cannot be copied to " + target.string() + ": " + ec.message() + ".";
        if (!made.empty()) fs::remove_all(temporary, ec);
        return false;
    }

    report.DataSource1.CustomArchive = target.string();
    const fs::path reports = fs::path(dataFolder) / "Retain reports";
    fs::create_directories(reports, ec);
    const fs::path path = reports / kReportName;
    if (fs::exists(path, ec)) return true;  // the user's own report of that name stays
    if (ec || !SaveReportFile(report, path.string())) {
        problem = "The sample's retained report cannot be written to " + path.string() + ".";
        return false;
    }
    return true;
}
