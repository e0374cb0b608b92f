// Image decoding: the three formats the data uses, and clear errors for the rest.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "gfx/temp_dir.h"
#include "platform/gfx/image.h"
#include "support/child_process.h"
#include "support/peak_memory.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

// Matches the stb writer callback signature. The encoder may hand over one file in several pieces,
// so each call adds to the end of the vector passed as context. A vector reused for a second image
// would hold both files.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

// 3 x 2 pixels, opaque except the last, distinct colours.
const unsigned char kPixels[] = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255,
                                 10,  20, 30, 255, 40, 50,  60, 255, 70, 80, 90,  128};

// A round trip through three encoders and the loader. TGA and BMP are stored bottom row first with
// blue before red, so matching kPixels byte for byte shows that the loader puts both orders right.
TEST(Image, DecodesTgaBmpAndPngToRgbaRowsFromTheTop) {
    TempDir dir;
    for (const char* format : {"tga", "bmp", "png"}) {
        std::vector<unsigned char> bytes;
        const std::string f = format;
        if (f == "tga") stbi_write_tga_to_func(Append, &bytes, 3, 2, 4, kPixels);
        if (f == "bmp") stbi_write_bmp_to_func(Append, &bytes, 3, 2, 4, kPixels);
        // The PNG writer alone takes a row stride: 3 pixels of 4 bytes make 12.
        if (f == "png") stbi_write_png_to_func(Append, &bytes, 3, 2, 4, kPixels, 12);
        const std::string path = dir.Write("img." + f, std::string(bytes.begin(), bytes.end()));
        const Image img = LoadImageFile(path);
        ASSERT_EQ(img.width, 3) << format;
        ASSERT_EQ(img.height, 2) << format;
        // 3 x 2 x 4 bytes. This stops the test on a wrong size, since the loop below indexes all
        // 24 bytes.
        ASSERT_EQ(img.rgba.size(), 24u);
        // BMP as written by stb carries no alpha; compare colour everywhere, alpha elsewhere.
        for (int i = 0; i < 24; ++i)
            if (i % 4 != 3 || f != "bmp") { EXPECT_EQ(img.rgba[i], kPixels[i]) << format << " byte " << i; }
    }
}

TEST(Image, ErrorsNameTheFileAndTheReason) {
    TempDir dir;
    std::vector<unsigned char> png;
    stbi_write_png_to_func(Append, &png, 3, 2, 4, kPixels, 12);
    // Half of the file still holds the PNG signature and the image header. It is therefore
    // recognised as a PNG and must be reported as cut short, where text.bmp matches no format at
    // all.
    const std::string truncated(png.begin(), png.begin() + png.size() / 2);
    const struct {
        std::string file, content, problem;
    } cases[] = {
        {"empty.png", "", "empty"},
        {"text.bmp", "this is not an image at all", "cannot decode"},
        {"half.png", truncated, "cut short"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Write(c.file, c.content);
        try {
            LoadImageFile(path);
            ADD_FAILURE() << c.file << " decoded";
        } catch (const LoadError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(path), std::string::npos) << what;
            EXPECT_NE(what.find(c.problem), std::string::npos) << what;
        }
    }
    EXPECT_THROW(LoadImageFile((dir.path() / "missing.tga").string()), LoadError);
}

// A true-colour TGA header (type 2, or 10 for run-length) followed by `body`.
std::string TgaHeader(int width, int height, int bits, bool rle, const std::string& body = "") {
    // Zeros everywhere else mean no image ID, no colour map and the origin at the bottom left.
    std::string t(18, '\0');
    t[2] = rle ? 10 : 2;
    // Width and height are little-endian 16-bit values: 4097 is 0x1001, stored as 0x01 then 0x10.
    t[12] = char(width & 0xFF);
    t[13] = char(width >> 8);
    t[14] = char(height & 0xFF);
    t[15] = char(height >> 8);
    t[16] = char(bits);
    // The body is never checked against the size, so a caller can promise more pixels than it
    // supplies.
    return t + body;
}

