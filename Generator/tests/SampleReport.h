// The complete sample report: every report element with its sample content, on an A4 page setup,
// with pictures of our own in place of the sample's picture paths.
#pragma once

#include "Tessel/ReportDocument.h"

#include <memory>
#include <string>

namespace GeneratorTest {

// Every element type of the report, sample-filled. Pictures (logo, location, signature, thermal
// images) are written into `pictureFolder` when it is not empty; otherwise the sample's paths,
// which do not exist here, stay.
// `skipType` names one element type to leave out (-1: none).
std::unique_ptr<ReportTessel::ReportDocument> MakeSampleReport(const std::string& pictureFolder, int skipType = -1);

// The A4 portrait output definition of the sample: every section, spacing 5 mm.
ReportTessel::OutputDef SampleOutputDef();

}  // namespace GeneratorTest
