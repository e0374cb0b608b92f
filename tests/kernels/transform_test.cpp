// RotN, RotA, TraslaN, AVFGet and the Lerp stand-in, called through the game's binding.
#include <gtest/gtest.h>
#include <functional>
#include "tests/kernels/kernel_support.h"

namespace {

using kt::Bits;
using kt::Pattern;
using kt::SameBytes;

// Runs each kernel on small or seeded arrays and compares the outcome with saved copies,
// hand-worked values or a plain C++ version of the arithmetic. The fixture supplies the loaded
// libraries; Pattern and RandomVertices supply the input, and Ref holds the rounded sine and
// cosine for the rotation references. Inputs are copied before a call because several kernels
// write into their source or are called in place. Comparisons are mostly on raw bytes, so a stray
// write, a different rounding or a changed NaN payload fails; tolerances appear where the expected
// value is itself approximate.
class Kernels : public ::testing::Test {
protected:
    // GoogleTest builds a fresh fixture for each TEST_F, so the libraries are constructed anew for
    // every test and no test depends on the order of the others.
    KernelLibraries lib{kt::DistFolder()};
};

// --- the count is the last index -------------------------------------------------

struct CountCase {
    // Besides labelling failures, the name selects expectations: the test compares it with
    // "Lerping" and "AVFGet", so renaming either entry changes what is checked.
    const char* name;
    // Runs the kernel over two arrays of three records with count n.
    std::function<void(KernelLibraries&, MeshVertex*, MeshVertex*, int32_t)> call;
};

// The y of 99 is there to be noticed: RotN takes its height from a separate argument and TraslaN
// leaves y alone, so 99 must not turn up in any result.
const Vector3 kOffset{5.0f, 99.0f, -7.0f};

// Each entry fits a different signature into the same two-array call. For AVFGet with n = 0 a
// frame is one record long, so clip start 1 copies a[1] to b[0] and a[2] to b[1]. RotA gets each
// array as both source and destination, which is why a may change too.
const CountCase kCountCases[] = {
    {"RotN",
     [](KernelLibraries& k, MeshVertex* a, MeshVertex* b, int32_t n) { k.RotN(a, b, &kOffset, 3.0f, 30.0f, n); }},
    {"RotA", [](KernelLibraries& k, MeshVertex* a, MeshVertex* b,
                int32_t n) { k.RotA(a, b, a, b, 30.0f, 20.0f, 1, 2, 3, n); }},
    {"TraslaN", [](KernelLibraries& k, MeshVertex* a, MeshVertex* b, int32_t n) { k.TraslaN(a, b, &kOffset, n); }},
    // Store of four frames inside a; frames copied into b (current) and the tail of b (next).
    {"AVFGet",
     [](KernelLibraries& k, MeshVertex* a, MeshVertex* b, int32_t n) { k.AVFGet(1, 0, n, a, b, b + 1); }},
    {"Lerping", [](KernelLibraries& k, MeshVertex* a, MeshVertex* b, int32_t n) { k.Lerping(a, b, b, 0.5f, n); }},
};

// Pins the loop bound shared by the kernels: n = -1 touches no record and n = 0 touches exactly
// record 0. A caller with k vertices therefore passes k - 1, except to Lerping, which takes k.
TEST_F(Kernels, CountIsLastIndexAndNegativeDoesNothing) {
    for (const CountCase& c : kCountCases) {
        SCOPED_TRACE(c.name);
        // The two ranges do not overlap (1 to 78 and 1000 to 1077), so data copied from a into b
        // cannot pass for b's old content.
        const auto a0 = Pattern(8, 1.0f), b0 = Pattern(8, 1000.0f);

        auto a = a0, b = b0;
        c.call(lib, a.data(), b.data(), -1);
        EXPECT_TRUE(SameBytes(a, a0) && SameBytes(b, b0)) << "n = -1 wrote something";

        // n = 0 is one record for the kernels; Lerping's n is a count, so 0 blends nothing.
        a = a0, b = b0;
        c.call(lib, a.data(), b.data(), 0);
        const bool isLerp = std::string(c.name) == "Lerping";
        const bool isAvf = std::string(c.name) == "AVFGet";
        // The inequality is itself the expected value: record 0 of b must have changed for every
        // kernel except Lerping, where it must still hold its old bytes.
        EXPECT_EQ(std::memcmp(&b[0], &b0[0], 32) != 0, !isLerp) << "record 0";
        // AVFGet writes b[0] (current) and b[1] (next); nothing past them.
        for (size_t i = isAvf ? 2 : 1; i < b.size(); ++i)
            EXPECT_EQ(std::memcmp(&b[i], &b0[i], 32), 0) << "record " << i << " of the second array";
        // Record 0 of a is left out because RotN turns its source in place and RotA is told to
        // write back into it; everything after it must be intact.
        for (size_t i = 1; i < a.size(); ++i)
            EXPECT_EQ(std::memcmp(&a[i], &a0[i], 32), 0) << "record " << i << " of the first array";
    }
}

// --- exact rounding ----------------------------------------------------------------

// The arithmetic as the kernels define it, written out plainly: sine and cosine
// rounded to float once, every product and sum in double from float operands,
// rounded to float when stored.
struct Ref {
    // Kept as double although they hold float values, so that each product with a float operand is
    // computed in double without a cast at every use.
    double c, s;
    explicit Ref(float degrees) {
        // The factor is a float widened to double, so it keeps the float's rounding error. Writing
        // it as a double literal would give slightly different radians and could break the bit
        // comparisons.
        const double r = double(degrees) * double(0.017444445f);
        // volatile: GCC would otherwise drop the rounding of a merged sincos (see kernels/common/kernel.h).
        volatile float cf = float(std::cos(r)), sf = float(std::sin(r));
        c = cf;
        s = sf;
    }
};

// Fills all eight fields, normals and texture coordinates included, with values that seldom add or
// multiply exactly, so rounding differences show. The same seed gives the same array again, which
// keeps failures repeatable.
std::vector<MeshVertex> RandomVertices(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-3000.0f, 3000.0f);
    std::vector<MeshVertex> v(count);
    for (auto& r : v) {
        float* f = &r.x;
        for (int k = 0; k < 8; ++k) f[k] = d(rng);
    }
    return v;
}

