// The frame an X window manager draws around a top-level window, as the window manager says it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "VeskShell/MainWindow.h"

struct xcb_connection_t;

namespace VeskShell {

// Qt reads a window's frame once and keeps it: openbox frames a window in steps after it is shown,
// and the frame Qt had read half made, or before the window manager ran at all, stayed the frame
// it reported. This one asks X each time, and calls `changed` (after Qt has taken the event) each
// time the window manager frames the window, changes its frame, or moves or maps it. Off X (the
// offscreen platform, Wayland) it knows nothing and calls nothing.
class WindowManagerFrame : public QObject, public QAbstractNativeEventFilter {
public:
    WindowManagerFrame(QWidget* window, std::function<void()> changed);
    ~WindowManagerFrame() override;
    WindowManagerFrame(const WindowManagerFrame&) = delete;
    WindowManagerFrame& operator=(const WindowManagerFrame&) = delete;

    // Whether the window is on an X display, where the window manager's word is read.
    bool OnX() const { return connection_ != nullptr; }
    // The frame the window manager says it draws around the window (_NET_FRAME_EXTENTS), in the
    // window's own pixels; none while it says nothing (no window manager yet, or not on X).
    std::optional<FrameMargins> Extents() const;
    // Where the window's client area is on the screen as X has it now; none off X.
    std::optional<QRect> ClientOnScreen() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::uint32_t Window() const;
    int Logical(int devicePixels) const;
    QPointer<QWidget> window_;
    std::function<void()> changed_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t extentsAtom_ = 0;
    bool pending_ = false;
};

}  // namespace VeskShell
