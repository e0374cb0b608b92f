#include "platform/gfx/image.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

// Only the formats the game's data uses, from memory, with a size cap so a corrupt
// header cannot ask for gigabytes.
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// GCC's flow analysis sees stb's context set up through a callback and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_image.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Image DecodeImage(const unsigned char* data, size_t size, const std::string& name) {
    if (!data || size == 0) throw LoadError(name + ": the image file is empty");
    if (size > static_cast<size_t>(INT32_MAX)) throw LoadError(name + ": the image file is too large");
    int w = 0, h = 0, channels = 0;
    // stb_image keeps its failure text in a global; we are called from one thread.
    unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) {
        const char* why = stbi_failure_reason();
        throw LoadError(name + ": cannot decode the image (" + (why ? why : "unknown reason") + ")");
    }
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return img;
}

Image LoadImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw LoadError(path + ": cannot open the image file (" + std::strerror(errno) + ")");
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw LoadError(path + ": cannot read the image file");
    return DecodeImage(bytes.data(), bytes.size(), path);
}