// RotN has two outputs: the source is overwritten with the turned vertex, normals included, and
// the destination receives only the moved position. In place, both land in one record.
TEST_F(Kernels, RotNRoundsLikeTheDoubleReferenceInPlaceAndApart) {
    const float angles[] = {0.0f, 90.0f, 37.3f, -123.456f, 359.9f, 1e4f};
    for (float angle : angles) {
        for (bool inPlace : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "angle " << angle << (inPlace ? " in place" : " apart"));
            const auto in = RandomVertices(257, 7);
            const Vector3 offset{123.25f, -55.0f, -981.5f};
            const float offsetY = 17.75f;
            auto src = in;
            // In place, dst and dst0 stay empty and are never indexed, since out then points into
            // src.
            auto dst = inPlace ? std::vector<MeshVertex>{} : Pattern(in.size(), -5.0f);
            const auto dst0 = dst;
            MeshVertex* out = inPlace ? src.data() : dst.data();
            lib.RotN(src.data(), out, &offset, offsetY, angle, int32_t(in.size()) - 1);

            const Ref t(angle);
            for (size_t i = 0; i < in.size(); ++i) {
                const MeshVertex& v = in[i];
                // Both results come from the unturned v, because using the new x to compute z
                // would be wrong. They are rounded to float here, before the offset is added, so
                // the position is rounded twice; merging the steps could change the last bit.
                const float x = float(t.c * v.x - t.s * v.z), z = float(t.c * v.z + t.s * v.x);
                MeshVertex turned = v;
                turned.x = x;
                turned.z = z;
                turned.nx = float(t.c * v.nx - t.s * v.nz);
                turned.nz = float(t.c * v.nz + t.s * v.nx);
                // Apart, the expected record starts from the old destination, which proves that
                // its normals and texture coordinates are not written. In place it starts from the
                // turned vertex, whose normals must survive the move.
                MeshVertex moved = inPlace ? turned : dst0[i];
                moved.x = float(double(x) + offset.x);
                moved.y = float(double(v.y) + offsetY);
                moved.z = float(double(z) + offset.z);
                // Checked only when apart, because in place the moved position has already
                // replaced the turned one in src.
                if (!inPlace) { ASSERT_EQ(std::memcmp(&src[i], &turned, 32), 0) << "src record " << i; }
                ASSERT_EQ(std::memcmp(out + i, &moved, 32), 0) << "dst record " << i;
            }
        }
    }
}

