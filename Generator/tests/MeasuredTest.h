// Tests only: a fixture that measures text on a recording device at a stored 96 dpi (8 points
// are 11 units, 12 points 16; every character half its height, rounded up) and puts the
// output state back afterwards.
#pragma once

#include "Generator/RecordingDevice.h"
#include "Generator/Units.h"
#include "platform/scoped_env.h"

#include <gtest/gtest.h>

namespace GeneratorTest {

class MeasuredTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Generator::SetMeasuringContext(&measure);
        Generator::SetOutputResolution(96, 96);
        Generator::SetNonPrinterOutput(1);
    }
    void TearDown() override
    {
        Generator::SetMeasuringContext(nullptr);
        Generator::SetOutputResolution(0, 0);
        Generator::SetNonPrinterOutput(0);
    }

    platform::ScopedEnv tz{"TZ", "UTC"};
    Generator::RecordingDevice measure;
    Generator::RecordingDevice dc;
};

}  // namespace GeneratorTest