std::string Written(const char* format, int w, int h, bool rle = true) {
    std::vector<unsigned char> pixels(size_t(w) * h * 4, 0x7F), bytes;
    // A global of the stb writer that only its TGA encoder reads. It has to be set before the call
    // and put back to stb's default of 1 afterwards, or later TGA files in this program would be
    // written uncompressed too.
    stbi_write_tga_with_rle = rle ? 1 : 0;
    if (std::string(format) == "tga") stbi_write_tga_to_func(Append, &bytes, w, h, 4, pixels.data());
    else if (std::string(format) == "bmp") stbi_write_bmp_to_func(Append, &bytes, w, h, 4, pixels.data());
    else stbi_write_png_to_func(Append, &bytes, w, h, 4, pixels.data(), w * 4);
    stbi_write_tga_with_rle = 1;
    return std::string(bytes.begin(), bytes.end());
}

// A header promising more pixels than the file holds is a corrupt file, however
// small the picture; whole files of the same kinds still decode.
TEST(Image, PixelDataShorterThanTheHeaderIsRefused) {
    TempDir dir;
    // The TGA is written without run-length packets so that its size is known: 18 + 5 x 3 x 4 = 78
    // bytes, which half.tga cuts to 48. Its equal pixels would otherwise shrink to a few packets.
    const std::string bmp = Written("bmp", 5, 3), tga = Written("tga", 5, 3, false);
    std::string png = Written("png", 5, 3);
    // A PNG chunk stores its length as four big-endian bytes just before its type, so this
    // overwrites the highest one.
    png[png.find("IDAT") - 4] = '\x7F';   // the chunk now claims 2 GB
    // In rle-cut.tga, 0xFF is a run of 128 pixels coloured 01 02 03, and 0x05 announces 6 literal
    // pixels, or 18 bytes, of which only 6 bytes follow. The header promises 4096 pixels.
    const struct {
        const char* file;
        std::string content;
    } shortFiles[] = {
        {"one.tga", TgaHeader(1, 1, 32, false)},
        {"three-bytes.tga", TgaHeader(1, 1, 32, false, "abc")},
        {"half.tga", tga.substr(0, 18 + 5 * 3 * 4 / 2)},
        {"rle-header.tga", TgaHeader(64, 64, 24, true)},
        {"rle-cut.tga", TgaHeader(64, 64, 24, true, std::string("\xFF\x01\x02\x03\x05", 5) + "abcdef")},
        {"wide.bmp", bmp.substr(0, bmp.size() - 10)},
        {"huge-chunk.png", png},
    };
    for (const auto& c : shortFiles) {
        const std::string path = dir.Write(c.file, c.content);
        try {
            LoadImageFile(path);
            ADD_FAILURE() << c.file << " decoded";
        } catch (const LoadError& e) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. All the cases must give the same reason, whatever their format.
            EXPECT_EQ(
                std::string(e.what()).rfind(path + ": the file is cut short or corrupt: its header says ", 0), 0u)
                << e.what();
        }
    }
    // The 40 x 7 file packs each row into one 5-byte packet: 53 bytes in all for 1120 bytes of
    // pixels. A check that compared file size with raw pixel size would wrongly refuse it.
    for (const std::string& whole : {bmp, tga, Written("tga", 40, 7, true)}) {
        const Image img = DecodeImage(reinterpret_cast<const unsigned char*>(whole.data()), whole.size(), "whole");
        EXPECT_EQ(img.rgba.size(), size_t(img.width) * img.height * 4);
    }
    // The image fuzz corpus: colour-mapped, grey and run-length files whole, the
    // header that started all this, and the fuzzer's finds (odd-*), which need only
    // be refused or read.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(TARNIX_SOURCE_DIR "/tests/fuzz/corpus/image")) {
        ++files;
        const std::string name = e.path().filename().string();
        if (name == "header-only.tga") {
            EXPECT_THROW(LoadImageFile(e.path().string()), LoadError);
        } else if (name.rfind("odd-", 0) != 0) {
            EXPECT_NO_THROW(LoadImageFile(e.path().string())) << name;
        }
    }
    // An empty corpus folder would otherwise pass without testing anything.
    EXPECT_GE(files, 5);
}

