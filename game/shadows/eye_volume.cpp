#include "game/shadows/eye_volume.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct D3 {
    double x, y, z;
};
D3 Of(const Vector3& v) { return {v.x, v.y, v.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator*(D3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Vector3 At(const MeshVertex& v) { return {v.x, v.y, v.z}; }
// A point moved away from the light as the kernel moves it: in 32-bit floats.
Vector3 Away(const Vector3& p, const Vector3& light) { return {p.x - light.x, p.y - light.y, p.z - light.z}; }

// Squared distance from p to the triangle abc (the closest point by its Voronoi regions).
double DistanceSquared(D3 p, D3 a, D3 b, D3 c) {
    const D3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    D3 q;
    if (d1 <= 0 && d2 <= 0) {
        q = a;
    } else {
        const D3 bp = p - b;
        const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
        const D3 cp = p - c;
        const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
        const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0 && d4 <= d3) {
            q = b;
        } else if (d6 >= 0 && d5 <= d6) {
            q = c;
        } else if (vc <= 0 && d1 >= 0 && d3 <= 0) {
            q = a + ab * (d1 / (d1 - d3));
        } else if (vb <= 0 && d2 >= 0 && d6 <= 0) {
            q = a + ac * (d2 / (d2 - d6));
        } else if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
            q = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        } else {
            const double sum = va + vb + vc;
            if (!(sum != 0)) return Dot(ap, ap);   // a degenerate triangle: its corner will do
            q = a + ab * (vb / sum) + ac * (vc / sum);
        }
    }
    const D3 d = p - q;
    return Dot(d, d);
}

// True when the segment from o to o + d crosses the triangle abc (beyond o, up to o + d).
bool Crosses(D3 o, D3 d, D3 a, D3 b, D3 c) {
    const D3 e1 = b - a, e2 = c - a, p = Cross(d, e2);
    const double det = Dot(e1, p);
    if (det == 0 || !std::isfinite(det)) return false;   // parallel to the segment
    const D3 s = o - a;
    const double u = Dot(s, p) / det;
    if (u < 0 || u > 1) return false;
    const D3 q = Cross(s, e1);
    const double v = Dot(d, q) / det;
    if (v < 0 || u + v > 1) return false;
    const double t = Dot(e2, q) / det;
    return t > 0 && t <= 1;
}

// Whether the segment from o along s * d, s in [0, 1], comes within r of the box.
bool SweepNearBox(D3 o, D3 d, const double lo[3], const double hi[3], double r) {
    const double p[3] = {o.x, o.y, o.z}, q[3] = {d.x, d.y, d.z};
    double s0 = 0, s1 = 1;
    for (int a = 0; a < 3; ++a) {
        const double l = lo[a] - r, h = hi[a] + r;
        if (q[a] == 0) {
            if (p[a] < l || p[a] > h) return false;
            continue;
        }
        double t0 = (l - p[a]) / q[a], t1 = (h - p[a]) / q[a];
        if (t0 > t1) std::swap(t0, t1);
        s0 = std::max(s0, t0);
        s1 = std::min(s1, t1);
        if (s0 > s1) return false;
    }
    return true;
}

double Depth(const EyeView& v, const Vector3& p) {
    return p.x * v.axis[2][0] + p.y * v.axis[2][1] + p.z * v.axis[2][2] + v.axis[2][3];
}

bool Beyond(const EyeView& v, const Vector3& p) { return Depth(v, p) >= v.cutDepth; }

bool Earlier(const Vector3& p, const Vector3& q) {
    uint32_t a[3], b[3];
    std::memcpy(a, &p, sizeof a);
    std::memcpy(b, &q, sizeof b);
    return std::lexicographical_compare(a, a + 3, b, b + 3);
}

// Where the segment pq meets the cut plane; the same bits whichever end comes first,
// so the pieces that share a segment share the point and close without a crack.
Vector3 Cut(const EyeView& v, Vector3 p, Vector3 q) {
    if (Earlier(q, p)) std::swap(p, q);
    const double dp = Depth(v, p), dq = Depth(v, q);
    const double t = (v.cutDepth - dp) / (dq - dp);
    return {static_cast<float>(p.x + t * (double(q.x) - p.x)), static_cast<float>(p.y + t * (double(q.y) - p.y)),
            static_cast<float>(p.z + t * (double(q.z) - p.z))};
}

// A convex polygon as a fan, turned if needed so that it is clockwise on screen.
void EmitFan(const EyeView& v, const Vector3* poly, int n, bool makeFront, std::vector<Vector3>& out,
             int32_t& triangles) {
    if (n < 3) return;
    bool reverse = false;
    if (makeFront) {
        // Clockwise on a screen whose y runs down is counter-clockwise in the view's x, y.
        double area = 0;
        for (int i = 0; i < n; ++i) {
            const Vector3 &a = poly[i], &b = poly[(i + 1) % n];
            const double ax = a.x * v.axis[0][0] + a.y * v.axis[0][1] + a.z * v.axis[0][2];
            const double ay = a.x * v.axis[1][0] + a.y * v.axis[1][1] + a.z * v.axis[1][2];
            const double bx = b.x * v.axis[0][0] + b.y * v.axis[0][1] + b.z * v.axis[0][2];
            const double by = b.x * v.axis[1][0] + b.y * v.axis[1][1] + b.z * v.axis[1][2];
            area += ax * by - bx * ay;
        }
        if (area == 0 || !std::isfinite(area)) return;   // edge-on: it covers no pixel
        reverse = area > 0;
    }
    for (int i = 1; i + 1 < n; ++i) {
        out.push_back(poly[0]);
        out.push_back(poly[reverse ? i + 1 : i]);
        out.push_back(poly[reverse ? i : i + 1]);
        ++triangles;
    }
}

}   // namespace

