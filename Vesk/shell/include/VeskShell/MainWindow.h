// What the program's start and the main window both need of the window: the names Qt keeps its
// state under, its size and place on the screen, and its picture. Defined with the window.
#pragma once

#include <optional>

class QIcon;

namespace VeskShell {

// The organisation and application names under which Qt keeps the window state.
inline constexpr const char* kSettingsOrganisation = "Brauvik";
inline constexpr const char* kSettingsApplication = "Vemra - Vesk Application";
// Under them, the retained report that holds the changes a session's end could not ask about.
inline constexpr const char* kKeptSurveySetting = "Session/KeptSurvey";
// And the retained report the survey was loaded from, when it was one and not a profile.
inline constexpr const char* kKeptFromReportSetting = "Session/KeptFromReport";

// Main-window rectangle (left, top, right, bottom) of a w x h window centred on a cx x cy
// screen with integer halves: the odd pixel of the width goes right, that of the height up.
struct WindowRect {
    int left, top, right, bottom;
    bool operator==(const WindowRect&) const = default;
};
WindowRect MainWindowRect(int cx, int cy, int width, int height);
// `wanted` moved into `area` (a screen's free part, right and bottom exclusive like the window's)
// and, where it is wider or taller, cut to it: a window larger than a small or scaled screen would
// open with its edges, its pane and its buttons past the screen.
WindowRect KeepWindowInside(const WindowRect& wanted, const WindowRect& area);
// The frame the desktop's window manager draws around a window, in pixels on each side.
struct FrameMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const FrameMargins&) const = default;
};
// The client rectangle for `wanted` (a client rectangle) whose frame, `frame` around it, lies in
// `area` and is cut to it where larger: a window given the whole area had its title bar and the
// frame's buttons above the screen.
WindowRect KeepFramedWindowInside(const WindowRect& wanted, const WindowRect& area, const FrameMargins& frame);
// Whether `frame` can be the frame a window manager draws around a window on `area`. While it frames
// the window its frame is read half made: a frame window still 1 x 1 gives sides below zero, and
// a window wider than that frame was given the whole wanted size past a small screen.
bool FrameIsPlausible(const FrameMargins& frame, const WindowRect& area);
// The main window's place while the window manager frames it. Place gives the client rectangle
// for `wanted` with the frame known then; each frame read after an event of the shown window goes
// to FrameRead, which gives the rectangle to place the window at again when a plausible frame
// differs from the one it was last placed with. A frame read half made is no frame; one read
// before the window manager moved the window into it (no title yet, all of it right and below)
// is followed by the real one, so no frame is taken as the last. Once placed with a frame, the
// window is placed again from where it stands (the user's place), at the size asked for.
class FramedPlacement {
public:
    WindowRect Place(const WindowRect& wanted, const WindowRect& area, const FrameMargins& frame);
    std::optional<WindowRect> FrameRead(const FrameMargins& frame, const WindowRect& area, const WindowRect& now);
    bool Placed() const { return wanted_.has_value(); }

private:
    std::optional<WindowRect> wanted_;
    FrameMargins placedWith_;
};

// 829 x 655 with the navigation pane in auto-hide mode, 1129 x 655 docked.
int MainWindowWidth(bool autoHide);
inline constexpr int kMainWindowHeight = 655;

// The program's picture, the icon of its desktop entry: from the desktop's icon theme where it
// holds one, else drawn as vesk.svg is.
QIcon ProgramIcon();

}  // namespace VeskShell
