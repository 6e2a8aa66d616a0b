// The data source page's consistency check of a history folder, as the sample tests ask it: every
// channel of the sample's group over a period, through the data engine and the direct plug-in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Fetchwell/Fetchwell.h"
#include "Fetchwell/SourceKinds.h"
#include "IxorPlugin.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/systemtime.h"
#include "sample_survey.h"

namespace data_check {

// The check's findings; a failed connection or analysis fails the test.
inline std::vector<Fetchwell::TagDataError> Findings(const std::filesystem::path& folder, SYSTEMTIME from, SYSTEMTIME to)
{
    ixorplugincreator::SetPluginFolder(VESK_BIN_DIR);
    std::vector<Fetchwell::TagDataError> errors;
    const Fetchwell::DataSourceConnectionParam param =
        Fetchwell::ConnectionParam(*Fetchwell::FindSourceKind(SOURCE_TYPE_QUVO), folder.string());
    Fetchwell::UniqueConnection connection;
    EXPECT_EQ(Fetchwell::OpenOwnedConnection(&param, &connection), 0);
    if (connection == nullptr) return errors;
    std::vector<std::string> paths;
    for (int p = 1; p <= vesk_sample::kPoints; ++p)
        paths.push_back("Furnace 1(1):Survey(1).TC " + std::to_string(p) + "(" + std::to_string(p) + ")");
    EXPECT_EQ(connection->DoDataAnalysis(&paths, &from, &to, &errors), 0);
    return errors;
}

// Over the sample's whole recording, 06:00 to 10:59, as the page proposes for it.
inline std::vector<Fetchwell::TagDataError> Findings(const std::filesystem::path& folder)
{
    return Findings(folder, vesk_sample::At(0), vesk_sample::At(vesk_sample::kSamples - 1));
}

// One finding per line for a failure message.
inline std::string Said(const std::vector<Fetchwell::TagDataError>& errors)
{
    std::string text;
    for (const Fetchwell::TagDataError& e : errors)
        text += e.Tag + " code " + std::to_string(e.Code) + " kind " + std::to_string(static_cast<int>(e.Fault.Kind)) +
                " " + e.Fault.File + " " + std::to_string(e.Fault.Time) + "\n";
    return text;
}

// Whether the findings are exactly one break for each of the 1-based points `points` (every point
// when empty), of the kind given, from the reading of minute `after` to that of minute `until`,
// told with the history file `file` (and `previous`, when the stretch runs over from it). An
// `after` below 0: no reading comes before the stretch (the recording begins with it); an `until`
// below 0: no reading comes after it (the recording stops there). The sample's clock is UTC: the
// findings' instants are its minutes' times.
inline void ExpectOneBreak(const std::vector<Fetchwell::TagDataError>& errors, std::vector<int> points, HdaFaultKind kind,
                           int after, int until, const std::string& file, const std::string& previous = {})
{
    if (points.empty())
        for (int p = 1; p <= vesk_sample::kPoints; ++p) points.push_back(p);
    ASSERT_EQ(errors.size(), points.size()) << Said(errors);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Fetchwell::TagDataError& e = errors[i];
        const std::string tc = "TC " + std::to_string(points[i]) + "(" + std::to_string(points[i]) + ")";
        EXPECT_NE(e.Tag.find(tc), std::string::npos) << Said(errors);
        EXPECT_EQ(e.Code, 2) << Said(errors);
        EXPECT_EQ(e.Fault.Kind, kind) << Said(errors);
        if (after >= 0) {
            EXPECT_EQ(e.Fault.Time, platform::ToMillis1601(vesk_sample::At(after))) << Said(errors);
        } else {
            EXPECT_EQ(e.Fault.Time, 0) << Said(errors);
        }
        if (until >= 0) {
            EXPECT_EQ(e.Fault.ResumesAt(), platform::ToMillis1601(vesk_sample::At(until))) << Said(errors);
        } else {
            EXPECT_EQ(e.Fault.ResumesAt(), 0) << Said(errors);
        }
        EXPECT_EQ(std::filesystem::path(e.Fault.File).filename().string(), file) << Said(errors);
        EXPECT_EQ(std::filesystem::path(e.Fault.PreviousFile).filename().string(), previous) << Said(errors);
    }
}

}  // namespace data_check
