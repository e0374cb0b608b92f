// Pictures of the presented frame as PNG files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/gfx/resources.h"

// The picture as PNG bytes (RGBA, top row first); empty when it has no pixels.
std::vector<uint8_t> EncodePng(const Image& image);

// Writes `image` into `folder` (made when missing) as tarnix-NNNN.png, NNNN the
// first number whose file does not exist yet; an existing file is never replaced,
// even by a second game writing into the same folder at the same moment.
// Returns the file's path; throws std::runtime_error saying why it could not.
std::string SaveScreenshot(const Image& image, const std::string& folder);
