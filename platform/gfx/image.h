// Image file decoding (TGA, BMP, PNG) into RGBA.
#pragma once
#include <string>
#include "platform/gfx/resources.h"
#include "platform/gfx/xfile.h"   // LoadError

// Throws LoadError naming the file and the problem.
Image LoadImageFile(const std::string& path);
Image DecodeImage(const unsigned char* data, size_t size, const std::string& name);
