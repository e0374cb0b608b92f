// Lerping: the linear blend of two keyframes, all eight fields of records
// 0..n-1, written to out (which may be frameA). Normals are blended as they
// stand, not renormalised. Nothing is kept between calls.
#include <cstdint>

namespace {

// The game's record, declared here because this library ships apart from it.
struct Record {
    float f[8];  // x, y, z, nx, ny, nz, tu, tv
};
static_assert(sizeof(Record) == 32);

} // namespace

extern "C" __attribute__((visibility("default"))) void Lerping(const Record* frameA, const Record* frameB,
                                                                Record* out, float t, int32_t n)
{
    // The game can hand in t up to one blend step above 1 (it resets the blend
    // after the call). Past 1 we hold frameB rather than overshoot it, so a pose
    // never swings beyond its keyframe; below 0 (or NaN) we hold frameA.
    const double s = t > 1.0f ? 1.0 : (t > 0.0f ? double(t) : 0.0);
    const double r = 1.0 - s;
    for (int32_t i = 0; i < n; ++i) {
        // Read both records whole before writing: out may be frameA.
        const Record a = frameA[i], b = frameB[i];
        Record o;
        // The ends are copies, so t = 0 and t = 1 give the keyframes bit for bit
        // (a signed zero or an infinity would not survive the arithmetic).
        if (s == 0.0) {
            o = a;
        } else if (s == 1.0) {
            o = b;
        } else {
            for (int k = 0; k < 8; ++k)
                o.f[k] = float(r * a.f[k] + s * b.f[k]);
        }
        out[i] = o;
    }
}
