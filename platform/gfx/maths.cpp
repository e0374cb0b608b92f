/*
 * Builds view and projection matrices for a left-handed frame, applies them to points, and
 * converts colours between floats and packed 32-bit ARGB. Points are row vectors, so the
 * translation sits in row 3 and the left factor of a product acts first: a view times a projection
 * takes a world point to clip space. TransformCoord then finishes the job with the divide by w.
 * Nothing here keeps state between calls.
 */
#include "platform/gfx/maths.h"
#include <cmath>

Matrix MatrixIdentity() {
    Matrix r;
    // Writes only the diagonal, so the zeros elsewhere must come from Matrix's own default
    // construction.
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

static Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static Vector3 Normalize(const Vector3& v) {
    float len = std::sqrt(Dot(v, v));
    // A zero or non-finite length gives the zero vector, so no division by zero spreads NaN into a
    // matrix.
    if (len <= 0.0f || !std::isfinite(len)) return {0, 0, 0};
    return {v.x / len, v.y / len, v.z / len};
}

Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& target, const Vector3& up) {
    // An eye equal to its target gives a zero axis; the result is then degenerate,
    // as the placeholder view of start-up is, and is never drawn with.
    Vector3 zaxis = Normalize(Sub(target, eye));
    // The cross product drops whatever part of up lies along zaxis, so up need not be
    // perpendicular. If the two are parallel, xaxis and yaxis both become zero.
    Vector3 xaxis = Normalize(Cross(up, zaxis));
    // Needs no normalising: zaxis and xaxis are perpendicular unit vectors, or one is zero.
    Vector3 yaxis = Cross(zaxis, xaxis);
    Matrix r;
    r.m[0][0] = xaxis.x;
    r.m[0][1] = yaxis.x;
    r.m[0][2] = zaxis.x;
    r.m[0][3] = 0;
    r.m[1][0] = xaxis.y;
    r.m[1][1] = yaxis.y;
    r.m[1][2] = zaxis.y;
    r.m[1][3] = 0;
    r.m[2][0] = xaxis.z;
    r.m[2][1] = yaxis.z;
    r.m[2][2] = zaxis.z;
    r.m[2][3] = 0;
    // The eye's coordinates along each axis, negated, so that the eye itself lands on the origin.
    r.m[3][0] = -Dot(xaxis, eye);
    r.m[3][1] = -Dot(yaxis, eye);
    r.m[3][2] = -Dot(zaxis, eye);
    r.m[3][3] = 1;
    return r;
}

Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    float xScale = yScale / aspect;
    Matrix r;
    r.m[0][0] = xScale;
    r.m[1][1] = yScale;
    // With zNear 1 and zFar 101 this is 1.01 and m[3][2] is -1.01. Depth after the divide is then
    // 0 at z = 1 and (102.01 - 1.01) / 101 = 1 at z = 101.
    r.m[2][2] = zFar / (zFar - zNear);
    // Copies view z into w, which makes the later divide shrink distant points.
    r.m[2][3] = 1.0f;
    r.m[3][2] = -zNear * zFar / (zFar - zNear);
    return r;
}

Vector3 TransformCoord(const Vector3& v, const Matrix& m) {
    float x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
    float y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
    float z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
    float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
    // A point with w of zero has no finite projection and is returned undivided.
    if (w != 0.0f) {
        x /= w;
        y /= w;
        z /= w;
    }
    return {x, y, z};
}

// Each channel is truncated to an integer and masked to its byte, so a value above
// 1.0 wraps just as the packing macro of the original platform did.
static uint32_t Channel(float f) {
    float scaled = f * 255.0f;
    // Converting a float that uint32_t cannot hold is undefined, hence both limits; the negated
    // test is what catches NaN.
    if (!(scaled > 0.0f) || scaled >= 4294967296.0f) return 0;   // negatives, NaN, huge
    return static_cast<uint32_t>(scaled) & 0xFFu;
}

uint32_t PackColor(float r, float g, float b, float a) {
    return (Channel(a) << 24) | (Channel(r) << 16) | (Channel(g) << 8) | Channel(b);
}

ColorValue UnpackColor(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            ((argb >> 24) & 0xFF) / 255.0f};
}
