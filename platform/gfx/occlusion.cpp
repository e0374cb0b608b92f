#include "platform/gfx/occlusion.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The draw computes clip coordinates in single precision: each may be off by a few
// units in the last place of the largest term that went into it. This is several
// times that.
constexpr double kRelative = 1e-6;
// A depth written is rounded to 24 bits, and the divide by w rounds too.
constexpr double kDepthRounding = 1e-6;
// Corners known less well than this (close to the eye plane) make no occluder.
constexpr double kMaxSlack = 0.125;

double Area2(const OcclusionVertex& a, const OcclusionVertex& b, const OcclusionVertex& c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// How much twice a triangle's area may change when each corner moves by `slack` (the
// perimeter taken along x and y, which is no shorter).
double AreaDoubt(const OcclusionVertex& a, const OcclusionVertex& b, const OcclusionVertex& c, double slack) {
    const double perimeter = std::fabs(b.x - a.x) + std::fabs(b.y - a.y) + std::fabs(c.x - b.x) +
                             std::fabs(c.y - b.y) + std::fabs(a.x - c.x) + std::fabs(a.y - c.y);
    return 2 * slack * perimeter + 4 * slack * slack;
}

// What bounds the depth of a triangle's fragments: its plane, allowing for its
// corners moving by their slack, and in any case its farthest corner, since every
// fragment's depth is a blend of its corners'.
struct DepthBound {
    double pa = 0, pb = 0, pc = 0, slope = 0, farthest = 0, slack = 0;
};

DepthBound MakeDepthBound(const OcclusionVertex& v0, const OcclusionVertex& v1, const OcclusionVertex& v2,
                          double slack) {
    DepthBound d;
    const double area2 = Area2(v0, v1, v2);
    d.pa = ((v1.z - v0.z) * (v2.y - v0.y) - (v2.z - v0.z) * (v1.y - v0.y)) / area2;
    d.pb = ((v1.x - v0.x) * (v2.z - v0.z) - (v2.x - v0.x) * (v1.z - v0.z)) / area2;
    d.pc = v0.z - d.pa * v0.x - d.pb * v0.y;
    d.slope = 3 * (std::fabs(d.pa) + std::fabs(d.pb)) * slack;
    d.farthest = std::max({v0.z, v1.z, v2.z});
    d.slack = std::max({v0.depthSlack, v1.depthSlack, v2.depthSlack});
    return d;
}

// The first and last of n cells whose pixel centres reach lo or hi; none when the
// first is past the last.
int FirstCell(double lo, int n) {
    const double c = std::ceil((lo - 0.5 - (OcclusionBuffer::kCell - 1)) / OcclusionBuffer::kCell);
    return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(n)));
}
int LastCell(double hi, int n) {
    const double c = std::floor((hi - 0.5) / OcclusionBuffer::kCell);
    return static_cast<int>(std::clamp(c, -1.0, n - 1.0));
}

// A float no smaller than d: rounding to the nearest float loses far less than this adds.
float RoundUp(double d) { return static_cast<float>(d + std::fabs(d) * 1e-6 + 1e-12); }

}   // namespace

void OcclusionBuffer::Reset(int width, int height, const float m[4][4], double snap) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    columns_ = (width_ + kCell - 1) / kCell;
    rows_ = (height_ + kCell - 1) / kCell;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m_[r][c] = m[r][c];
    snap_ = snap;
    const size_t n = static_cast<size_t>(columns_) * rows_;
    bound_.assign(n, std::numeric_limits<float>::infinity());
    open_.assign(n, 0);
    allOpen_ = false;
    if (sheetStamp_.size() != n) {
        sheetStamp_.assign(n, 0);
        sheetDepth_.assign(n, 0);
        sheetState_.assign(n, 0);
        stamp_ = 0;
    }
}