// Both poses get the same angles and translation but different vertices, so a kernel that mixed up
// its two arrays would fail.
TEST_F(Kernels, RotARoundsLikeTheDoubleReference) {
    const float angles[][2] = {{0, 0}, {37.3f, -12.5f}, {-200.0f, 89.0f}, {90.0f, 90.0f}};
    for (const auto& a : angles) {
        SCOPED_TRACE(::testing::Message() << "yaw " << a[0] << " pitch " << a[1]);
        const auto inA = RandomVertices(129, 11), inB = RandomVertices(129, 12);
        auto restPose = inA, recoilPose = inB;
        const float tx = 1500.5f, ty = 200.0f, tz = -33.125f;
        // The game's call: each source is its own destination.
        lib.RotA(restPose.data(), recoilPose.data(), restPose.data(), recoilPose.data(), a[0], a[1], tx, ty, tz,
                 int32_t(inA.size()) - 1);
        const Ref yaw(a[0]), pitch(a[1]);
        for (int which = 0; which < 2; ++which) {
            const auto& in = which ? inB : inA;
            const auto& out = which ? recoilPose : restPose;
            for (size_t i = 0; i < in.size(); ++i) {
                const MeshVertex& v = in[i];
                // Pitch comes first and yaw then works on the pitched z, so the order matters. y1
                // and z1 are rounded to float before they are used again, and the reference must
                // round at the same points to match bit for bit.
                const float y1 = float(pitch.c * v.y + pitch.s * v.z);
                const float z1 = float(pitch.c * v.z - pitch.s * v.y);
                const float x2 = float(yaw.c * v.x - yaw.s * z1);
                const float z2 = float(yaw.c * z1 + yaw.s * v.x);
                MeshVertex e = v;   // normals and texture coordinates untouched
                e.x = float(double(x2) + tx);
                e.y = float(double(y1) + ty);
                e.z = float(double(z2) + tz);
                ASSERT_EQ(std::memcmp(&out[i], &e, 32), 0) << (which ? "B" : "A") << " record " << i;
            }
        }
    }
}

// --- the behaviour the game depends on ---------------------------------------------

