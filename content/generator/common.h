// Shared pieces of the content generator: vectors, the seeded random source,
// locale-proof number formatting, a mesh under construction and file output.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalize(Vec3 a) {
    double l = Length(a);
    return l > 0 ? a * (1.0 / l) : Vec3{0, 1, 0};
}
inline Vec3 Lerp(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }

constexpr double kPi = 3.14159265358979323846;

// xorshift64*: tiny, fast and the same on every platform, unlike the standard
// library's distributions whose algorithms are left to each implementation.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }   // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    double Signed() { return Uniform() * 2.0 - 1.0; }   // [-1, 1)

private:
    uint64_t state_;
};

// Smooth value noise in 3D, seeded; values roughly in [-1, 1].
double Noise3(double x, double y, double z, uint32_t seed);
// Sum of octaves of Noise3, normalised to about [-1, 1].
double Fractal3(double x, double y, double z, uint32_t seed, int octaves);
// Tileable 2D noise over a period (in lattice cells) for textures that repeat.
double TileNoise2(double x, double y, int period, uint32_t seed);
double TileFractal2(double x, double y, int period, uint32_t seed, int octaves);

// "%.6f" with '.' whatever the locale, and no "-0.000000".
std::string Fixed6(double v);

// Writes bytes to a file, creating its folders. Throws std::runtime_error on failure.
void WriteFile(const std::string& path, const std::string& bytes);

// ---- meshes -----------------------------------------------------------------

struct MaterialDef {
    std::string name;   // object name in the .x file
    double r = 1, g = 1, b = 1, a = 1;
    double power = 0;
    Vec3 specular, emissive;
    std::string texture;   // file name under Textures/Caverne, empty for none
};

struct Vertex {
    Vec3 p, n;
    double u = 0, v = 0;
};

struct Face {
    uint32_t a, b, c;
    uint32_t material;
};

class MeshBuilder {
public:
    // Returns the index of the material, adding it the first time its name is seen.
    uint32_t Material(const MaterialDef& m);
    uint32_t AddVertex(Vec3 p, Vec3 n, double u, double v);
    // Adds a triangle; the corners are reordered when needed so that the face is
    // clockwise seen from the side `facing` points to (the renderer culls the other).
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c, uint32_t material, Vec3 facing);
    // Adds a triangle exactly in the given corner order.
    void AddTriangleRaw(uint32_t a, uint32_t b, uint32_t c, uint32_t material);
    // Quad a-b-c-d (in order around its rim) as two triangles a-b-c, a-c-d.
    void AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t material, Vec3 facing);
    // Recomputes the normals of vertices [first, end) as the area-weighted mean of
    // the faces that use them (smooth shading of organic parts).
    void SmoothNormals(uint32_t firstVertex, uint32_t endVertex);
    // Faces sorted by material, keeping their order within a material: what the
    // engine's loader does, so face numbers written here are those it reports.
    void SortFacesByMaterial();

    std::vector<Vertex> vertices;
    std::vector<Face> faces;
    std::vector<MaterialDef> materials;
};

}   // namespace content
