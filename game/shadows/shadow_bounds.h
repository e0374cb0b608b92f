// Where on screen a shadow volume can change the stencil, so that its two draws and
// the darkening quad can be clipped to it without changing a single pixel.
//
// A volume fragment counts only where it passes the depth test, that is where it lies
// between the eye and what the frame drew at that pixel. Everything drawn with depth
// before the shadows (level, enemies, held weapon, fires) lies inside one box; with the
// eye inside it too, every such fragment lies inside the box, and only the part of each
// volume quad inside the box needs to be rasterised. The pixels where nothing was drawn
// keep the clear colour, black, which the darkening leaves black; so they may differ
// in their stencil count but never in colour. Frames that draw a colour over the clear
// before the shadows without writing depth (the muzzle overlay), or that move a drawn
// mesh after drawing it (the tracer), take the plain path.
#pragma once
#include <cstdint>
#include "platform/gfx/types.h"

struct Game;

struct SceneBox {
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool empty = true;
    void Add(double x, double y, double z);
    bool Contains(const Vector3& p) const;
};

// What the clipping needs to know for one frame.
struct ShadowClip {
    SceneBox box;   // grown by a margin beyond everything drawn
    Matrix viewProjection;
    int width = 0, height = 0;
};

// True when this frame's volumes may be clipped; fills `clip` then.
bool PrepareShadowClip(Game& g, ShadowClip& clip);

// The pixels the quad of one silhouette edge (its six volume vectors) can count in,
// with a margin; an empty rectangle (right <= left) when it can count in none.
Rect EdgeScreenRect(const ShadowClip& clip, const Vector3* quad);

bool IsEmpty(const Rect& r);
Rect Union(const Rect& a, const Rect& b);