TEST_F(Kernels, RotNTurnsBy314Over180AndIgnoresOffsetY) {
    struct Case {
        float angle;
        Vector3 expected;   // where (1, 0, 0) lands before the move
    };
    // 90 x 0.017444445 is 1.5700000 radians, not pi/2: the point stops short of the z axis.
    const Case cases[] = {
        {0.0f, {1.0f, 0.0f, 0.0f}}, {90.0f, {0.000796f, 0.0f, 1.0f}}, {180.0f, {-1.0f, 0.0f, 0.0015927f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        std::vector<MeshVertex> v(1);
        v[0] = {1, 0, 0, 1, 0.5f, 0, 0.25f, 0.75f};
        const Vector3 offset{10.0f, 999.0f, 20.0f};   // offset.y must not be read
        lib.RotN(v.data(), v.data(), &offset, 200.0f, c.angle, 0);
        // The tolerance is ten times wider than for the normals below, because adding 10 or 20
        // leaves fewer float bits for the small fraction.
        EXPECT_NEAR(v[0].x, 10.0f + c.expected.x, 2e-5);
        EXPECT_EQ(v[0].y, 200.0f);
        EXPECT_NEAR(v[0].z, 20.0f + c.expected.z, 2e-5);
        // The normal turns with the point; ny and the texture coordinates stay.
        EXPECT_NEAR(v[0].nx, c.expected.x, 2e-6);
        EXPECT_NEAR(v[0].nz, c.expected.z, 2e-6);
        EXPECT_EQ(v[0].ny, 0.5f);
        EXPECT_EQ(v[0].tu, 0.25f);
        EXPECT_EQ(v[0].tv, 0.75f);
    }
    std::vector<MeshVertex> v(1);
    v[0] = {1, 0, 0, 0, 0, 0, 0, 0};
    lib.RotN(v.data(), v.data(), &kOffset, 0.0f, 90.0f, 0);
    // x ends near 5.000796, so the difference is about 0.0008. A true quarter turn would leave
    // practically 0 and fail.
    EXPECT_GT(v[0].x - kOffset.x, 0.0007f) << "90 degrees is not a quarter turn here";
}

// With pitch 0 the cosine is 1 and the sine 0, so y and z pass through the first step unchanged
// and the yaw step equals RotN's formula. RotN is given height 0, hence the 2 added to its y
// below.
TEST_F(Kernels, RotAWithPitchZeroIsTheYawTurnOfRotN) {
    auto viaRotA = RandomVertices(64, 21);
    auto viaRotN = viaRotA;
    auto other = viaRotA;
    const Vector3 offset{4.0f, 0.0f, -9.0f};
    lib.RotA(viaRotA.data(), other.data(), viaRotA.data(), other.data(), 47.0f, 0.0f, offset.x, 2.0f, offset.z,
             63);
    lib.RotN(viaRotN.data(), viaRotN.data(), &offset, 0.0f, 47.0f, 63);
    for (size_t i = 0; i < viaRotA.size(); ++i) {
        EXPECT_EQ(Bits(viaRotA[i].x), Bits(viaRotN[i].x)) << i;
        EXPECT_EQ(Bits(viaRotA[i].z), Bits(viaRotN[i].z)) << i;
        EXPECT_EQ(Bits(viaRotA[i].y), Bits(viaRotN[i].y + 2.0f)) << i;
        EXPECT_EQ(std::memcmp(&viaRotA[i], &other[i], 32), 0) << "both arrays get the same pose";
    }
}

TEST_F(Kernels, RotAPitchNinetyTiltsForwardToUpAndLeavesNormals) {
    std::vector<MeshVertex> a(1), b(1);
    a[0] = {0, 0, 1, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    b[0] = {0, 0, 2, -1, -2, -3, -4, -5};
    auto dstA = Pattern(1, 50.0f), dstB = Pattern(1, 60.0f);
    const auto dstA0 = dstA, dstB0 = dstB;
    lib.RotA(a.data(), b.data(), dstA.data(), dstB.data(), 0.0f, 90.0f, 0, 0, 0, 0);
    EXPECT_NEAR(dstA[0].x, 0.0f, 1e-6);
    EXPECT_NEAR(dstA[0].y, 1.0f, 1e-6);
    // This is cos(1.57) times 1, the remainder left because 90 degrees falls just short of a
    // quarter turn.
    EXPECT_NEAR(dstA[0].z, 0.0008f, 1e-5);
    EXPECT_NEAR(dstB[0].y, 2.0f, 2e-6);
    // Only positions are written; sources stay as they were when apart.
    EXPECT_EQ(std::memcmp(&dstA[0].nx, &dstA0[0].nx, 20), 0);
    // The 20 bytes from nx cover the five floats after the position: nx, ny, nz, tu and tv.
    EXPECT_EQ(std::memcmp(&dstB[0].nx, &dstB0[0].nx, 20), 0);
    EXPECT_EQ(a[0].z, 1.0f);
}

TEST_F(Kernels, TraslaNMovesOnlyXAndZ) {
    const auto src = RandomVertices(5, 3);
    auto dst = Pattern(5, 70.0f);
    const auto dst0 = dst;
    lib.TraslaN(src.data(), dst.data(), &kOffset, 4);
    for (size_t i = 0; i < src.size(); ++i) {
        EXPECT_EQ(dst[i].x, src[i].x + kOffset.x);
        EXPECT_EQ(dst[i].z, src[i].z + kOffset.z);
        EXPECT_EQ(Bits(dst[i].y), Bits(dst0[i].y)) << "y is never written";
        EXPECT_EQ(std::memcmp(&dst[i].nx, &dst0[i].nx, 20), 0) << "normals and texture coordinates stay";
    }
}

// A frame holds n + 1 records and starts at (clipStart + frameOffset) x (n + 1). For {2, 1, 3}
// that is 3 x 4 = 12, with the next frame at 16; {4, -2, 1} gives 2 x 2 = 4, then 6, so a negative
// offset is valid while the sum is not negative.
TEST_F(Kernels, AVFGetCopiesFrameFAndFPlusOneBitForBit) {
    struct Case {
        int32_t clipStart, frameOffset, n;
        size_t current, next;   // first store record of each copy
    };
    const Case cases[] = {
        {2, 1, 3, 12, 16}, {1, 2, 3, 12, 16}, {3, 0, 3, 12, 16},
        {0, 0, 3, 0, 4},   {2, 1, 0, 3, 4},   {4, -2, 1, 4, 6},
    };
    auto store = Pattern(24, 0.0f);
    // Record 13 lies in the current frame of the first three cases, which copy records 12 to 15.
    store[13].ny = kt::FromBits(0x7FA00001);   // a signalling NaN payload must come through as is
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.clipStart << "+" << c.frameOffset << " n=" << c.n);
        const size_t len = size_t(c.n) + 1;
        // One record more than a frame, so that a copy running too far lands in a slot that is
        // checked.
        auto current = Pattern(len + 1, -100.0f), next = Pattern(len + 1, -200.0f);
        const auto current0 = current, next0 = next;
        lib.AVFGet(c.clipStart, c.frameOffset, c.n, store.data(), current.data(), next.data());
        EXPECT_EQ(std::memcmp(current.data(), &store[c.current], 32 * len), 0);
        EXPECT_EQ(std::memcmp(next.data(), &store[c.next], 32 * len), 0);
        EXPECT_EQ(std::memcmp(&current[len], &current0[len], 32), 0) << "wrote past the frame";
        EXPECT_EQ(std::memcmp(&next[len], &next0[len], 32), 0) << "wrote past the frame";
    }
}

// --- Lerp stand-in -----------------------------------------------------------------

TEST_F(Kernels, LerpingBlendsAllEightFieldsOfRecordsBelowN) {
    struct Case {
        float t;
        float expectedWeightOfB;
    };
    // Past 1 the blend holds frameB; the game can hand in up to one blend step over.
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.05f, 1.0f}, {3.0f, 1.0f}};
    const auto a = Pattern(4, 1.0f), b = Pattern(4, -500.0f);
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "t " << c.t << (inPlace ? " into frameA" : ""));
            // The blend may overwrite frameA, so expected values are read from the constant a
            // instead.
            auto frameA = a;
            auto out = inPlace ? std::vector<MeshVertex>{} : std::vector<MeshVertex>(4);
            MeshVertex* o = inPlace ? frameA.data() : out.data();
            const MeshVertex untouched = o[3];
            lib.Lerping(frameA.data(), b.data(), o, c.t, 3);
            for (int i = 0; i < 3; ++i) {
                const float* fa = &a[i].x;
                const float* fb = &b[i].x;
                const float* fo = &o[i].x;
                for (int k = 0; k < 8; ++k) {
                    const float w = c.expectedWeightOfB;
                    // At weight 0 or 1 the result must carry the exact bits of one input. In
                    // between a tolerance is enough: at 0.25 the first field is 1 + (-500 - 1) x
                    // 0.25 = -124.25.
                    if (w == 0.0f || w == 1.0f)
                        EXPECT_EQ(Bits(fo[k]), Bits(w == 0.0f ? fa[k] : fb[k]))
                            << "record " << i << " field " << k;
                    else EXPECT_NEAR(fo[k], fa[k] + (fb[k] - fa[k]) * w, 1e-3) << "record " << i << " field " << k;
                }
            }
            EXPECT_EQ(std::memcmp(&o[3], &untouched, 32), 0) << "record n is left alone";
        }
    }
}

}   // namespace