EyeView MakeEyeView(const Matrix& view, const Matrix& projection) {
    EyeView e;
    const auto& p = projection.m;
    // A perspective projection of the game's kind: w is the view depth, the near plane
    // where the projected z is 0.
    if (p[2][3] != 1 || p[3][3] != 0 || !(p[2][2] != 0) || !(p[0][0] > 0) || !(p[1][1] > 0)) return e;
    const double znear = -double(p[3][2]) / p[2][2];
    if (!(znear > 0) || !std::isfinite(znear)) return e;
    for (int a = 0; a < 3; ++a) {
        for (int i = 0; i < 3; ++i) e.axis[a][i] = view.m[i][a];
        e.axis[a][3] = view.m[3][a];
    }
    double eye[3];
    for (int i = 0; i < 3; ++i)
        eye[i] = -(view.m[3][0] * view.m[i][0] + view.m[3][1] * view.m[i][1] + view.m[3][2] * view.m[i][2]);
    e.eye = {static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2])};
    // A hundredth beyond the near plane: far enough that no rounding of a cut point puts
    // it in front of the near plane, near enough that nothing the frame draws lies between.
    e.cutDepth = znear * 1.01;
    const double sx = 1 / double(p[0][0]), sy = 1 / double(p[1][1]);
    e.reach = e.cutDepth * std::sqrt(1 + sx * sx + sy * sy) * 1.02 + 0.01;
    e.valid = true;
    return e;
}