OcclusionVertex OcclusionBuffer::Project(float x, float y, float z) const {
    const double p[4] = {x, y, z, 1};
    double c[4], e[4];
    for (int j = 0; j < 4; ++j) {
        double sum = 0, size = 0;
        for (int r = 0; r < 4; ++r) {
            sum += p[r] * m_[r][j];
            size += std::fabs(p[r] * m_[r][j]);
        }
        c[j] = sum;
        e[j] = kRelative * size;
    }
    OcclusionVertex v;
    const double w = c[3];
    v.inFront = w > e[3] && c[2] > e[2];
    if (!v.inFront) return v;
    v.inDepth = c[2] < w - e[2] - e[3];
    const double hx = width_ * 0.5, hy = height_ * 0.5, nx = c[0] / w, ny = c[1] / w;
    v.x = (nx + 1) * hx;
    v.y = (ny + 1) * hy;
    v.z = c[2] / w;
    const double ex = hx * (e[0] + std::fabs(nx) * e[3]) / w + kRelative * std::fabs(v.x);
    const double ey = hy * (e[1] + std::fabs(ny) * e[3]) / w + kRelative * std::fabs(v.y);
    v.slack = std::max(ex, ey) + snap_;
    v.depthSlack = (e[2] + std::fabs(v.z) * e[3]) / w + kDepthRounding;
    return v;
}

bool OcclusionBuffer::Drawable(const OcclusionVertex* const v[3], int keep) {
    for (int k = 0; k < 3; ++k)
        if (!v[k]->inDepth || !(v[k]->slack <= kMaxSlack)) return false;
    const double slack = std::max({v[0]->slack, v[1]->slack, v[2]->slack});
    const double area2 = Area2(*v[0], *v[1], *v[2]);
    if (!(std::fabs(area2) > AreaDoubt(*v[0], *v[1], *v[2], slack))) return false;
    return keep == 0 || (area2 > 0) == (keep > 0);
}

bool OcclusionBuffer::SideBySide(const OcclusionVertex* const v[3], int k, const OcclusionVertex& apex) {
    const OcclusionVertex &p = *v[k], &q = *v[(k + 1) % 3];
    if (!apex.inDepth || !(apex.slack <= kMaxSlack)) return false;
    const double slack = std::max({p.slack, q.slack, apex.slack});
    const double mine = Area2(*v[0], *v[1], *v[2]), theirs = Area2(q, p, apex);
    return (mine > 0) == (theirs > 0) && std::fabs(theirs) > AreaDoubt(q, p, apex, slack);
}

void OcclusionBuffer::CentreRect(int column, int row, double r[4]) const {
    r[0] = column * kCell + 0.5;
    r[1] = std::min(r[0] + kCell - 1, width_ - 0.5);
    r[2] = row * kCell + 0.5;
    r[3] = std::min(r[2] + kCell - 1, height_ - 0.5);
}

// Marks the cells whose pixel centres come within `margin` of the segment p-q.
void OcclusionBuffer::MarkRim(const OcclusionVertex& p, const OcclusionVertex& q, double margin) {
    const double ylo = std::min(p.y, q.y) - margin, yhi = std::max(p.y, q.y) + margin;
    const int r0 = FirstCell(ylo, rows_), r1 = LastCell(yhi, rows_);
    const double dy = q.y - p.y;
    for (int row = r0; row <= r1; ++row) {
        double r[4];
        CentreRect(0, row, r);
        // The part of the segment within the row's band of y, widened by the margin.
        double t0 = 0, t1 = 1;
        if (std::fabs(dy) > 1e-12) {
            const double ta = (r[2] - margin - p.y) / dy, tb = (r[3] + margin - p.y) / dy;
            t0 = std::max(0.0, std::min(ta, tb));
            t1 = std::min(1.0, std::max(ta, tb));
            if (t0 > t1) continue;
        } else if (p.y < r[2] - margin || p.y > r[3] + margin) {
            continue;
        }
        const double xa = p.x + (q.x - p.x) * t0, xb = p.x + (q.x - p.x) * t1;
        const double xlo = std::min(xa, xb) - margin, xhi = std::max(xa, xb) + margin;
        const int c0 = FirstCell(xlo, columns_), c1 = LastCell(xhi, columns_);
        for (int col = c0; col <= c1; ++col) {
            const size_t i = static_cast<size_t>(row) * columns_ + col;
            if (sheetStamp_[i] != stamp_) {
                sheetStamp_[i] = stamp_;
                sheetState_[i] = 0;
                sheetDepth_[i] = 0;
                sheetCells_.push_back(static_cast<uint32_t>(i));
            }
            sheetState_[i] |= 2;
        }
    }
}

