/*
 * Computes repeatable value noise, collects meshes as index-linked lists, formats numbers and
 * writes files. The noise runs in layers: an integer hash gives a value per lattice point, the
 * noise functions blend the points around a sample, and the fractal ones add up octaves. Materials
 * and vertices go into a mesh before the faces that use them, since faces refer to them by index
 * and AddTriangle reads the corner positions.
 */
#include "common.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace content {

namespace {

// Unsigned arithmetic wraps by definition, so a given point and seed hash alike on every platform.
// The rotations between the coordinates make their order count.
uint32_t Hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h = (h << 11) | (h >> 21);
    h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double Lattice(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    // The low 24 bits run from 0 to 16777215; dividing by 8388607.5 maps them to 0..2, so the
    // result covers -1..1, both ends included.
    return static_cast<double>(Hash(x, y, z, seed) & 0xFFFFFF) / 8388607.5 - 1.0;
}

// The slope is zero at t = 0 and t = 1, so neighbouring cells join without a crease.
double Fade(double t) { return t * t * (3.0 - 2.0 * t); }

}   // namespace

double Noise3(double x, double y, double z, uint32_t seed) {
    // floor, not a plain cast, which rounds towards zero: x = -0.25 must fall in cell -1 with a
    // fraction of 0.75.
    double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy), iz = static_cast<int32_t>(fz);
    double tx = Fade(x - fx), ty = Fade(y - fy), tz = Fade(z - fz);
    double c[2][2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int d = 0; d < 2; ++d) c[a][b][d] = Lattice(ix + a, iy + b, iz + d, seed);
    auto l = [](double p, double q, double t) { return p + (q - p) * t; };
    double x00 = l(c[0][0][0], c[1][0][0], tx), x10 = l(c[0][1][0], c[1][1][0], tx);
    double x01 = l(c[0][0][1], c[1][0][1], tx), x11 = l(c[0][1][1], c[1][1][1], tx);
    return l(l(x00, x10, ty), l(x01, x11, ty), tz);
}

double Fractal3(double x, double y, double z, uint32_t seed, int octaves) {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * Noise3(x, y, z, seed + static_cast<uint32_t>(o) * 101u);
        norm += amp;
        amp *= 0.5;
        // Slightly off 2, so the lattice points of successive octaves do not keep lining up.
        x *= 2.03;
        y *= 2.03;
        z *= 2.03;
    }
    // Three octaves have amplitudes 1 + 0.5 + 0.25, so their sum is divided by 1.75. Needs at
    // least one octave, or this is 0 / 0.
    return sum / norm;
}

double TileNoise2(double x, double y, int period, uint32_t seed) {
    double fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    double tx = Fade(x - fx), ty = Fade(y - fy);
    auto at = [&](int a, int b) {
        // % keeps the sign of its left side, hence the second step: with period 8, cell -1 gives
        // -1, then 7.
        int px = ((ix + a) % period + period) % period;
        int py = ((iy + b) % period + period) % period;
        return Lattice(px, py, 0, seed);
    };
    double top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
    double bot = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
    return top + (bot - top) * ty;
}

double TileFractal2(double x, double y, int period, uint32_t seed, int octaves) {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * TileNoise2(x, y, period, seed + static_cast<uint32_t>(o) * 131u);
        norm += amp;
        amp *= 0.5;
        // Exactly 2, in step with period, so the octaves repeat over the same stretch: period 4
        // over 0..4 becomes period 8 over 0..8.
        x *= 2;
        y *= 2;
        period *= 2;
    }
    return sum / norm;
}

std::string Fixed6(double v) {
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    std::string s(buf, res.ptr);
    // A value such as -0.0000001 rounds to this text.
    if (s == "-0.000000") s = "0.000000";
    return s;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("write failed: " + path);
}

// The name alone identifies a material: on a match the other fields of m are ignored and the first
// definition stays.
uint32_t MeshBuilder::Material(const MaterialDef& m) {
    for (size_t i = 0; i < materials.size(); ++i)
        if (materials[i].name == m.name) return static_cast<uint32_t>(i);
    materials.push_back(m);
    return static_cast<uint32_t>(materials.size() - 1);
}

uint32_t MeshBuilder::AddVertex(Vec3 p, Vec3 n, double u, double v) {
    vertices.push_back({p, n, u, v});
    return static_cast<uint32_t>(vertices.size() - 1);
}

void MeshBuilder::AddTriangle(uint32_t a, uint32_t b, uint32_t c, uint32_t material, Vec3 facing) {
    Vec3 pa = vertices[a].p, pb = vertices[b].p, pc = vertices[c].p;
    // In left-handed coordinates (b - a) x (c - a) points at a viewer who sees a, b, c clockwise.
    if (Dot(Cross(pb - pa, pc - pa), facing) < 0) std::swap(b, c);
    faces.push_back({a, b, c, material});
}

void MeshBuilder::AddTriangleRaw(uint32_t a, uint32_t b, uint32_t c, uint32_t material) {
    faces.push_back({a, b, c, material});
}

void MeshBuilder::AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t material, Vec3 facing) {
    AddTriangle(a, b, c, material, facing);
    AddTriangle(a, c, d, material, facing);
}

void MeshBuilder::SmoothNormals(uint32_t firstVertex, uint32_t endVertex) {
    std::vector<Vec3> acc(endVertex - firstVertex);
    for (const Face& f : faces) {
        // The first corner decides: a face starting outside the range adds nothing, even to
        // corners inside it.
        if (f.a < firstVertex || f.a >= endVertex) continue;
        // Left unnormalised: its length is twice the triangle's area, which gives the weighting.
        Vec3 n = Cross(vertices[f.b].p - vertices[f.a].p, vertices[f.c].p - vertices[f.a].p);
        for (uint32_t i : {f.a, f.b, f.c})
            if (i >= firstVertex && i < endVertex) acc[i - firstVertex] = acc[i - firstVertex] + n;
    }
    // Vertices without faces, or whose face normals cancel out, keep the normal they had.
    for (uint32_t i = firstVertex; i < endVertex; ++i)
        if (Length(acc[i - firstVertex]) > 0) vertices[i].n = Normalize(acc[i - firstVertex]);
}

void MeshBuilder::SortFacesByMaterial() {
    std::stable_sort(faces.begin(), faces.end(),
                     [](const Face& x, const Face& y) { return x.material < y.material; });
}

}   // namespace content
