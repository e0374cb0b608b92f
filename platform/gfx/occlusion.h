// What a draw's own opaque faces are sure to hide, worked out on the CPU so that the
// parts of a mesh the rasteriser would only overwrite are never sent to it.
//
// The target is cut into square cells of kCell pixels, each with a bound: a depth such that
// every pixel of the cell surely gets a fragment no farther than that. Opaque faces
// come in sheets, triangles joined along shared edges: the rasteriser gives every
// pixel centre on a shared edge to exactly one of its two triangles, so a cell that
// some triangle of a sheet reaches and that no edge of the sheet's rim comes near
// (allowing for where the rasteriser may snap and round a vertex) lies wholly inside
// the sheet: its bound is the farthest any of those triangles gets over the cell. A
// box whose nearest point lies beyond the bound of every cell it can reach is hidden.
//
// Leaving a hidden box's faces out keeps the picture to the byte when every fragment
// the draw makes at those pixels replaces colour and depth (no blending, depth tested
// with LESS or LEQUAL and written, no stencil, no alpha test): what a pixel ends with
// is then its nearest fragment's colour and depth, and that fragment is never one of
// those left out, since it lies no farther than the bound. The boxes of faces that do
// not replace what is under them open their cells, and nothing there is left out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A vertex on the target: pixels from the lower left (y up as in clip space), depth
// 0..1, and how far the rasteriser's own figures for it may be from these.
struct OcclusionVertex {
    double x = 0, y = 0, z = 0;
    double slack = 0, depthSlack = 0;
    bool inFront = false;   // in front of the near plane
    bool inDepth = false;   // strictly between the near and far planes: never clipped there
};

class OcclusionBuffer {
public:
    static constexpr int kCell = 16;

    // A fresh buffer for a target of width x height pixels, the draw's transform (row
    // vectors: clip = (x, y, z, 1) * m; clip depth 0..w) and the step, in pixels, to
    // which the rasteriser snaps a vertex.
    void Reset(int width, int height, const float m[4][4], double snap);
    OcclusionVertex Project(float x, float y, float z) const;

    // Whether the rasteriser surely draws the triangle whole: within the depth range,
    // its corners known to a fraction of a pixel, not too thin to be sure of its
    // winding, and facing the way `keep` asks: 0 either, +1 only counter-clockwise
    // ones (x right, y up), -1 only clockwise ones.
    static bool Drawable(const OcclusionVertex* const v[3], int keep);
    // Whether a drawable triangle and the one across its edge k (v[k] to v[k + 1]),
    // whose third corner is `apex`, lie side by side rather than folded over each other.
    static bool SideBySide(const OcclusionVertex* const v[3], int k, const OcclusionVertex& apex);

    // A sheet of drawable triangles of one draw whose fragments replace colour and
    // depth: triangle i has corners[3i..3i+2]; bit k of rims[i] is set when its edge k
    // is not shared, the same way round and side by side, with another triangle of the
    // sheet drawn by the same program (which computes the shared corners alike).
    void AddSheet(const OcclusionVertex* const* corners, const uint8_t* rims, size_t count);

    // The box (in the mesh's space) of faces that may not replace what is under them.
    void Open(const float lo[3], const float hi[3]);
    // Whether everything inside the box would be hidden.
    bool Hides(const float lo[3], const float hi[3]) const;

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    // A cell's bound: infinity until a sheet covers it wholly.
    float CellBound(int column, int row) const { return bound_[static_cast<size_t>(row) * columns_ + column]; }

private:
    struct Span {
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;   // cells reached, inclusive; empty when x1 < x0
        double nearest = 0;
        bool inFront = false;   // every corner in front of the near plane
    };
    Span BoxSpan(const float lo[3], const float hi[3]) const;
    // The pixel centres of a cell: x0..x1, y0..y1.
    void CentreRect(int column, int row, double r[4]) const;
    void MarkRim(const OcclusionVertex& p, const OcclusionVertex& q, double margin);

    int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
    double m_[4][4] = {};
    double snap_ = 1.0 / 16;
    std::vector<float> bound_;
    std::vector<uint8_t> open_;
    bool allOpen_ = false;
    // One sheet's cells: those its triangles reach (and how far they get) or its rim
    // comes near, told apart from earlier sheets' by the stamp.
    std::vector<uint32_t> sheetStamp_;
    std::vector<double> sheetDepth_;
    std::vector<uint8_t> sheetState_;   // 1 reached, 2 near the rim
    std::vector<uint32_t> sheetCells_;
    uint32_t stamp_ = 0;
};
