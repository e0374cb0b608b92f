// The GL device's savings against its plain path: the demo level played through
// tarnix-replay twice, once with TARNIX_GL_PLAIN naming the saving to turn off,
// and the screenshots compared. A saving must give the very same bytes. Skipping a
// draw the stencil rejects everywhere (the darkening quad of a frame without shadow
// volumes: the stencil still holds its cleared 0) does so by its nature. Drawing
// into the window's own buffers does too: Mesa stores window rows top down, and
// our own framebuffer is drawn top row first as well, so both rasterise on the
// same grid. Leaving out the pieces of the level wholly outside the view does too: the
// rasteriser would have clipped them away, and the rest keep their order. Linear fog
// computed per vertex may round differently, by at most one step in a channel. The
// state combinations drawn at the device's creation leave nothing behind. Pieces of
// the level hidden behind its own opaque faces are only ever overwritten; the level
// with three more copies of itself just beyond its walls has many of them.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "platform/gfx/image.h"
#include "support/replay_folder.h"

namespace {

struct Shot {
    int frame;
    std::string file;
};

// One run of the script with `plain` as TARNIX_GL_PLAIN; the pictures of `frames`.
std::vector<Image> Play(ReplayFolder& f, const std::string& plain, const std::string& script,
                        const std::vector<int>& frames, const std::string& size) {
    setenv("TARNIX_GL_PLAIN", plain.c_str(), 1);
    std::string args =
        "--render gl --size " + size + " --script " + script + " --frames " + std::to_string(frames.back() + 1);
    for (int fr : frames)
        args += " --screenshot " + std::to_string(fr) + ":" + f.dir.path() + "/" + plain + "-" +
                std::to_string(fr) + ".png";
    std::string output;
    const int code = f.Run(args, output);
    unsetenv("TARNIX_GL_PLAIN");
    std::vector<Image> shots;
    if (code != 0) {
        ADD_FAILURE() << "tarnix-replay " << args << " exited with " << code << ":\n" << output;
        return shots;
    }
    for (int fr : frames)
        shots.push_back(LoadImageFile(f.dir.path() + "/" + plain + "-" + std::to_string(fr) + ".png"));
    return shots;
}

// The shares of pixels that differ at all and by more than two steps in a channel.
std::pair<double, double> Difference(const Image& a, const Image& b) {
    size_t any = 0, more = 0;
    const size_t n = static_cast<size_t>(a.width) * a.height;
    for (size_t i = 0; i < n; ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a.rgba[i * 4 + c] - b.rgba[i * 4 + c]));
        any += d > 0;
        more += d > 2;
    }
    return {static_cast<double>(any) / n, static_cast<double>(more) / n};
}

// The largest difference of one channel of one pixel.
int LargestStep(const Image& a, const Image& b) {
    int d = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3) d = std::max(d, std::abs(a.rgba[i] - b.rgba[i]));
    return d;
}

struct Case {
    const char* name;
    const char* saving;        // turned off in the reference run, TARNIX_GL_PLAIN's name for it
    bool exact;                // same bytes (up to `step`), or only edges may move
    int step = 0;              // the largest difference of a channel allowed
    bool nearCopies = false;   // on the benchmarks' larger level, copies just beyond the walls
};

// The folder's level replaced by the larger one, in copies of the meshes and textures of
// its own: the generator writes the level's baked textures too, and through the links it
// would rewrite the built folder's while other tests read them.
void UseNearCopies(ReplayFolder& f) {
    for (const char* sub : {"Meshes", "Textures"}) {
        const std::filesystem::path own = std::filesystem::path(f.dir.path()) / sub;
        std::filesystem::remove(own);   // the link to the built folder's
        std::filesystem::copy(std::filesystem::path(DistFolder()) / sub, own,
                              std::filesystem::copy_options::recursive);
    }
    const std::string cmd = std::string(TARNIX_CONTENT_EXE) + " --large-level near " + f.dir.path();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The Uriel fight: the gallery, then the hall with the wave, the Thompson firing
// (muzzle overlays), the Uriel's shadow and the darkening quad, and its death.
const char* kScript = "/docs/combat-uriel.txt";
const std::vector<int> kFrames = {30, 150, 280, 339};

class FastPath : public ::testing::TestWithParam<Case> {};

TEST_P(FastPath, DrawsThePlainPathsPicture) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    const Case& c = GetParam();
    ReplayFolder f;
    if (c.nearCopies) UseNearCopies(f);
    const std::string script = std::string(TARNIX_SOURCE_DIR) + kScript;
    const std::vector<Image> plain = Play(f, c.saving, script, kFrames, "1024x768");
    const std::vector<Image> fast = Play(f, "0", script, kFrames, "1024x768");
    ASSERT_EQ(plain.size(), kFrames.size());
    ASSERT_EQ(fast.size(), kFrames.size());
    for (size_t k = 0; k < kFrames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(kFrames[k]));
        ASSERT_EQ(plain[k].width, fast[k].width);
        ASSERT_EQ(plain[k].height, fast[k].height);
        if (c.exact && c.step == 0) {
            EXPECT_TRUE(plain[k].rgba == fast[k].rgba);
        } else if (c.exact) {
            const int step = LargestStep(plain[k], fast[k]);
            std::printf("frame %d: channels differ by at most %d\n", kFrames[k], step);
            EXPECT_LE(step, c.step);
        } else {
            // Measured: at most 0.09% of pixels differ, 0.004% by more than two steps.
            const auto [any, more] = Difference(plain[k], fast[k]);
            std::printf("frame %d: %.4f%% of pixels differ, %.4f%% by more than 2\n", kFrames[k], any * 100,
                        more * 100);
            EXPECT_LT(any, 0.002);
            EXPECT_LT(more, 0.0003);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Savings, FastPath,
                         ::testing::Values(Case{"Window", "window", true}, Case{"KnownStencil", "stencil", true},
                                           Case{"PiecesInView", "cull", true}, Case{"VertexFog", "fog", true, 1},
                                           Case{"WarmUp", "warmup", true}, Case{"Occlusion", "occlusion", true},
                                           Case{"OcclusionNearCopies", "occlusion", true, 0, true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}   // namespace