bool FacesAwayFromLight(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& light) {
    const float u[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
    const float w[3] = {c.x - b.x, c.y - b.y, c.z - b.z};
    const float n[3] = {
        static_cast<float>(double(u[1]) * w[2] - double(u[2]) * w[1]),
        static_cast<float>(double(u[2]) * w[0] - double(u[0]) * w[2]),
        static_cast<float>(double(u[0]) * w[1] - double(u[1]) * w[0]),
    };
    return double(n[0]) * light.x + double(n[1]) * light.y + double(n[2]) * light.z >= 0.0;
}

VolumeAtEye StandAtEye(const EyeView& view, const VolumeSource& v) {
    VolumeAtEye r;
    if (!view.valid || v.faces <= 0) return r;
    const D3 eye = Of(view.eye), light = Of(v.light);
    // Every point of the volume is a point of the mesh moved by up to -light: if the eye,
    // moved towards the light, never comes near the mesh's box, it is clear.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int32_t i = 0; i < v.vertexCount; ++i) {
        const double p[3] = {v.vertices[i].x, v.vertices[i].y, v.vertices[i].z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    if (v.vertexCount <= 0 || !SweepNearBox(eye, light, lo, hi, view.reach)) return r;

    const double near2 = view.reach * view.reach;
    for (int32_t e = 0; e < v.edges; ++e) {
        const Vector3* q = v.volume + 6 * e;
        if (DistanceSquared(eye, Of(q[0]), Of(q[1]), Of(q[2])) < near2 ||
            DistanceSquared(eye, Of(q[3]), Of(q[4]), Of(q[5])) < near2) {
            r.stand = EyeStand::Reaching;
            return r;
        }
    }
    // The volume's ends: the selected triangles, and the same moved by -light (the eye
    // moved by +light against the triangle). A point lies in the volume once for every
    // selected triangle between it and the light, within the light vector's length.
    const D3 lifted = eye + light;
    int32_t count = 0;
    for (int32_t t = 0; t < v.faces; ++t) {
        const Vector3 a = At(v.vertices[v.index0[t]]), b = At(v.vertices[v.index1[t]]),
                      c = At(v.vertices[v.index2[t]]);
        if (!FacesAwayFromLight(a, b, c, v.light)) continue;
        const D3 pa = Of(a), pb = Of(b), pc = Of(c);
        if (DistanceSquared(eye, pa, pb, pc) < near2 || DistanceSquared(lifted, pa, pb, pc) < near2) {
            r.stand = EyeStand::Reaching;
            return r;
        }
        count += Crosses(eye, light, pa, pb, pc) ? 1 : 0;
    }
    if (count > 0) {
        r.stand = EyeStand::Holding;
        r.count = count;
    }
    return r;
}

int32_t CutAtEye(const EyeView& view, const VolumeSource& v, std::vector<Vector3>& out) {
    out.clear();
    int32_t triangles = 0;
    // The sides: each edge's quad A, B, B', A' (primes moved by -light) keeps the part
    // beyond the plane, in its own winding.
    for (int32_t e = 0; e < v.edges; ++e) {
        const Vector3* q = v.volume + 6 * e;
        const Vector3 quad[4] = {q[0], q[1], q[4], q[2]};
        Vector3 kept[8];
        int k = 0;
        for (int i = 0; i < 4; ++i) {
            const Vector3 &a = quad[i], &b = quad[(i + 1) % 4];
            const bool ain = Beyond(view, a), bin = Beyond(view, b);
            if (ain) kept[k++] = a;
            if (ain != bin) kept[k++] = Cut(view, a, b);
        }
        EmitFan(view, kept, k, false, out, triangles);
    }
    // The cap: where the plane runs through the volume, it runs through the prisms that
    // each selected triangle sweeps, one piece per triangle, facing the eye.
    const double lightDepth =
        v.light.x * view.axis[2][0] + v.light.y * view.axis[2][1] + v.light.z * view.axis[2][2];
    for (int32_t t = 0; t < v.faces; ++t) {
        const Vector3 p[3] = {At(v.vertices[v.index0[t]]), At(v.vertices[v.index1[t]]),
                              At(v.vertices[v.index2[t]])};
        if (!FacesAwayFromLight(p[0], p[1], p[2], v.light)) continue;
        const Vector3 moved[3] = {Away(p[0], v.light), Away(p[1], v.light), Away(p[2], v.light)};
        bool here[3], there[3];
        for (int i = 0; i < 3; ++i) {
            here[i] = Beyond(view, p[i]);
            there[i] = Beyond(view, moved[i]);
        }
        if (here[0] == here[1] && here[1] == here[2] && there[0] == there[1] && there[1] == there[2] &&
            here[0] == there[0])
            continue;   // the whole prism on one side of the plane
        Vector3 poly[9];
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            // A corner whose sweep crosses the plane: where it crosses.
            if (here[i] != there[i]) poly[n++] = Cut(view, p[i], moved[i]);
            const bool atTriangle = here[i] != here[j], atFarEnd = there[i] != there[j];
            if (atTriangle && atFarEnd) {
                // Across the whole sweep along this side: the end nearer along it first.
                // With the light's depth positive, corners short of the plane come first.
                const bool triangleFirst = lightDepth >= 0 ? !here[i] : here[i];
                if (triangleFirst) {
                    poly[n++] = Cut(view, p[i], p[j]);
                    poly[n++] = Cut(view, moved[i], moved[j]);
                } else {
                    poly[n++] = Cut(view, moved[i], moved[j]);
                    poly[n++] = Cut(view, p[i], p[j]);
                }
            } else if (atTriangle) {
                poly[n++] = Cut(view, p[i], p[j]);
            } else if (atFarEnd) {
                poly[n++] = Cut(view, moved[i], moved[j]);
            }
        }
        EmitFan(view, poly, n, true, out, triangles);
    }
    return triangles;
}
