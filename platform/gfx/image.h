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
    int maxSide = 4096;             // pixels, either side
    size_t maxBytes = SIZE_MAX;     // of decoded RGBA (the caller's budget left)
};

// Throws LoadError naming the file and the problem: not a regular file, not an
// image, pixel data that ends before the header's size, or beyond the limits.
Image LoadImageFile(const std::string& path, const ImageLimits& limits = {});
Image DecodeImage(const unsigned char* data, size_t size, const std::string& name,
                  const ImageLimits& limits = {});
