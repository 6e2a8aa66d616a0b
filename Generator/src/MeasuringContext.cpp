// The process's measuring context: a 100 x 100 RGB 5-6-5 off-screen surface at 96 dpi.
#include "CairoDevice.h"

#include <memory>

namespace Generator {

namespace {

// Supplies the device context used for measuring: an override if one is set, otherwise a small
// Cairo image surface made on first use and kept for the rest of the process.
class MeasuringSurface {
public:
    MeasuringSurface()
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kSize, kSize)),
          cr_(cairo_create(surface_)),
          device_(std::make_unique<CairoDevice>(cr_, kDpi, kDpi, SIZE{kSize, kSize}, false))
    {
    }
    ~MeasuringSurface()
    {
        // The device goes first because it works on cr_, which draws on surface_. Left to the
        // member's own destructor, it would outlive both.
        device_.reset();
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    MeasuringSurface(const MeasuringSurface&) = delete;
    MeasuringSurface& operator=(const MeasuringSurface&) = delete;

    DeviceContext& Device() { return *device_; }

private:
    static constexpr int kSize = 100;
    static constexpr int kDpi = 96;
    // Members are initialised in this order, and each of the three is built from the one before.
    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::unique_ptr<CairoDevice> device_;
};

DeviceContext* g_override = nullptr;

}  // namespace

DeviceContext& MeasuringContext()
{
    if (g_override != nullptr) return *g_override;
    static MeasuringSurface surface;
    return surface.Device();
}

// The pointer is not owned, so the context has to outlive its use here; null brings back the
// built-in surface.
void SetMeasuringContext(DeviceContext* dc) { g_override = dc; }

}  // namespace Generator
