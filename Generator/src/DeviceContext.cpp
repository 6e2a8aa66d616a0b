// The state half of every device context: selection, save and restore, current position.
#include "Generator/DeviceContext.h"

#include <algorithm>
#include <utility>

namespace Generator {

// Keeps the drawing state common to all device contexts and reduces lines and text fitting to
// DrawLineSegment and GetCharacterEnds. Selecting calls swap a value in state_ and return the old
// one for the caller to put back, while SaveDC and RestoreDC stack whole copies of the state. Both
// ways of changing the clip end in ClipChanged.
DeviceContext::DeviceContext() = default;
DeviceContext::~DeviceContext() = default;

int DeviceContext::SaveDC()
{
    saved_.push_back(state_);
    return static_cast<int>(saved_.size());
}

bool DeviceContext::RestoreDC(int level)
{
    const int count = static_cast<int>(saved_.size());
    // Negative levels count back from the newest: with three saved states, -1 means level 3 and -3
    // means level 1. Level 0 is refused.
    const int target = level < 0 ? count + level + 1 : level;
    if (target < 1 || target > count) return false;
    state_ = saved_[static_cast<std::size_t>(target - 1)];
    // The restored level goes too, along with those above it: restoring level 2 of 3 leaves one.
    saved_.resize(static_cast<std::size_t>(target - 1));
    ClipChanged();
    return true;
}

Pen DeviceContext::SelectPen(const Pen& pen)
{
    return std::exchange(state_.pen, pen);
}

Brush DeviceContext::SelectBrush(const Brush& brush)
{
    return std::exchange(state_.brush, brush);
}

LOGFONTA DeviceContext::SelectFont(const LOGFONTA& font)
{
    LOGFONTA old = state_.font;
    state_.font = font;
    // Forces an end onto the face name, which may fill its whole array.
    state_.font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return old;
}

COLORREF DeviceContext::SetTextColor(COLORREF c) { return std::exchange(state_.textColor, c); }
COLORREF DeviceContext::SetBkColor(COLORREF c) { return std::exchange(state_.bkColor, c); }
int DeviceContext::SetBkMode(int mode) { return std::exchange(state_.bkMode, mode); }

void DeviceContext::SelectClipRect(const std::optional<RECT>& clip)
{
    state_.clip = clip;
    ClipChanged();
}

void DeviceContext::MoveTo(int x, int y) { state_.current = POINT{x, y}; }

void DeviceContext::LineTo(int x, int y)
{
    const POINT to{x, y};
    DrawLineSegment(state_.current, to);
    state_.current = to;
}

void DeviceContext::Polyline(const std::vector<POINT>& points)
{
    // Comparing i + 1 avoids the unsigned wrap of size() - 1 on an empty list. The current
    // position is neither used nor moved.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) DrawLineSegment(points[i], points[i + 1]);
}

int DeviceContext::FitCharacters(std::string_view text, int maxExtent)
{
    const std::vector<int> ends = GetCharacterEnds(text);
    // Counts the ends that do not pass the limit: ends 5, 11, 18 with a limit of 11 give 2
    // characters.
    const auto fit = std::upper_bound(ends.begin(), ends.end(), std::max(maxExtent, 0));
    return static_cast<int>(fit - ends.begin());
}

}  // namespace Generator
