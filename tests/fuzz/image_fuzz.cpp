// libFuzzer entry for image decoding: any bytes must decode within the limits or
// throw LoadError, never crash, read out of bounds or ask for more memory than
// the limits allow. Also compiled into the replay test.
#include <cstddef>
#include <cstdint>
#include "platform/gfx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageLimits limits;
    limits.maxSide = 256;   // keeps each run fast; the checks are the same
    limits.maxBytes = size_t(1) << 20;
    try {
        const Image img = DecodeImage(data, size, "fuzz.img", limits);
        if (img.width <= 0 || img.height <= 0 || img.width > limits.maxSide || img.height > limits.maxSide)
            __builtin_trap();
        if (img.rgba.size() != size_t(img.width) * size_t(img.height) * 4) __builtin_trap();
    } catch (const LoadError&) {}
    return 0;
}
