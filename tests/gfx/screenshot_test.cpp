// Screenshots: PNG files in a folder, numbered, never replacing one.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include "gfx/temp_dir.h"
#include "platform/gfx/image.h"
#include "platform/gfx/screenshot.h"

namespace {
// Builds a 3x2 picture of six opaque pixels that differ in red, green and blue, so a swapped
// channel or a reordered row would show when the file is read back. Red tops out at 5 * 40 = 200
// and stays within a byte.
Image Picture() {
    Image img;
    img.width = 3;
    img.height = 2;
    for (int i = 0; i < 6; ++i)
        img.rgba.insert(img.rgba.end(), {uint8_t(i * 40), uint8_t(255 - i), uint8_t(i), 255});
    return img;
}
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
}   // namespace

TEST(Screenshot, NumbersFilesAfterTheTakenOnesAndKeepsThem) {
    TempDir dir;
    const std::string folder = (dir.path() / "Screenshots").string();
    dir.Write("Screenshots/tarnix-0001.png", "an earlier picture");
    dir.Write("Screenshots/tarnix-0003.png", "another");
    const Image img = Picture();
    // With 0001 and 0003 taken, the first save fills the gap at 0002; the second finds 0001 to
    // 0003 taken and gets 0004.
    EXPECT_EQ(SaveScreenshot(img, folder), folder + "/tarnix-0002.png");
    EXPECT_EQ(SaveScreenshot(img, folder), folder + "/tarnix-0004.png");
    EXPECT_EQ(Slurp(folder + "/tarnix-0001.png"), "an earlier picture");
    EXPECT_EQ(Slurp(folder + "/tarnix-0003.png"), "another");
    const Image back = LoadImageFile(folder + "/tarnix-0004.png");
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.rgba, img.rgba);
}

TEST(Screenshot, FailsWithAReasonAndLeavesNoHalfFile) {
    TempDir dir;
    const std::string blocker = dir.Write("Screenshots", "a file where the folder should be");
    try {
        SaveScreenshot(Picture(), blocker);
        // FAIL records the failure and returns without throwing, so the handler below cannot take
        // it for the expected error.
        FAIL() << "a file is not a folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(blocker), std::string::npos) << e.what();
    }
    // A default-constructed image is refused as well, and no file with the first number may exist
    // afterwards.
    EXPECT_THROW(SaveScreenshot(Image{}, (dir.path() / "empty").string()), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "empty" / "tarnix-0001.png"));
}
