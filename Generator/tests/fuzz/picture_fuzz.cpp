// Fuzz entry for the picture decoders (JPEG, PNG, GIF, BMP): whatever the bytes, loading either
// fails cleanly or gives a picture within the caps.
#include "Generator/Picture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Generator::Picture picture;
    if (picture.LoadFromBuffer(data, size)) {
        const auto pixels = static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.Height());
        if (picture.Width() <= 0 || picture.Height() <= 0 || pixels > Generator::Picture::kMaxPixels) std::abort();
    } else if (picture.IsLoaded()) {
        std::abort();
    }
    return 0;
}
