#include "platform/gfx/image.h"

#include <algorithm>
#include <cstdio>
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
uint32_t Be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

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

// What the header says, all the budget needs.
struct Header {
    int width = 0, height = 0, channels = 0;
    bool sixteenBit = false;
    FileFormat format = FileFormat::Tga;
};

std::string Reason() {
    const char* why = stbi_failure_reason();
    return why ? why : "unknown reason";
}

// From the first bytes of a file (the whole file will do too).
Header ReadHeader(const unsigned char* data, size_t size, const std::string& name) {
    if (!data || size == 0) throw LoadError(name + ": the image file is empty");
    const int length = static_cast<int>(std::min<size_t>(size, INT32_MAX));
    Header h;
    // stb_image keeps its failure text in a global; we are called from one thread.
    if (!stbi_info_from_memory(data, length, &h.width, &h.height, &h.channels) || h.width <= 0 || h.height <= 0)
        throw LoadError(name + ": cannot decode the image (" + Reason() + ")");
    h.sixteenBit = stbi_is_16_bit_from_memory(data, length) != 0;
    h.format = Sniff(data, length);
    return h;
}

uint64_t LevelBytes(uint64_t width, uint64_t height, int levels) {
    uint64_t bytes = 0;
    for (int l = 0; l < levels; ++l) {
        bytes += width * height * 4;
        width = std::max<uint64_t>(1, width / 2);
        height = std::max<uint64_t>(1, height / 2);
    }
    return bytes;
}

// The cost as stb_image decodes it: a PNG gathers its compressed chunks (in a buffer
// that doubles, so up to twice the file) and inflates them into rows, which become a
// picture at the file's depth; any picture is then converted to 8-bit RGBA and copied out.
ImageCost CostOf(const Header& h, uint64_t fileBytes, int mipLevels) {
    const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
    const uint64_t rgba = pixels * 4;
    const uint64_t native = pixels * 4 * (h.sixteenBit ? 2 : 1);   // at most four channels
    const uint64_t rows = h.format == FileFormat::Png ? uint64_t(h.height) + native : 0;
    const uint64_t gathered = h.format == FileFormat::Png ? 2 * fileBytes : 0;
    const uint64_t decoding = fileBytes + std::max({gathered + rows, rows + native, native + rgba});
    int full = 1;
    for (int side = std::max(h.width, h.height); side > 1; side >>= 1) ++full;
    ImageCost cost;
    cost.kept =
        LevelBytes(uint64_t(h.width), uint64_t(h.height), mipLevels <= 0 ? full : std::min(mipLevels, full));
    cost.peak = std::max(decoding, rgba + cost.kept);
    return cost;
}

std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(1 << 20));
    return text;
}

// Throws when the picture is beyond the limits; else its cost.
ImageCost CheckLimits(const Header& h, uint64_t fileBytes, const std::string& name, const ImageLimits& limits) {
    const std::string sizeText = std::to_string(h.width) + " x " + std::to_string(h.height);
    if (h.width > limits.maxSide || h.height > limits.maxSide)
        throw LoadError(name + ": the image is " + sizeText + " pixels, more than the " +
                        std::to_string(limits.maxSide) + " a side that a texture may have");
    const ImageCost cost = CostOf(h, fileBytes, limits.mipLevels);
    if (cost.peak > limits.maxBytes)
        throw LoadError(name + ": loading this " + sizeText + (h.sixteenBit ? " 16-bit" : "") + " image takes " +
                        Megabytes(cost.peak) +
                        " at its peak (decoding, and every level of the texture), which would " +
                        "pass the budget for textures (" + Megabytes(limits.maxBytes) + " left)");
    return cost;
}

}   // namespace

Image DecodeImage(const unsigned char* data, size_t size, const std::string& name, const ImageLimits& limits,
                  ImageCost* cost) {
    if (size > static_cast<size_t>(INT32_MAX)) throw LoadError(name + ": the image file is too large");
    const Header header = ReadHeader(data, size, name);
    const ImageCost found = CheckLimits(header, size, name, limits);
    const int length = static_cast<int>(size);
    int w = header.width, h = header.height, channels = 0;
    const std::string size_text = std::to_string(w) + " x " + std::to_string(h);
    std::string shortBy;
    switch (header.format) {
        case FileFormat::Tga: shortBy = ShortTga(data, size, uint64_t(w) * uint64_t(h)); break;
        case FileFormat::Bmp: shortBy = ShortBmp(data, size, uint64_t(w), uint64_t(h)); break;
        case FileFormat::Png: shortBy = ShortPng(data, size); break;
    }
    if (!shortBy.empty())
        throw LoadError(name + ": the file is cut short or corrupt: its header says " + size_text +
                        " pixels but " + shortBy);
    unsigned char* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!pixels) throw LoadError(name + ": cannot decode the image (" + Reason() + ")");
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    if (cost) *cost = found;
    return img;
}

Image LoadImageFile(const std::string& path, const ImageLimits& limits, ImageCost* cost) {
    auto fail = [&](const FileReadResult& r) {
        if (r.why.rfind("is ", 0) == 0)
            throw LoadError(path + " " + r.why +
                            (r.why.ends_with("not a file") ? ", so it cannot be an image" : ""));
        throw LoadError(path + ": cannot open the image file (" + r.why + ")");
    };
    // The header first: a file of another kind, or a picture beyond the limits, is
    // refused before the file is read. A BMP's header is 138 bytes at most; a paletted
    // PNG tells its channels only with its palette, after its chunks up to the first
    // image data, so a PNG may take up to 1 MiB.
    std::string bytes;
    uint64_t fileBytes = 0;
    if (const FileReadResult r = ReadFileStart(path, 4096, bytes, &fileBytes); !r.ok) fail(r);
    auto readHeader = [&] {
        return ReadHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path);
    };
    Header header;
    try {
        header = readHeader();
    } catch (const LoadError&) {
        if (bytes.size() >= fileBytes || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) throw;
        if (const FileReadResult r = ReadFileStart(path, 1 << 20, bytes); !r.ok) fail(r);
        header = readHeader();
    }
    const uint64_t need = 2 * uint64_t(header.width) * uint64_t(header.height) * 4 * (header.sixteenBit ? 2 : 1);
    const FileSizeLimit cap{need + (1 << 20), "a texture file of " + std::to_string(header.width) + " x " +
                                                  std::to_string(header.height) +
                                                  (header.sixteenBit ? " 16-bit" : "") + " pixels"};
    // Far larger than its pixels can need is said as such, before what reading it would cost.
    if (header.width <= limits.maxSide && header.height <= limits.maxSide && fileBytes > cap.maxBytes) {
        FileReadResult tooLarge;
        tooLarge.why = SizeProblem(fileBytes, cap);
        fail(tooLarge);
    }
    CheckLimits(header, fileBytes, path, limits);
    if (const FileReadResult r = ReadRegularFile(path, bytes, cap); !r.ok) fail(r);
    return DecodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path, limits, cost);
}
