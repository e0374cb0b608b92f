/*
 * Builds closed shapes from rings, fans and outlines: tapered limbs, ellipsoids, flat slabs and
 * straight rods. Each function appends its vertices in a fixed layout, joins them by computed
 * indices with a direction that tells each face which way is out, and returns the half-open range
 * of vertices it added. Limb, Blob and Slab share vertices between faces and smooth the normals
 * once all triangles exist; Rod keeps separate cap vertices and sets its normals itself.
 */
#include "shapes.h"

#include <cmath>

namespace content {

namespace {

// Gives two unit vectors at right angles to `w`, which must have length 1. Near the vertical the y
// hint would be almost parallel to it and the cross product close to zero, so x takes over.
void Basis(Vec3 w, Vec3& u, Vec3& v) {
    Vec3 hint = std::fabs(w.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    u = Normalize(Cross(hint, w));
    v = Cross(w, u);
}

Vec3 FaceCentre(const MeshBuilder& mb, uint32_t a, uint32_t b, uint32_t c) {
    return (mb.vertices[a].p + mb.vertices[b].p + mb.vertices[c].p) * (1.0 / 3.0);
}

}   // namespace

// Rings of vertices run from a to b with the radius changing evenly, and a tip beyond each end
// closes the shape. The tips stand out by 0.6 of the end radius, so r0 = 10 puts the first one 6
// units before a. The points a and b must differ.
Range Limb(MeshBuilder& mb, Vec3 a, Vec3 b, double r0, double r1, int sides, int rings, uint32_t material,
           double uvScale) {
    uint32_t first = static_cast<uint32_t>(mb.vertices.size());
    Vec3 w = Normalize(b - a), u, v;
    Basis(w, u, v);
    for (int r = 0; r < rings; ++r) {
        // A single ring sits halfway with the mean radius, which also avoids dividing by zero.
        double t = rings == 1 ? 0.5 : static_cast<double>(r) / (rings - 1);
        Vec3 c = Lerp(a, b, t);
        double rad = r0 + (r1 - r0) * t;
        for (int i = 0; i < sides; ++i) {
            double ang = 2 * kPi * i / sides;
            Vec3 d = u * std::cos(ang) + v * std::sin(ang);
            Vec3 p = c + d * rad;
            // Texture coordinates depend on position alone, so the last column can share the first
            // one's vertices without a seam.
            mb.AddVertex(p, d, (p.z + p.x * 0.5) / uvScale, -p.y / uvScale);
        }
    }
    uint32_t tipA = mb.AddVertex(a - w * (r0 * 0.6), -w, (a.z + a.x * 0.5) / uvScale, -a.y / uvScale);
    uint32_t tipB = mb.AddVertex(b + w * (r1 * 0.6), w, (b.z + b.x * 0.5) / uvScale, -b.y / uvScale);
    auto at = [&](int r, int i) { return first + static_cast<uint32_t>(r * sides + (i % sides)); };
    // Nearest point on the axis; a face's centre minus this points straight away from the axis,
    // whatever the limb's direction.
    auto axisPoint = [&](Vec3 p) { return a + w * Dot(p - a, w); };
    for (int r = 0; r + 1 < rings; ++r)
        for (int i = 0; i < sides; ++i) {
            uint32_t q[4] = {at(r, i), at(r, i + 1), at(r + 1, i + 1), at(r + 1, i)};
            Vec3 c0 = FaceCentre(mb, q[0], q[1], q[2]), c1 = FaceCentre(mb, q[0], q[2], q[3]);
            mb.AddTriangle(q[0], q[1], q[2], material, c0 - axisPoint(c0));
            mb.AddTriangle(q[0], q[2], q[3], material, c1 - axisPoint(c1));
        }
    for (int i = 0; i < sides; ++i) {
        mb.AddTriangle(tipA, at(0, i), at(0, i + 1), material, -w);
        mb.AddTriangle(tipB, at(rings - 1, i), at(rings - 1, i + 1), material, w);
    }
    uint32_t end = static_cast<uint32_t>(mb.vertices.size());
    mb.SmoothNormals(first, end);
    return {first, end};
}

// Vertices are the top pole, stacks - 1 rings and the bottom pole: 8 slices and 6 stacks make 2 +
// 5 * 8 = 42. At least 2 stacks are needed, since both poles are joined to a ring.
Range Blob(MeshBuilder& mb, Vec3 centre, Vec3 radii, int slices, int stacks, uint32_t material, double uvScale) {
    uint32_t first = static_cast<uint32_t>(mb.vertices.size());
    auto add = [&](double th, double ph) {
        Vec3 d{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
        Vec3 p = centre + Vec3{d.x * radii.x, d.y * radii.y, d.z * radii.z};
        return mb.AddVertex(p, d, (p.z + p.x * 0.5) / uvScale, -p.y / uvScale);
    };
    uint32_t top = add(0, 0);
    for (int s = 1; s < stacks; ++s)
        for (int i = 0; i < slices; ++i) add(kPi * s / stacks, 2 * kPi * i / slices);
    uint32_t bottom = add(kPi, 0);
    // Rings count from 1 because the top pole takes the first index; the modulo closes each ring.
    auto at = [&](int s, int i) { return first + 1 + static_cast<uint32_t>((s - 1) * slices + (i % slices)); };
    auto out = [&](uint32_t a, uint32_t b, uint32_t c) {
        // The centre lies inside the ellipsoid, so the way from it to a face is always outwards.
        mb.AddTriangle(a, b, c, material, FaceCentre(mb, a, b, c) - centre);
    };
    for (int i = 0; i < slices; ++i) {
        out(top, at(1, i), at(1, i + 1));
        out(bottom, at(stacks - 1, i), at(stacks - 1, i + 1));
    }
    for (int s = 1; s + 1 < stacks; ++s)
        for (int i = 0; i < slices; ++i) {
            out(at(s, i), at(s, i + 1), at(s + 1, i + 1));
            out(at(s, i), at(s + 1, i + 1), at(s + 1, i));
        }
    uint32_t end = static_cast<uint32_t>(mb.vertices.size());
    mb.SmoothNormals(first, end);
    return {first, end};
}

// The outline is given in multiples of `s` and `t` and centred in thickness on the plane through
// `origin`. Both faces are fans around the average of the corners, so that point must see every
// corner without crossing the edge.
Range Slab(MeshBuilder& mb, Vec3 origin, Vec3 s, Vec3 t, const std::vector<std::pair<double, double>>& outline,
           double thickness, uint32_t material, double uvScale) {
    uint32_t first = static_cast<uint32_t>(mb.vertices.size());
    Vec3 n = Normalize(Cross(s, t));
    size_t k = outline.size();
    double ms = 0, mt = 0;
    for (auto [a, b] : outline) {
        ms += a / k;
        mt += b / k;
    }
    for (int side = 0; side < 2; ++side) {
        Vec3 off = n * (side ? thickness / 2 : -thickness / 2);
        Vec3 c = origin + s * ms + t * mt + off;
        mb.AddVertex(c, side ? n : -n, ms / uvScale, -mt / uvScale);
        for (auto [a, b] : outline)
            mb.AddVertex(origin + s * a + t * b + off, side ? n : -n, a / uvScale, -b / uvScale);
    }
    Vec3 mid = origin + s * ms + t * mt;
    // Each face holds its centre and then k corners: with four corners the low face is first + 0
    // to 4 and the high one first + 5 to 9.
    uint32_t lo = first, hi = first + static_cast<uint32_t>(k + 1);
    for (size_t i = 0; i < k; ++i) {
        uint32_t i0 = static_cast<uint32_t>(1 + i), i1 = static_cast<uint32_t>(1 + (i + 1) % k);
        mb.AddTriangle(lo, lo + i0, lo + i1, material, -n);
        mb.AddTriangle(hi, hi + i0, hi + i1, material, n);
        Vec3 edgeMid = (mb.vertices[lo + i0].p + mb.vertices[lo + i1].p) * 0.5;
        Vec3 outward = edgeMid - mid;
        // edgeMid lies on the low face, half the thickness off the middle plane; removing the part
        // along n leaves a direction within the plane.
        outward = outward - n * Dot(outward, n);
        mb.AddQuad(lo + i0, lo + i1, hi + i1, hi + i0, material, outward);
    }
    uint32_t end = static_cast<uint32_t>(mb.vertices.size());
    mb.SmoothNormals(first, end);
    return {first, end};
}

Range Rod(MeshBuilder& mb, Vec3 a, Vec3 b, double r, int sides, uint32_t material, double uvScale) {
    uint32_t first = static_cast<uint32_t>(mb.vertices.size());
    Vec3 w = Normalize(b - a), u, v;
    Basis(w, u, v);
    double len = Length(b - a);
    for (int end = 0; end < 2; ++end)
        for (int i = 0; i < sides; ++i) {
            double ang = 2 * kPi * i / sides;
            Vec3 d = u * std::cos(ang) + v * std::sin(ang);
            mb.AddVertex((end ? b : a) + d * r, d, static_cast<double>(i) / sides, end ? len / uvScale : 0);
        }
    // The second end's ring follows the first, so adding `sides` to an index gives the matching
    // vertex at b.
    for (int i = 0; i < sides; ++i) {
        uint32_t i0 = first + i, i1 = first + (i + 1) % sides;
        Vec3 d = mb.vertices[i0].n + mb.vertices[i1].n;
        mb.AddQuad(i0, i1, i1 + sides, i0 + sides, material, d);
    }
    // The caps repeat the rim with normals along the axis; sharing the side's vertices would blur
    // the sharp edge.
    for (int end = 0; end < 2; ++end) {
        Vec3 n = end ? w : -w;
        uint32_t c = mb.AddVertex(end ? b : a, n, 0.5, 0.5);
        uint32_t rim = static_cast<uint32_t>(mb.vertices.size());
        for (int i = 0; i < sides; ++i) {
            double ang = 2 * kPi * i / sides;
            Vec3 d = u * std::cos(ang) + v * std::sin(ang);
            mb.AddVertex((end ? b : a) + d * r, n, 0.5 + 0.5 * std::cos(ang), 0.5 + 0.5 * std::sin(ang));
        }
        for (int i = 0; i < sides; ++i) mb.AddTriangle(c, rim + i, rim + (i + 1) % sides, material, n);
    }
    return {first, static_cast<uint32_t>(mb.vertices.size())};
}

}   // namespace content
