// Procedural textures: tileable surfaces for the models (Textures/Caverne) and
// the effect pictures with alpha (Textures/Effects). All written as TGA.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common.h"
#include "bake.h"
#include "content.h"

namespace content {

namespace {

// Channels nominally run from 0 to 1, but nothing holds them there until Tga clamps them while
// writing. Alpha defaults to 1, so a three-value initialiser gives an opaque colour.
struct Rgba {
    double r, g, b, a = 1;
};

// Uncompressed TGA, rows stored from the top (descriptor bit 5).
std::string Tga(int w, int h, bool alpha, const std::function<Rgba(int, int)>& pixel) {
    // The 18 header bytes start at zero, so only the fields that differ are set: image type 2
    // (true colour), the size as two little-endian 16-bit numbers, the bits per pixel and the
    // descriptor.
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(w & 0xFF);
    out[13] = static_cast<char>(w >> 8);
    out[14] = static_cast<char>(h & 0xFF);
    out[15] = static_cast<char>(h >> 8);
    out[16] = alpha ? 32 : 24;
    // The low bits of the descriptor give the number of alpha bits per pixel, so they must agree
    // with the 32 or 24 above.
    out[17] = static_cast<char>(0x20 | (alpha ? 8 : 0));
    // Rounds the clamped, non-negative value as the shipped textures were made.
    auto byte = [](double v) {
        // NOLINTNEXTLINE(bugprone-incorrect-roundings)
        return static_cast<char>(static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5));
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba c = pixel(x, y);
            // TGA stores a pixel as blue, green, red and then alpha.
            out += byte(c.b);
            out += byte(c.g);
            out += byte(c.r);
            if (alpha) out += byte(c.a);
        }
    return out;
}

// Eases from 0 at e0 to 1 at e1 with a flat slope at both ends, and stays at 0 or 1 outside. The
// two edges must differ, as their distance is the divisor. Smooth(0, 4, 1) has t = 0.25 and gives
// 0.0625 * 2.5 = 0.156.
double Smooth(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

Rgba Mix(Rgba a, Rgba b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Fractal noise in [0, 1] that tiles over a picture of `size` pixels.
double TN(double x, double y, int size, int cells, uint32_t seed, int oct = 4) {
    // The scaling makes the picture exactly `cells` noise cells wide, and the same count is handed
    // on as the period. With size 256 and 8 cells, the coarsest octave has one cell every 32
    // pixels.
    return 0.5 + 0.5 * TileFractal2(x * cells / size, y * cells / size, cells, seed, oct);
}

Rgba ToRgba(Vec3 c) { return Rgba{c.x, c.y, c.z}; }

}   // namespace

Vec3 FlagstoneTexel(int x, int y) {
    // The mask wraps any coordinate into 0..255, negative ones too, so -1 reads column 255.
    x &= 255;
    y &= 255;
    // Four rows of slabs, every other row shifted by half a slab.
    int row = y / 64;
    int sx = (x + (row % 2) * 48) % 256;
    // Slabs are 96 wide, which leaves a third one of only 64 in each row of 256. Numbering them by
    // column plus row * 7 gives every slab its own number, from which its tone is drawn.
    int slab = sx / 96 + row * 7;
    double ex = std::min(sx % 96, 95 - sx % 96), ey = std::min(y % 64, 63 - y % 64);
    // The narrow third slab ends at 255, not at the 287 that the modulo above assumes, so its
    // distance to the right edge is measured again.
    if (sx >= 192) ex = std::min(sx - 192, 255 - sx);
    double edge = Smooth(0, 4, std::min(ex, ey));
    double n = TN(x, y, 256, 8, 7, 5);
    // The remainder runs over 0..4, so tones lie between 0.42 and 0.50. Slab 8 gives 296 % 5 = 1
    // and a tone of 0.44.
    double tone = 0.42 + 0.08 * ((slab * 37) % 5) / 4.0;
    double v = (tone + 0.25 * n) * (0.45 + 0.55 * edge);
    return Vec3{v * 0.95, v * 0.93, v * 0.88};
}

Vec3 RockTexel(int x, int y) {
    x &= 255;
    y &= 255;
    // Layered stone: bands bent by low noise, fine grain, thin dark fissures.
    double warp = TN(x, y, 256, 4, 1, 3);
    // Six whole periods over the height let the bottom row meet the top one. The warp tiles too,
    // so bending the bands by it keeps the seam closed.
    double band = 0.5 + 0.5 * std::sin((y / 256.0 * 6 + warp * 1.8) * 2 * kPi);
    double grain = TN(x, y, 256, 32, 2, 3), fine = TN(x, y, 256, 128, 24, 1);
    // Fissures follow the contour where the noise crosses 0.5: there the value is 0, and it is
    // back to 1 once the noise is 0.012 away. The line below darkens them to 72 per cent.
    double fissure = Smooth(0.0, 0.012, std::fabs(TN(x, y, 256, 8, 3, 4) - 0.5));
    double v = (0.34 + 0.14 * band + 0.22 * grain + 0.1 * fine) * (0.72 + 0.28 * fissure);
    return Vec3{v * 1.0, v * 0.9, v * 0.78};
}

Vec3 CaveFloorTexel(int x, int y) {
    x &= 255;
    y &= 255;
    double n = TN(x, y, 256, 8, 4, 4), g = TN(x, y, 256, 64, 5, 2), f = TN(x, y, 256, 128, 25, 1);
    // The narrow step turns smooth noise into separate patches: nothing below 0.58, a full pebble
    // above 0.64.
    double pebble = Smooth(0.58, 0.64, TN(x, y, 256, 32, 6, 2));
    double v = 0.28 + 0.16 * n + 0.16 * g + 0.1 * f + 0.14 * pebble;
    return Vec3{v * 0.95, v * 0.9, v * 0.84};
}

Vec3 BrickTexel(int x, int y) {
    x &= 255;
    y &= 255;
    int row = y / 32;
    int bx = (x + (row % 2) * 32) % 256;
    double ex = std::min(bx % 64, 63 - bx % 64), ey = std::min(y % 32, 31 - y % 32);
    // Despite its name this weight is 0 in the joint and 1 on the brick, which is why Mix below
    // goes from m to b. Pixels at distance 0 and 1 from the edge are pure mortar, and from 4 on
    // pure brick.
    double mortar = Smooth(1, 3.5, std::min(ex, ey));
    int brick = bx / 64 + row * 5;
    double tone = 0.85 + 0.15 * ((brick * 53) % 7) / 6.0;
    double n = TN(x, y, 256, 16, 8, 4);
    Rgba b{0.55 * tone + 0.2 * n, 0.36 * tone + 0.14 * n, 0.25 * tone + 0.1 * n};
    Rgba m{0.42 + 0.1 * n, 0.4 + 0.1 * n, 0.36 + 0.1 * n};
    Rgba c = Mix(m, b, mortar);
    return Vec3{c.r, c.g, c.b};
}

void Bake(const std::string& path, const BakedSurface& s, const LightFn& light) {
    // Two base texels are averaged per picture texel along each side at most,
    // so a coarser bake does not shimmer.
    double lu = Length(s.U), lv = Length(s.V);
    // Base texels stepped over per picture texel; `repeat` is the length on the surface that one
    // 256-texel base picture covers. A side of 8 baked into 256 texels with a repeat of 4 gives 8
    // / 256 * 256 / 4 = 2.
    double su = lu / s.w * 256 / s.repeat, sv = lv / s.h * 256 / s.repeat;
    // The base picture once, not four noise lookups per baked texel.
    std::vector<Vec3> base(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) base[y * 256 + x] = s.base(x, y);
    WriteFile(path, Tga(s.w, s.h, false, [&](int x, int y) {
                  double fs = (x + 0.5) / s.w, ft = (y + 0.5) / s.h;
                  // The texel's centre, not its corner, is placed on the surface, and the light is
                  // evaluated once at that point for all four base samples.
                  Vec3 p = s.origin + s.U * fs + s.V * ft;
                  double bx = fs * lu * 256 / s.repeat, by = ft * lv * 256 / s.repeat;
                  Vec3 c{};
                  for (int k = 0; k < 4; ++k) {
                      // The four samples sit a quarter of a step either side of the centre: the
                      // low bit of k picks the side along U, the high bit the side along V.
                      double ox = (k % 2 ? 0.25 : -0.25) * su, oy = (k / 2 ? 0.25 : -0.25) * sv;
                      // The mask repeats the base picture along the surface, so texel 256 reads
                      // texel 0 again. It relies on the base being 256 texels square.
                      int tx = static_cast<int>(std::floor(bx + ox)) & 255,
                          ty = static_cast<int>(std::floor(by + oy)) & 255;
                      c = c + base[ty * 256 + tx] * 0.25;
                  }
                  Vec3 l = light(p);
                  return Rgba{c.x * l.x, c.y * l.y, c.z * l.z};
              }));
}

namespace {

// The name is appended to `dir` as it stands, so `dir` must end with a slash. The same holds for
// Effect.
void Surface(const std::string& dir, const char* name, int size, const std::function<Rgba(int, int)>& f) {
    WriteFile(dir + name, Tga(size, size, false, f));
}

void Caverne(const std::string& dir) {
    Surface(dir, "rock.tga", 256, [](int x, int y) { return ToRgba(RockTexel(x, y)); });
    Surface(dir, "cavefloor.tga", 256, [](int x, int y) { return ToRgba(CaveFloorTexel(x, y)); });
    Surface(dir, "flagstone.tga", 256, [](int x, int y) { return ToRgba(FlagstoneTexel(x, y)); });
    Surface(dir, "brick.tga", 256, [](int x, int y) { return ToRgba(BrickTexel(x, y)); });
    Surface(dir, "wood.tga", 128, [](int x, int y) {
        double warp = TN(x, y, 128, 4, 9, 3);
        double grain = 0.5 + 0.5 * std::sin((x / 128.0 * 12 + warp * 3) * 2 * kPi);
        double n = TN(x, y, 128, 16, 10, 2);
        double v = 0.45 + 0.2 * grain + 0.15 * n;
        return Rgba{v * 0.85, v * 0.58, v * 0.34};
    });
    Surface(dir, "metal.tga", 128, [](int x, int y) {
        // Squeezing x and stretching y makes a coarse noise cell 40 pixels long and one pixel
        // high, which reads as brushing along x.
        double brushed = TN(x * 0.1, y * 4.0, 128, 32, 11, 2);
        double n = TN(x, y, 128, 8, 12, 3);
        // rx and ry are the distances to the nearest multiple of 32, from 0 to 16. The value 13 is
        // met at 13 and at 19, so each 32-pixel square gets four rivets around its middle.
        double rx = std::fabs(((x + 16) % 32) - 16.0), ry = std::fabs(((y + 16) % 32) - 16.0);
        double rivet = 1 - Smooth(2.5, 4.0, std::hypot(rx - 13, ry - 13));
        double v = 0.35 + 0.15 * brushed + 0.15 * n + 0.25 * rivet;
        return Rgba{v * 0.92, v * 0.94, v};
    });
    Surface(dir, "marble.tga", 128, [](int x, int y) {
        double n = TN(x, y, 128, 4, 13, 5);
        // The small exponent lifts nearly all values towards 1 (0.1 becomes 0.56), leaving thin
        // dark veins where the sine crosses zero. The whole-number factors 2 and 1 keep opposite
        // edges matching.
        double vein = std::pow(std::fabs(std::sin((x / 128.0 * 2 + y / 128.0 * 1 + n * 2.5) * 2 * kPi)), 0.25);
        double v = 0.6 + 0.3 * vein + 0.1 * TN(x, y, 128, 32, 14, 2);
        return Rgba{v * 0.96, v * 0.95, v * 0.92};
    });
    Surface(dir, "embers.tga", 64, [](int x, int y) {
        double n = TN(x, y, 64, 8, 15, 3);
        double hot = Smooth(0.35, 0.75, n);
        // Rising powers make green and blue lag behind red as the heat grows: at hot = 0.5 the
        // colour is 0.75, 0.27, 0.06, and only near 1 does it turn pale.
        return Rgba{0.5 + 0.5 * hot, 0.12 + 0.6 * hot * hot, 0.02 + 0.3 * hot * hot * hot};
    });
    Surface(dir, "cloth.tga", 64, [](int x, int y) {
        double v = 0.4 + 0.2 * TN(x, y, 64, 8, 16, 3) + 0.05 * ((x + y) % 2);
        return Rgba{v, v * 0.9, v * 0.8};
    });
    Surface(dir, "uriel.tga", 128, [](int x, int y) {
        double v = 0.62 + 0.3 * TN(x, y, 128, 8, 17, 3);
        return Rgba{v, v * 0.86, v * 0.78};
    });
    Surface(dir, "robe.tga", 128, [](int x, int y) {
        double fold = 0.5 + 0.5 * std::sin((x / 128.0 * 6 + TN(x, y, 128, 4, 18, 2)) * 2 * kPi);
        double v = 0.65 + 0.25 * fold;
        return Rgba{v * 0.95, v * 0.95, v};
    });
    Surface(dir, "feather.tga", 128, [](int x, int y) {
        // Feathers sit in 32-pixel cells, every other row moved by half a cell; fx and fy are the
        // position within the cell.
        double fy = (y % 32) / 32.0, fx = ((x + (y / 32) * 16) % 32) / 32.0;
        double barb = 0.5 + 0.5 * std::sin((fx * 2 - fy) * 14 * kPi);
        double shaft = 1 - Smooth(0.01, 0.05, std::fabs(fx - 0.5));
        double edge = Smooth(0.0, 0.15, fy) * Smooth(0.0, 0.1, 1 - fy);
        double v = (0.7 + 0.15 * barb + 0.1 * shaft) * (0.75 + 0.25 * edge);
        return Rgba{v, v, v * 0.97};
    });
    Surface(dir, "flesh.tga", 128, [](int x, int y) {
        // A rising step times a falling one leaves a narrow ridge: 0 outside 0.47..0.53 and 1
        // where the noise is 0.5. It is later taken from green and blue only, so veins look
        // redder.
        double n = TN(x, y, 128, 8, 19, 4), vein = Smooth(0.47, 0.5, TN(x, y, 128, 6, 20, 3)) *
                                                   (1 - Smooth(0.5, 0.53, TN(x, y, 128, 6, 20, 3)));
        double v = 0.55 + 0.3 * n;
        return Rgba{v, v * 0.62 - 0.15 * vein, v * 0.55 - 0.1 * vein};
    });
    Surface(dir, "bone.tga", 128, [](int x, int y) {
        double n = TN(x, y, 128, 8, 21, 4);
        double v = 0.7 + 0.25 * n;
        return Rgba{v, v * 0.94, v * 0.8};
    });
    Surface(dir, "ribs.tga", 128, [](int x, int y) {
        double rib = Smooth(0.2, 0.35, 0.5 + 0.5 * std::sin(y / 128.0 * 10 * 2 * kPi));
        double n = TN(x, y, 128, 8, 22, 3);
        double v = (0.2 + 0.7 * rib) * (0.8 + 0.2 * n);
        return Rgba{v, v * 0.93, v * 0.78};
    });
}

void Effect(const std::string& dir, const char* name, int w, int h, const std::function<Rgba(int, int)>& f) {
    WriteFile(dir + name, Tga(w, h, true, f));
}

// A soft smoke puff filling `radius` of the picture (in half-widths), with `density`.
Rgba Smoke(int x, int y, double radius, double density, uint32_t seed) {
    // Maps pixel centres to -1..1. The fixed 32 ties this function to 64 x 64 pictures, as in
    // Star.
    double u = (x + 0.5) / 32.0 - 1, v = (y + 0.5) / 32.0 - 1;
    double n = TN(x, y, 64, 4, seed, 4);
    // The noise moves the apparent radius by up to 0.3 either way, which frays the outline of the
    // puff.
    double r = std::hypot(u, v) / radius + (n - 0.5) * 0.6;
    double a = density * (1 - Smooth(0.2, 1.0, r)) * (0.6 + 0.4 * n);
    double g = 0.55 + 0.3 * n;
    return {g, g, g * 1.02, a};
}

// A muzzle-flash star: a hot core and `points` tapering rays.
Rgba Star(int x, int y, int points, double twist, uint32_t seed) {
    double u = (x + 0.5) / 32.0 - 1, v = (y + 0.5) / 32.0 - 1;
    double r = std::hypot(u, v), ang = std::atan2(v, u) + twist;
    // The absolute cosine peaks exactly `points` times around the circle, for odd counts too, and
    // the sixth power narrows the peaks into rays.
    double rays = std::pow(std::fabs(std::cos(ang * points / 2.0)), 6.0);
    // Ray length varies with direction, between 0.55 and 0.95. Adding 1 before fmod keeps negative
    // angles positive: -pi/2 becomes 0.75 of a turn, column 48. As the noise repeats after 64,
    // there is no jump where the angle wraps.
    double len = 0.55 + 0.4 * TN(std::fmod(ang / (2 * kPi) + 1, 1) * 64, 0, 64, 8, seed, 2);
    double beam = rays * (1 - Smooth(0.0, len, r));
    double core = 1 - Smooth(0.05, 0.35, r);
    double a = std::clamp(core + beam, 0.0, 1.0);
    return {1.0, 0.85 + 0.15 * core, 0.45 + 0.5 * core, a};
}

// Flame frame `f` of seven: a teardrop whose noise climbs from frame to frame.
Rgba Flame(int x, int y, int f) {
    double u = (x + 0.5) / 32.0 - 1, v = (y + 0.5) / 64.0;   // v 0 top .. 1 bottom
    // Each frame moves a seventh of the noise period, so a frame after the last would equal frame
    // 0 and the animation loops without a jump.
    double rise = f * 64.0 / 7.0;
    double n = TN(x, y + rise, 64, 4, 31, 4);
    double width = 0.15 + 0.75 * std::pow(v, 0.8);
    double body = 1 - Smooth(0.4, 1.0, std::fabs(u) / width + (n - 0.5) * 0.8);
    // Fades the ragged tip in over the upper part and the base out over the last tenth, so the
    // flame is not cut off at the lower border.
    double fade = Smooth(0.0, 0.45, v + (n - 0.5) * 0.3) * (1 - Smooth(0.9, 1.0, v));
    double a = std::clamp(body * fade, 0.0, 1.0);
    double heat = std::clamp(a * 1.2 * (0.6 + 0.6 * v), 0.0, 1.0);
    return {1.0, 0.3 + 0.65 * heat, 0.05 + 0.5 * heat * heat, a};
}

void Effects(const std::string& dir) {
    // Shotgun smoke drawn at scale 8 (512 pixels): C dense, B drifting, A almost gone.
    Effect(dir, "SmokeC.tga", 64, 64, [](int x, int y) { return Smoke(x, y, 0.55, 0.85, 41); });
    Effect(dir, "SmokeB.tga", 64, 64, [](int x, int y) { return Smoke(x, y, 0.75, 0.55, 42); });
    Effect(dir, "SmokeA.tga", 64, 64, [](int x, int y) { return Smoke(x, y, 0.95, 0.3, 43); });
    // Thompson flash drawn at scale 3.5, the two pictures alternating.
    Effect(dir, "ThompA.tga", 64, 64, [](int x, int y) { return Star(x, y, 6, 0.0, 44); });
    Effect(dir, "ThompB.tga", 64, 64, [](int x, int y) { return Star(x, y, 5, 0.4, 45); });
    for (int f = 0; f < 7; ++f) {
        std::string name = "spr00" + std::to_string(f) + ".tga";
        Effect(dir, name.c_str(), 64, 64, [f](int x, int y) { return Flame(x, y, f); });
    }
    // Bullet time is drawn at scale 12 x 10: 86 x 77 pixels cover 1024 x 768.
    Effect(dir, "BT.tga", 86, 77, [](int x, int y) {
        // 43 and 38.5 are half the width and height, so r is about 1 at the middle of each side
        // and about 1.4 in the corners; the tint thickens towards those.
        double u = (x + 0.5) / 43.0 - 1, v = (y + 0.5) / 38.5 - 1;
        double r = std::hypot(u, v);
        double a = 0.15 + 0.7 * Smooth(0.45, 1.35, r);
        return Rgba{0.35, 0.45, 0.7, a};
    });
    // The damage flash, drawn at scale 16 x 12: a red rim, a light tint in the middle.
    Effect(dir, "Damage.tga", 64, 64, [](int x, int y) {
        double u = (x + 0.5) / 32.0 - 1, v = (y + 0.5) / 32.0 - 1;
        double r = std::hypot(u, v);
        double n = TN(x, y, 64, 8, 46, 3);
        double a = 0.25 + 0.65 * Smooth(0.3, 1.3, r + (n - 0.5) * 0.2);
        return Rgba{0.85, 0.05, 0.02, a};
    });
}

}   // namespace

void WriteTextures(const std::string& dist) {
    Caverne(dist + "/Textures/Caverne/");
    Effects(dist + "/Textures/Effects/");
}

}   // namespace content
