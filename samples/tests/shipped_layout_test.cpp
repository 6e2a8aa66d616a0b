// The shipped report layout holds every row the report creator asks for: each keyed read of a
// layout table, made while the sample survey's report is created with every section and picture
// slot in use, finds its row instead of falling back to a record's defaults.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "VeskDb/VeskDbLayout.h"
#include "sample_report.h"

namespace {
namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;

// A 4 by 3 pixel PNG, for every picture slot.
constexpr unsigned char kPicture[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x02, 0x00, 0x00, 0x00, 0x3B, 0x96, 0x39, 0x91, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x38, 0x11, 0xA0, 0x01, 0x47, 0x0C, 0x38, 0x39, 0x00, 0x2C, 0x36, 0x0F, 0x01,
    0xA2, 0xA8, 0x47, 0x5D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

constexpr int kThermalSlots = 6;  // the thermal images page's slots, sequence numbers 0 to 5

void Record(const VeskDb::LayoutLookup& lookup, void* context)
{
    static_cast<std::vector<VeskDb::LayoutLookup>*>(context)->push_back(lookup);
}

TEST(ShippedLayout, HoldsEveryRowTheCreatorReads)
{
    const fs::path folder = fs::temp_directory_path() / ("vesk-shipped-layout-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string picture = (folder / "picture.png").string();
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(kPicture), sizeof kPicture);

    std::vector<VeskDb::LayoutLookup> lookups;
    VeskDb::DbSetLayoutLookupObserver(&Record, &lookups);
    const vesk_sample::ReportRun run = vesk_sample::MakeSampleReport(
        VESK_SAMPLE_SURVEY, (folder / "report.pdf").string(), "A4", false, VESK_BIN_DIR, [&](VeskReportDef& def) {
            def.ReportContent |= 0x20;  // the thermal images section
            def.ThermalImageList.clear();
            for (int slot = 0; slot < kThermalSlots; ++slot)
                def.ThermalImageList.push_back({slot, 1, "Slot " + std::to_string(slot), picture});
            def.LogoList = {{0, 1, picture}};
            def.AppliancePictureEnabled = 1;
            def.AppliancePicture = picture;
        });
    VeskDb::DbSetLayoutLookupObserver(nullptr, nullptr);
    ASSERT_EQ(run.CreateRc, Docwright::CALC_OK) << run.Error;

    std::set<int> thermalRows;
    std::set<std::string> tables;
    for (const VeskDb::LayoutLookup& lookup : lookups) {
        tables.insert(lookup.Table);
        if (std::string(lookup.Table) == "VeThermalImage") thermalRows.insert(lookup.Key);
        EXPECT_TRUE(lookup.Found) << lookup.Table << " by " << lookup.By << " " << lookup.Key << lookup.Text;
    }
    std::set<int> slots;
    for (int slot = 0; slot < kThermalSlots; ++slot) slots.insert(slot);
    EXPECT_EQ(thermalRows, slots);
    // The reads reach every kind of element: the recording saw the whole layout, not a corner.
    for (const char* table : {"VeReportElement", "VeTextParam", "VeTable", "VeBlockTable", "VePageHeader",
                              "VeDeclaration", "VeAppliancePicture", "VeFrontPageLogo", "VeThermalImageTable"})
        EXPECT_EQ(tables.count(table), 1u) << table;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
