// The frame an X window manager draws around a top-level window, as the window manager says it.
#include "WindowManagerFrame.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <cmath>
#include <utility>

#if defined(VESK_SHELL_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
// Without this macro the constructor leaves connection_ null, so OnX() is false and both queries
// return nullopt.
#define VESK_READS_X 1
#endif

namespace VeskShell {

#if defined(VESK_READS_X)
namespace {

// XCB allocates replies with malloc and leaves them to the caller, so they need free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// Larger than any screen: a property that says so was not written by a window manager.
constexpr std::uint32_t kNoFrameIsThatLarge = 1U << 15;

}  // namespace
#endif

WindowManagerFrame::WindowManagerFrame(QWidget* window, std::function<void()> changed)
    : QObject(window), window_(window), changed_(std::move(changed))
{
#if defined(VESK_READS_X)
    const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return;
    // The array's size counts the terminating null, which X must not get as part of the name: 19
    // bytes, 18 sent.
    static constexpr char name[] = "_NET_FRAME_EXTENTS";
    // Made even before a window manager runs: one started later sets it on the window.
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        x11->connection(), xcb_intern_atom(x11->connection(), 0, sizeof name - 1, name), nullptr));
    if (!atom) return;
    // Set only once the atom is known, so a non-null connection_ also means extentsAtom_ is valid
    // and the filter is installed; the destructor relies on that.
    connection_ = x11->connection();
    extentsAtom_ = atom->atom;
    qGuiApp->installNativeEventFilter(this);
#endif
}

WindowManagerFrame::~WindowManagerFrame()
{
    if (connection_ != nullptr && qGuiApp != nullptr) qGuiApp->removeNativeEventFilter(this);
}

std::uint32_t WindowManagerFrame::Window() const
{
    // internalWinId() gives 0 while no native window exists, where winId() would create one as a
    // side effect. Callers take 0 as nothing to ask about.
    return window_ != nullptr ? static_cast<std::uint32_t>(window_->internalWinId()) : 0U;
}

int WindowManagerFrame::Logical(int devicePixels) const
{
    const double ratio = window_ != nullptr ? window_->devicePixelRatioF() : 1.0;
    // Halves round away from zero: 57 device pixels at ratio 2 give 28.5, so 29.
    return static_cast<int>(std::lround(devicePixels / (ratio > 0 ? ratio : 1.0)));
}

std::optional<FrameMargins> WindowManagerFrame::Extents() const
{
#if defined(VESK_READS_X)
    const std::uint32_t window = Window();
    if (connection_ == nullptr || window == 0) return std::nullopt;
    // Waits for the server's answer. The length 4 counts 32-bit units, so at most 16 bytes come
    // back.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, extentsAtom_, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // A property that is not set comes back with type and format 0 and fails here, as does one
    // with fewer than four values.
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4 * 4)
        return std::nullopt;
    // Left, right, top, bottom.
    const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // Checked while still unsigned, so the casts to int below cannot turn a huge value negative.
    for (int i = 0; i < 4; ++i)
        if (sides[i] >= kNoFrameIsThatLarge) return std::nullopt;
    // The order changes from left, right, top, bottom to left, top, right, bottom: 4, 4, 30, 4 at
    // ratio 2 becomes 2, 15, 2, 2.
    return FrameMargins{Logical(static_cast<int>(sides[0])), Logical(static_cast<int>(sides[2])),
                        Logical(static_cast<int>(sides[1])), Logical(static_cast<int>(sides[3]))};
#else
    return std::nullopt;
#endif
}

std::optional<QRect> WindowManagerFrame::ClientOnScreen() const
{
#if defined(VESK_READS_X)
    const std::uint32_t window = Window();
    if (connection_ == nullptr || window == 0) return std::nullopt;
    // Only the size and the root are used: the position in this reply is relative to the parent,
    // which is the frame once the window manager has reparented the window.
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!geometry) return std::nullopt;
    // Translates the window's own origin to root coordinates, however deep it is nested in frames.
    const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, geometry->root, 0, 0), nullptr));
    if (!at) return std::nullopt;
    return QRect(Logical(at->dst_x), Logical(at->dst_y), Logical(geometry->width), Logical(geometry->height));
#else
    return std::nullopt;
#endif
}

bool WindowManagerFrame::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#if defined(VESK_READS_X)
    if (message == nullptr || eventType != "xcb_generic_event_t") return false;
    const std::uint32_t window = Window();
    if (window == 0) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    bool framed = false;
    // The top bit marks events sent by another client, as window managers do with ConfigureNotify:
    // 0x96 masked is 0x16, the plain event's number.
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // The atom must match too, or every title or state change would count as a new frame.
        framed = property->window == window && property->atom == extentsAtom_;
        break;
    }
    case XCB_REPARENT_NOTIFY:
        framed = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == window;
        break;
    case XCB_CONFIGURE_NOTIFY:
        framed = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == window;
        break;
    case XCB_MAP_NOTIFY:
        framed = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == window;
        break;
    default:
        break;
    }
    // Told once Qt has taken the event too, so the window's geometry in Qt is the one X has; a
    // burst of events is told once.
    if (framed && !pending_) {
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the callback, so an event that arrives while it runs queues
                // another call.
                pending_ = false;
                if (changed_) changed_();
            },
            Qt::QueuedConnection);
    }
#else
    (void)eventType;
    (void)message;
#endif
    // False lets Qt go on to handle the event itself; this filter only watches.
    return false;
}

}  // namespace VeskShell