void OcclusionBuffer::AddSheet(const OcclusionVertex* const* corners, const uint8_t* rims, size_t count) {
    if (allOpen_ || bound_.empty() || count == 0) return;
    double slack = 0, nearest = INFINITY, xlo = INFINITY, xhi = -INFINITY, ylo = INFINITY, yhi = -INFINITY;
    for (size_t i = 0; i < count * 3; ++i) {
        const OcclusionVertex& v = *corners[i];
        slack = std::max(slack, v.slack);
        nearest = std::min(nearest, v.z);
        xlo = std::min(xlo, v.x);
        xhi = std::max(xhi, v.x);
        ylo = std::min(ylo, v.y);
        yhi = std::max(yhi, v.y);
    }
    // A sheet no nearer than every cell's bound where it lies can lower none of them.
    const int sc0 = FirstCell(xlo - slack, columns_), sc1 = LastCell(xhi + slack, columns_);
    const int sr0 = FirstCell(ylo - slack, rows_), sr1 = LastCell(yhi + slack, rows_);
    bool useful = false;
    for (int row = sr0; row <= sr1 && !useful; ++row)
        for (int col = sc0; col <= sc1 && !useful; ++col)
            useful = nearest < bound_[static_cast<size_t>(row) * columns_ + col];
    if (!useful) return;
    if (++stamp_ == 0) {
        std::fill(sheetStamp_.begin(), sheetStamp_.end(), 0);
        stamp_ = 1;
    }
    sheetCells_.clear();
    const double right = width_ - 0.5, top = height_ - 0.5;
    for (size_t t = 0; t < count; ++t) {
        const OcclusionVertex* const* v = corners + t * 3;
        const double s = std::max({v[0]->slack, v[1]->slack, v[2]->slack});
        const DepthBound depth = MakeDepthBound(*v[0], *v[1], *v[2], s);
        // Each edge's y range and its x as y goes.
        double ey0[3], ey1[3], ex[3], dxdy[3];
        for (int k = 0; k < 3; ++k) {
            const OcclusionVertex &p = *v[k], &q = *v[(k + 1) % 3];
            ey0[k] = std::min(p.y, q.y);
            ey1[k] = std::max(p.y, q.y);
            dxdy[k] = q.y != p.y ? (q.x - p.x) / (q.y - p.y) : 0;
            ex[k] = p.x - p.y * dxdy[k];
        }
        const double ty0 = std::min({v[0]->y, v[1]->y, v[2]->y}), ty1 = std::max({v[0]->y, v[1]->y, v[2]->y});
        const int r0 = FirstCell(ty0 - s, rows_), r1 = LastCell(ty1 + s, rows_);
        for (int row = r0; row <= r1; ++row) {
            // The triangle's x within the row's band of pixel centres, widened by the
            // slack: every cell of the row it spans is reached. The extremes lie on
            // the parts of its edges within the band.
            const double yb = row * kCell + 0.5, yt = std::min(yb + kCell - 1, top);
            const double b0 = yb - s, b1 = yt + s;
            double xa = INFINITY, xb = -INFINITY;
            for (int k = 0; k < 3; ++k) {
                const double y0 = std::max(b0, ey0[k]), y1 = std::min(b1, ey1[k]);
                if (y0 > y1) continue;
                double x0, x1;
                if (ey0[k] == ey1[k]) {
                    x0 = v[k]->x;
                    x1 = v[(k + 1) % 3]->x;
                } else {
                    x0 = ex[k] + y0 * dxdy[k];
                    x1 = ex[k] + y1 * dxdy[k];
                }
                xa = std::min({xa, x0, x1});
                xb = std::max({xb, x0, x1});
            }
            if (!(xa <= xb)) continue;
            const int c0 = FirstCell(xa - s, columns_), c1 = LastCell(xb + s, columns_);
            const double rowPlane = depth.pc + depth.pb * (depth.pb > 0 ? yt : yb) + depth.slope;
            const double step = depth.pa > 0 ? kCell - 1 : 0;
            for (int col = c0; col <= c1; ++col) {
                const double x = std::min(col * kCell + 0.5 + step, right);
                const double d = std::min(rowPlane + depth.pa * x, depth.farthest) + depth.slack;
                const size_t i = static_cast<size_t>(row) * columns_ + col;
                if (sheetStamp_[i] != stamp_) {
                    sheetStamp_[i] = stamp_;
                    sheetState_[i] = 1;
                    sheetDepth_[i] = d;
                    sheetCells_.push_back(static_cast<uint32_t>(i));
                } else {
                    sheetState_[i] |= 1;
                    sheetDepth_[i] = std::max(sheetDepth_[i], d);
                }
            }
        }
    }
    // A triangle reaching a cell may, once snapped, stop up to a few slacks short of
    // it; a rim that far from the cell can then leave some of it bare.
    const double margin = 4 * slack;
    for (size_t t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k)
            if (rims[t] & (1u << k)) MarkRim(*corners[t * 3 + k], *corners[t * 3 + (k + 1) % 3], margin);
    for (uint32_t i : sheetCells_)
        if (sheetState_[i] == 1) bound_[i] = std::min(bound_[i], RoundUp(sheetDepth_[i]));
}

