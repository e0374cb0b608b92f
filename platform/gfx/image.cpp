#include "platform/gfx/image.h"

#include <algorithm>
#include <vector>
#include "platform/sys/excerpt.h"
#include "platform/sys/files.h"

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

namespace {

uint32_t Le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const unsigned char* p) { return Le16(p) | Le16(p + 2) << 16; }
uint32_t Be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// stb_image reads zeros where a file ends early, so a header alone would decode
// as a black picture of any size. These find the bytes the header promises, laid
// out as stb reads them; "" when the file holds them.
std::string ShortTga(const unsigned char* d, size_t size, uint64_t pixels) {
    if (size < 18) return "the header is cut short";
    const bool indexed = d[1] != 0, rle = d[2] >= 8;
    const uint64_t pixelBytes = (d[16] + 7u) / 8u;
    uint64_t at = 18 + d[0];
    if (indexed) at += Le16(d + 3) + uint64_t(Le16(d + 5)) * ((d[7] + 7u) / 8u);
    if (!rle) {
        const uint64_t need = at + pixels * pixelBytes;
        if (need <= size) return "";
        return "the pixel data ends after " + std::to_string(size > at ? size - at : 0) + " of " +
               std::to_string(pixels * pixelBytes) + " bytes";
    }
    uint64_t left = pixels;
    while (left > 0) {
        if (at >= size) return "the run-length pixel data ends with " + std::to_string(left) + " pixels missing";
        const unsigned char packet = d[at++];
        const uint64_t count = std::min<uint64_t>(left, (packet & 0x7Fu) + 1u);
        at += (packet & 0x80u) ? pixelBytes : count * pixelBytes;
        if (at > size) return "the run-length pixel data ends inside a packet";
        left -= count;
    }
    return "";
}

std::string ShortBmp(const unsigned char* d, size_t size, uint64_t width, uint64_t height) {
    if (size < 30) return "the header is cut short";
    const uint32_t offset = Le32(d + 10), headerSize = Le32(d + 14);
    const uint64_t bpp = headerSize == 12 ? Le16(d + 24) : Le16(d + 28);
    // Rows are padded to four bytes; the last row's padding is often left out.
    const uint64_t row = (width * bpp + 7) / 8, stride = (width * bpp + 31) / 32 * 4;
    const uint64_t need = offset + stride * (height - 1) + row;
    if (need <= size) return "";
    return "the pixel data ends after " + std::to_string(size > offset ? size - offset : 0) + " of " +
           std::to_string(need - offset) + " bytes";
}

// stb_image sizes its buffer by a chunk's stated length before reading it, so a
// 100-byte file could ask for 2 GB.
std::string ShortPng(const unsigned char* d, size_t size) {
    uint64_t at = 8;
    while (at + 8 <= size) {
        const uint64_t length = Be32(d + at);
        const std::string type(reinterpret_cast<const char*>(d + at + 4), 4);
        if (at + 12 + length > size)
            return "its " + Excerpt(type) + " chunk claims " + std::to_string(length) + " bytes where " +
                   std::to_string(size - at - 8) + " remain";
        if (type == "IEND") break;
        at += 12 + length;
    }
    return "";
}

enum class FileFormat { Png, Bmp, Tga };

// In the order stb_image tries them.
FileFormat Sniff(const unsigned char* data, int length) {
    stbi__context s;
    stbi__start_mem(&s, data, length);
    if (stbi__png_test(&s)) return FileFormat::Png;
    stbi__start_mem(&s, data, length);
    if (stbi__bmp_test(&s)) return FileFormat::Bmp;
    return FileFormat::Tga;
}

}  // namespace

Image DecodeImage(const unsigned char* data, size_t size, const std::string& name, const ImageLimits& limits) {
    if (!data || size == 0) throw LoadError(name + ": the image file is empty");
    if (size > static_cast<size_t>(INT32_MAX)) throw LoadError(name + ": the image file is too large");
    const int length = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    // stb_image keeps its failure text in a global; we are called from one thread.
    if (!stbi_info_from_memory(data, length, &w, &h, &channels) || w <= 0 || h <= 0) {
        const char* why = stbi_failure_reason();
        throw LoadError(name + ": cannot decode the image (" + (why ? why : "unknown reason") + ")");
    }
    const std::string size_text = std::to_string(w) + " x " + std::to_string(h);
    if (w > limits.maxSide || h > limits.maxSide)
        throw LoadError(name + ": the image is " + size_text + " pixels, more than the " +
                        std::to_string(limits.maxSide) + " a side that a texture may have");
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    if (bytes > limits.maxBytes)
        throw LoadError(name + ": decoding this " + size_text + " image (" + std::to_string(bytes >> 20) +
                        " MB) would pass the budget for decoded textures (" +
                        std::to_string(limits.maxBytes >> 20) + " MB left)");
    std::string shortBy;
    switch (Sniff(data, length)) {
        case FileFormat::Tga: shortBy = ShortTga(data, size, uint64_t(w) * uint64_t(h)); break;
        case FileFormat::Bmp: shortBy = ShortBmp(data, size, uint64_t(w), uint64_t(h)); break;
        case FileFormat::Png: shortBy = ShortPng(data, size); break;
    }
    if (!shortBy.empty())
        throw LoadError(name + ": the file is cut short or corrupt: its header says " + size_text + " pixels but " +
                        shortBy);
    unsigned char* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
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

Image LoadImageFile(const std::string& path, const ImageLimits& limits) {
    std::string bytes;
    const FileReadResult r = ReadRegularFile(path, bytes);
    if (!r.ok) {
        if (r.why.rfind("is ", 0) == 0) throw LoadError(path + " " + r.why + ", so it cannot be an image");
        throw LoadError(path + ": cannot open the image file (" + r.why + ")");
    }
    return DecodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path, limits);
}
