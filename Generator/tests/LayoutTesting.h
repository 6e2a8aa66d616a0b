// Shared pieces of the tests over the page document (pages, headers, tables, layout, declaration):
// a clean page document per test and the texts a recording device saw.
#pragma once

#include "Generator/PageModel.h"
#include "Generator/RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace GeneratorTest {

class PageDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc = Generator::CRepDocument::GetInstance();
        doc->Clear();
        doc->SetPageSetup(Generator::PageSetup{});
    }
    void TearDown() override
    {
        doc->Clear();
        doc->SetPageSetup(Generator::PageSetup{});
        doc->SetReportDocument(nullptr);
    }
    // A footer of 15 mm gives a body of 237 mm (y 40 to 277).
    void UseBodyHeight237()
    {
        Generator::PageSetup setup;
        setup.FooterHeight = 15;
        doc->SetPageSetup(setup);
    }

    Generator::CRepDocument* doc = nullptr;
};

// prefix followed by the number ("r" 7 gives "r7").
inline std::string Numbered(std::string prefix, int n)
{
    prefix += std::to_string(n);
    return prefix;
}

inline std::vector<std::string> Texts(const Generator::RecordingDevice& dc)
{
    std::vector<std::string> texts;
    for (const Generator::DrawRecord& r : dc.RecordsOf("text")) texts.push_back(r.text);
    return texts;
}

inline int CountOf(const std::vector<std::string>& texts, const std::string& text)
{
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

inline std::vector<COLORREF> FillColours(const Generator::RecordingDevice& dc)
{
    std::vector<COLORREF> colours;
    for (const Generator::DrawRecord& r : dc.RecordsOf("fill")) colours.push_back(r.fillColor);
    return colours;
}

}  // namespace GeneratorTest