OcclusionBuffer::Span OcclusionBuffer::BoxSpan(const float lo[3], const float hi[3]) const {
    Span s;
    double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
    s.nearest = INFINITY;
    for (int corner = 0; corner < 8; ++corner) {
        const OcclusionVertex v =
            Project(corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]);
        if (!v.inFront) return s;
        xmin = std::min(xmin, v.x - v.slack);
        xmax = std::max(xmax, v.x + v.slack);
        ymin = std::min(ymin, v.y - v.slack);
        ymax = std::max(ymax, v.y + v.slack);
        s.nearest = std::min(s.nearest, v.z - v.depthSlack);
    }
    s.inFront = true;
    // The pixels whose centres the box's faces can reach.
    const double i0 = std::max(0.0, std::ceil(xmin - 0.5)), i1 = std::min(width_ - 1.0, std::floor(xmax - 0.5));
    const double j0 = std::max(0.0, std::ceil(ymin - 0.5)), j1 = std::min(height_ - 1.0, std::floor(ymax - 0.5));
    if (!(i0 <= i1) || !(j0 <= j1)) return s;
    s.x0 = static_cast<int>(i0) / kCell;
    s.x1 = static_cast<int>(i1) / kCell;
    s.y0 = static_cast<int>(j0) / kCell;
    s.y1 = static_cast<int>(j1) / kCell;
    return s;
}

void OcclusionBuffer::Open(const float lo[3], const float hi[3]) {
    if (allOpen_) return;
    const Span s = BoxSpan(lo, hi);
    if (!s.inFront) {
        allOpen_ = true;
        return;
    }
    for (int y = s.y0; y <= s.y1; ++y)
        for (int x = s.x0; x <= s.x1; ++x) open_[static_cast<size_t>(y) * columns_ + x] = 1;
}

bool OcclusionBuffer::Hides(const float lo[3], const float hi[3]) const {
    if (allOpen_) return false;
    const Span s = BoxSpan(lo, hi);
    if (!s.inFront) return false;
    for (int y = s.y0; y <= s.y1; ++y)
        for (int x = s.x0; x <= s.x1; ++x) {
            const size_t i = static_cast<size_t>(y) * columns_ + x;
            if (open_[i] || !(bound_[i] < s.nearest)) return false;
        }
    return true;
}
