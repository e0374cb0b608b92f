// Device resources: textures and fonts. A backend subclasses them to keep its
// own handles; the game only holds shared pointers and passes them back.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Decoded picture, 8-bit RGBA rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

class Texture {
public:
    virtual ~Texture() = default;
    int width = 0, height = 0, levels = 1;
    std::string sourcePath;   // for messages and the recording backend
};

class Font {
public:
    virtual ~Font() = default;
    int pointSize = 0;
};

using TexturePtr = std::shared_ptr<Texture>;
using FontPtr = std::shared_ptr<Font>;