// The first case has no pixels at all, so the size must be refused before the missing data is
// noticed. The other two carry full pixel data, leaving the limit as the only reason: 4097 is one
// past the side, and 64 x 64 x 4 = 16384 bytes exceeds 1000.
TEST(Image, SizesBeyondTheLimitsAreRefusedBeforeDecoding) {
    const struct {
        std::string content;
        ImageLimits limits;
        const char* problem;
    } cases[] = {
        {TgaHeader(8192, 8192, 32, false), {}, "8192 x 8192 pixels, more than the 4096 a side"},
        {TgaHeader(4097, 1, 32, false, std::string(4097 * 4, 'x')), {}, "more than the 4096 a side"},
        {TgaHeader(64, 64, 32, false, std::string(64 * 64 * 4, 'x')), {4096, 1000}, "would pass the budget"},
    };
    for (const auto& c : cases) {
        try {
            DecodeImage(reinterpret_cast<const unsigned char*>(c.content.data()), c.content.size(), "big.tga",
                        c.limits);
            ADD_FAILURE() << c.problem;
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
}

// A file's header is read first: 255 MiB of zero bytes, a picture past the limits, or a
// small picture in a file far larger than its pixels can need, are refused before the
// file is read.
TEST(Image, AFileIsRefusedByItsHeaderOrItsSizeBeforeItIsRead) {
    TempDir dir;
    const struct {
        std::string start;
        const char* problem;
    } cases[] = {
        {"", ": cannot decode the image"},
        {TgaHeader(8192, 8192, 32, false), ": the image is 8192 x 8192 pixels, more than the 4096 a side"},
        {TgaHeader(64, 64, 32, false),
         " is 267386880 bytes, more than the 1081344 bytes (1056 KiB) a texture file of 64 x 64 pixels may be"},
    };
    // Taken before the loop, because a peak never falls again: one whole read of a 255 MiB file
    // would lift it far past the 4 MiB allowed below.
    const long before = PeakKilobytes();
    for (const auto& c : cases) {
        const std::string path = dir.Write("big.tga", c.start);
        // Growing the file keeps its first bytes and fills the rest with zeros. 255 x 1048576
        // gives the 267386880 bytes quoted in the last case.
        std::filesystem::resize_file(path, uint64_t(255) << 20);   // sparse: no disk, no time
        try {
            LoadImageFile(path);
            ADD_FAILURE() << c.problem;
        } catch (const LoadError& e) {
            // Each expected text starts with the characters that directly follow the path in the
            // message.
            EXPECT_EQ(std::string(e.what()).rfind(path + c.problem, 0), 0u) << e.what();
        }
    }
    EXPECT_LT(PeakKilobytes() - before, 4 * 1024) << "peak memory grew";
}

// Refused before anything opens them: a FIFO would block the loader for ever.
TEST(Image, ADirectoryOrFifoIsNotAnImage) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "dir.tga");
    ASSERT_EQ(mkfifo((dir.path() / "fifo.tga").c_str(), 0644), 0);
    for (const char* name : {"dir.tga", "fifo.tga"}) {
        const std::string path = (dir.path() / name).string();
        // Nothing ever opens the FIFO for writing, so a blocking open would not return. In a child
        // process that shows as an unfinished run instead of hanging the whole test program.
        const ChildRun run = RunUnprivileged(
            [&] {
                // An exception cannot cross to the parent process, so either result comes back as
                // text. "decoded" lacks the expected path and fails the check below.
                try {
                    LoadImageFile(path);
                } catch (const LoadError& e) { return std::string(e.what()); }
                return std::string("decoded");
            },
            10);
        EXPECT_TRUE(run.finished) << name << " blocked";
        EXPECT_NE(run.output.find(path + " is a "), std::string::npos) << run.output;
    }
}

}   // namespace
