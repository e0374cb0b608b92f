// Image decoding: the three formats the data uses, and clear errors for the rest.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "gfx/temp_dir.h"
#include "platform/gfx/image.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

// 3 x 2 pixels, opaque except the last, distinct colours.
const unsigned char kPixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 128};

TEST(Image, DecodesTgaBmpAndPngToRgbaRowsFromTheTop) {
    TempDir dir;
    for (const char* format : {"tga", "bmp", "png"}) {
        std::vector<unsigned char> bytes;
        const std::string f = format;
        if (f == "tga") stbi_write_tga_to_func(Append, &bytes, 3, 2, 4, kPixels);
        if (f == "bmp") stbi_write_bmp_to_func(Append, &bytes, 3, 2, 4, kPixels);
        if (f == "png") stbi_write_png_to_func(Append, &bytes, 3, 2, 4, kPixels, 12);
        const std::string path = dir.Write("img." + f, std::string(bytes.begin(), bytes.end()));
        const Image img = LoadImageFile(path);
        ASSERT_EQ(img.width, 3) << format;
        ASSERT_EQ(img.height, 2) << format;
        ASSERT_EQ(img.rgba.size(), 24u);
        // BMP as written by stb carries no alpha; compare colour everywhere, alpha elsewhere.
        for (int i = 0; i < 24; ++i)
            if (i % 4 != 3 || f != "bmp") {
                EXPECT_EQ(img.rgba[i], kPixels[i]) << format << " byte " << i;
            }
    }
}

TEST(Image, ErrorsNameTheFileAndTheReason) {
    TempDir dir;
    std::vector<unsigned char> png;
    stbi_write_png_to_func(Append, &png, 3, 2, 4, kPixels, 12);
    const std::string truncated(png.begin(), png.begin() + png.size() / 2);
    const struct {
        std::string file, content, problem;
    } cases[] = {
        {"empty.png", "", "empty"},
        {"text.bmp", "this is not an image at all", "cannot decode"},
        {"half.png", truncated, "cannot decode"},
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

}  // namespace
