// The text style record and the sample-content switch it reads.
#include "Tessel/SampleContent.h"
#include "Tessel/TextParamDef.h"

#include "platform/text.h"

#include <atomic>
#include <cstring>

namespace ReportTessel {
namespace {

// Read by every element constructor, possibly from several threads; atomic so that is no race.
std::atomic<bool> g_elementConstructor{false};

}  // namespace

void SetElementConstructor(bool on)
{
    g_elementConstructor.store(on, std::memory_order_relaxed);
}

bool GetElementConstructor()
{
    return g_elementConstructor.load(std::memory_order_relaxed);
}

TextParamDef::TextParamDef()
{
    // The LOGFONTA part and the five ints are already zero and the face name terminated.
    if (!GetElementConstructor()) return;
    lfHeight = 8;
    lfWeight = FW_NORMAL;
    lfCharSet = EASTEUROPE_CHARSET;
    SetFaceName("Arial");
    UseBgColor = 1;
    BgColor = 0xFFFFFF;
    FgColor = 0;
    Align = 0;
    UseWordBreak = 1;
}

std::string_view TextParamDef::FaceName() const
{
    return platform::BufferText(lfFaceName);
}

void TextParamDef::SetFaceName(std::string_view name)
{
    std::memset(lfFaceName, 0, sizeof lfFaceName);
    platform::CopyToBuffer(lfFaceName, name);
}

bool operator==(const TextParamDef& a, const TextParamDef& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           a.FaceName() == b.FaceName() && a.UseBgColor == b.UseBgColor && a.BgColor == b.BgColor &&
           a.FgColor == b.FgColor && a.Align == b.Align && a.UseWordBreak == b.UseWordBreak;
}

}  // namespace ReportTessel
