// tarnix-icons: the desktop icons, made from the demo content: a torch (the wood
// texture, and the fire sprite as its flame) on the cave's rock, in a rounded square, at the sizes the
// icon theme asks for. Each size is boxed down from one large picture, so the
// small ones keep the flame's shape.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "platform/gfx/image.h"
#include "platform/gfx/screenshot.h"

namespace {
constexpr int kMaster = 512;
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

struct Rgba {
    float r, g, b, a;
};

// Bilinear sample of `img` at texture coordinates (u, v) in 0..1, wrapping.
Rgba Sample(const Image& img, float u, float v) {
    const float x = u * static_cast<float>(img.width) - 0.5f, y = v * static_cast<float>(img.height) - 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto at = [&](int px, int py, int c) {
        px = ((px % img.width) + img.width) % img.width;
        py = ((py % img.height) + img.height) % img.height;
        return static_cast<float>(
                   img.rgba[(static_cast<size_t>(py) * static_cast<size_t>(img.width) + static_cast<size_t>(px)) *
                                4 +
                            static_cast<size_t>(c)]) /
               255.0f;
    };
    float out[4];
    for (int c = 0; c < 4; ++c) {
        const float top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
        const float bottom = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
        out[c] = top * (1 - fy) + bottom * fy;
    }
    return {out[0], out[1], out[2], out[3]};
}

// Coverage of a rounded square of side 1 with corner radius r at (x, y) in 0..1,
// smoothed over `feather` so the edge is not jagged.
float RoundedSquare(float x, float y, float r, float feather) {
    const float dx = std::fmax(std::fabs(x - 0.5f) - (0.5f - r), 0.0f);
    const float dy = std::fmax(std::fabs(y - 0.5f) - (0.5f - r), 0.0f);
    const float d = std::sqrt(dx * dx + dy * dy) - r;   // < 0 inside
    return std::fmin(std::fmax(0.5f - d / feather, 0.0f), 1.0f);
}

std::vector<float> Master(const Image& rock, const Image& wood, const Image& flame) {
    std::vector<float> px(static_cast<size_t>(kMaster) * kMaster * 4);
    const float margin = 1.0f / 32;   // icon themes leave a little room round the shape
    for (int y = 0; y < kMaster; ++y)
        for (int x = 0; x < kMaster; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) / kMaster,
                        fy = (static_cast<float>(y) + 0.5f) / kMaster;
            const float sx = (fx - margin) / (1 - 2 * margin), sy = (fy - margin) / (1 - 2 * margin);
            const float cover = RoundedSquare(sx, sy, 0.18f, 1.5f / kMaster);
            // The rock wall, lit warm round the flame and dark at the edge.
            const Rgba stone = Sample(rock, sx * 1.5f, sy * 1.5f);
            const float dx = sx - 0.5f, dy = sy - 0.42f;
            const float light = std::fmax(0.10f, 1.0f - 1.5f * std::sqrt(dx * dx + dy * dy));
            float r = stone.r * light, g = stone.g * light * 0.7f, b = stone.b * light * 0.45f;
            // The torch's handle: a wooden stick narrowing downwards under the flame.
            const float t = (sy - 0.55f) / 0.37f;   // 0 at its top, 1 at its foot
            if (t >= 0 && t <= 1) {
                const float half = 0.07f - 0.03f * t;
                const float edge =
                    std::fmin(std::fmax((half - std::fabs(sx - 0.5f)) * kMaster / 1.5f, 0.0f), 1.0f);
                const Rgba w = Sample(wood, sx * 2.0f, sy * 0.5f);
                const float shade = 0.55f + 0.45f * (1 - std::fabs(sx - 0.5f) / half) * (1 - 0.5f * t);
                r = r * (1 - edge) + w.r * shade * 0.8f * edge;
                g = g * (1 - edge) + w.g * shade * 0.7f * edge;
                b = b * (1 - edge) + w.b * shade * 0.6f * edge;
            }
            // The flame, added as the game adds its fire sprites, fading out where it
            // meets the handle.
            const float u = (sx - 0.22f) / 0.56f, v = (sy - 0.08f) / 0.56f;
            if (u >= 0 && u <= 1 && v >= 0 && v <= 1) {
                const Rgba f = Sample(flame, u, v);
                const float foot = std::fmin(std::fmax((1.0f - v) / 0.3f, 0.0f), 1.0f);
                const float k = f.a * 0.95f * foot * foot * (3 - 2 * foot);
                r += f.r * k;
                g += f.g * k;
                b += f.b * k;
            }
            float* o = &px[(static_cast<size_t>(y) * kMaster + static_cast<size_t>(x)) * 4];
            o[0] = std::fmin(r, 1.0f) * cover;   // premultiplied, so boxing down mixes right
            o[1] = std::fmin(g, 1.0f) * cover;
            o[2] = std::fmin(b, 1.0f) * cover;
            o[3] = cover;
        }
    return px;
}

Image BoxDown(const std::vector<float>& master, int size) {
    const int k = kMaster / size;
    Image img;
    img.width = img.height = size;
    img.rgba.resize(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i)
                    for (int c = 0; c < 4; ++c)
                        sum[c] +=
                            master[(static_cast<size_t>(y * k + j) * kMaster + static_cast<size_t>(x * k + i)) *
                                       4 +
                                   static_cast<size_t>(c)];
            const float a = sum[3] / static_cast<float>(k * k);
            uint8_t* o =
                &img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4];
            for (int c = 0; c < 3; ++c)
                o[c] = a > 0 ? static_cast<uint8_t>(
                                   std::lround(std::fmin(sum[c] / static_cast<float>(k * k) / a, 1.0f) * 255))
                             : 0;
            o[3] = static_cast<uint8_t>(std::lround(a * 255));
        }
    return img;
}
}   // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarnix-icons CONTENT_FOLDER OUT_FOLDER (writes OUT_FOLDER/NxN.png)\n");
        return 2;
    }
    const std::string content = argv[1], out = argv[2];
    try {
        const Image rock = LoadImageFile(content + "/Textures/Caverne/rock.tga");
        const Image wood = LoadImageFile(content + "/Textures/Caverne/wood.tga");
        const Image flame = LoadImageFile(content + "/Textures/Effects/spr003.tga");
        const std::vector<float> master = Master(rock, wood, flame);
        for (int size : kSizes) {
            const std::vector<uint8_t> png = EncodePng(BoxDown(master, size));
            const std::string path = out + "/" + std::to_string(size) + "x" + std::to_string(size) + ".png";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
                std::fprintf(stderr, "tarnix-icons: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarnix-icons: %s\n", e.what());
        return 1;
    }
    return 0;
}
