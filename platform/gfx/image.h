// Image file decoding (TGA, BMP, PNG) into RGBA.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/gfx/resources.h"
#include "platform/gfx/xfile.h"   // LoadError

// What one picture may cost before it is decoded: a header is a few bytes, the
// pixels it asks for can be gigabytes.
struct ImageLimits {
    int maxSide = 4096;           // pixels, either side
    size_t maxBytes = SIZE_MAX;   // what loading it may take at its peak (the caller's budget left)
    int mipLevels = 1;            // the levels a device keeps of it; 0: all, down to 1 x 1
};

// What a picture costs as a texture, worked out from its header.
struct ImageCost {
    // At most at once: the file, the decoder's buffers (a PNG's compressed and inflated
    // rows, a 16-bit picture before it is cut to 8 bits, the RGBA result and its copy),
    // or the RGBA picture beside the device's copy of every level.
    uint64_t peak = 0;
    uint64_t kept = 0;   // what stays once it is uploaded: every level the device keeps
};

// Throws LoadError naming the file and the problem: not a regular file, not an
// image, pixel data that ends before the header's size, or beyond the limits. The file's
// header is read and checked first: only a picture within the limits is read whole, and
// only from a file no larger than its pixels can need (twice their bytes at full depth,
// and 1 MiB for headers, palettes and metadata).
Image LoadImageFile(const std::string& path, const ImageLimits& limits = {}, ImageCost* cost = nullptr);
Image DecodeImage(const unsigned char* data, size_t size, const std::string& name, const ImageLimits& limits = {},
                  ImageCost* cost = nullptr);
