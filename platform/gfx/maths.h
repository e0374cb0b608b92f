// Matrix and colour helpers in the left-handed, row-vector convention.
#pragma once
#include <cstdint>
#include <cstring>
#include "platform/gfx/types.h"

Matrix MatrixIdentity();
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
// Left-handed look-at: the view looks down +z of its own frame.
Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& target, const Vector3& up);
// Left-handed perspective with depth mapped to 0..1.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Vector3 TransformCoord(const Vector3& v, const Matrix& m);

// Four floats to 32-bit ARGB, each channel the float times 255, truncated to its byte.
uint32_t PackColor(float r, float g, float b, float a);
inline uint32_t PackColor(const ColorValue& c) { return PackColor(c.r, c.g, c.b, c.a); }
ColorValue UnpackColor(uint32_t argb);

// The bit pattern of a float, for render states that take floats.
inline uint32_t FloatBitsU(float value) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    return u;
}
inline float BitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
