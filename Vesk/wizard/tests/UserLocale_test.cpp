// The detail pages under a user's German locale, as the program runs them: numbers stored and
// typed keep their decimal point.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <clocale>
#include <string>

#include "Localization/Localization.h"
#include "VeskCore/SurveyData.h"
#include "VeskShell/VeskApp.h"
#include "VeskWizard/DetailCorrections.h"
#include "VeskWizard/DetailTcLocations.h"
#include "VeskWizard/DetailTextLists.h"
#include "WizardFixture.h"

using namespace VeskWizard;

namespace {

// Each test starts from a reset survey and a freshly shown host. The C locale and the survey
// singleton outlive a test, so TearDown resets both for the next one.
class GermanUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        WizardTest::App();
        // With nullptr, setlocale only asks. Its answer may be overwritten by the next setlocale
        // call, so it is copied before the switch.
        previous_ = std::setlocale(LC_ALL, nullptr);
        // What QApplication does at start-up on a German desktop.
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
        // Has to come after the switch: LC_ALL includes LC_NUMERIC, so a numeric setting made
        // earlier would be lost.
        VeskShell::KeepDecimalPointNumbers();
        survey = CSurveyData::GetInstance();
        survey->Reset();
        survey->DisplayLanguage = "English";
        survey->SetpointList = {{0, "", 500, 5, -5}};
        survey->TcList = {WizardTest::Tc(0, 0, "ch1"), WizardTest::Tc(0, 1, "ch2")};
        survey->DimensionUnit = "m";
        survey->ClearModified();
        Localization::GetInst()->SetFloatPrecision(1);
        host = new CDlgDetailDataEntry;
        host->resize(900, 620);
        host->show();
    }
    void TearDown() override
    {
        host->HideHost();
        delete host;
        survey->Reset();
        survey->ClearModified();
        std::setlocale(LC_ALL, previous_.c_str());
    }
    CSurveyData* survey = nullptr;
    CDlgDetailDataEntry* host = nullptr;

private:
    std::string previous_;
};

TEST_F(GermanUser, CorrectionsShownAndLeftKeepTheirFractions)
{
    survey->TcCorrectionList = {{0, 0, 1.5}, {0, 1, -0.5}};
    host->ShowTab(2);
    // Moving on to another tab is what leaves tab 2. Under a decimal comma, reading "1.5" stops at
    // the point and yields 1.
    host->ShowTab(3);
    // An ASSERT, because the indexing below needs both entries.
    ASSERT_EQ(survey->TcCorrectionList.size(), 2u);
    EXPECT_DOUBLE_EQ(survey->TcCorrectionList[0].Correction, 1.5);
    EXPECT_DOUBLE_EQ(survey->TcCorrectionList[1].Correction, -0.5);
}

TEST_F(GermanUser, TypedSizesKeepTheirFractionsAndTheVolumeIsRight)
{
    survey->Size1 = 1.25;
    survey->Size2 = 2;
    survey->Size3 = 2;
    host->ShowTab(4);
    CDDDTCLocations* locations = host->Locations();
    // Three decimals, although the fixture sets a float precision of 1.
    EXPECT_EQ(locations->WidthBox()->text().toStdString(), "1.250");
    // 1.25 * 2.5 * 2 = 6.25; the height box belongs to Size2.
    locations->HeightBox()->setText("2.5");
    EXPECT_EQ(locations->VolumeBox()->text().toStdString(), "6.250");
    host->ShowTab(0);
    EXPECT_DOUBLE_EQ(survey->Size1, 1.25);
    EXPECT_DOUBLE_EQ(survey->Size2, 2.5);
}

}  // namespace
