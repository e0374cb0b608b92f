// Lerping: the linear blend of two keyframes, all eight fields of records
// 0..n-1, written to out (which may be frameA). Normals are blended as they
// stand, not renormalised. Nothing is kept between calls.
#include <cstdint>
#include <cstring>

namespace {

// Each output float depends only on the two floats at the same place, so the
// records are handled as one flat run of floats; out == frameA is then safe.
void Blend(const float* a, const float* b, float* out, double s, int64_t count) {
    const double r = 1.0 - s;
    for (int64_t k = 0; k < count; ++k) out[k] = float(r * double(a[k]) + s * double(b[k]));
}

void BlendInPlace(float* a, const float* b, double s, int64_t count) {
    const double r = 1.0 - s;
    for (int64_t k = 0; k < count; ++k) a[k] = float(r * double(a[k]) + s * double(b[k]));
}

}   // namespace

// The records are 32 bytes, eight floats: x, y, z, nx, ny, nz, tu, tv.
extern "C" __attribute__((visibility("default"))) void Lerping(const float* frameA, const float* frameB,
                                                               float* out, float t, int32_t n) {
    if (n <= 0) return;
    const int64_t count = int64_t(n) * 8;
    // The game can hand in t up to one blend step above 1 (it resets the blend
    // after the call). Past 1 we hold frameB rather than overshoot it, so a pose
    // never swings beyond its keyframe; below 0 (or NaN) we hold frameA.
    const double s = t > 1.0f ? 1.0 : (t > 0.0f ? double(t) : 0.0);
    // The ends are copies, so t = 0 and t = 1 give the keyframes bit for bit
    // (a signed zero or an infinity would not survive the arithmetic).
    if (s == 0.0) {
        if (out != frameA) std::memmove(out, frameA, size_t(count) * sizeof(float));
    } else if (s == 1.0) {
        std::memmove(out, frameB, size_t(count) * sizeof(float));
    } else if (out == frameA) {
        BlendInPlace(out, frameB, s, count);
    } else {
        Blend(frameA, frameB, out, s, count);
    }
}
