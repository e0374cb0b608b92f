// The materials models share, each naming its texture in Textures/Caverne.
#pragma once
#include "common.h"

namespace content {

inline MaterialDef Mat(const char* name, double r, double g, double b, const char* texture, double emissive = 0,
                       Vec3 tint = {1, 1, 1}) {
    MaterialDef m;
    m.name = name;
    m.r = r;
    m.g = g;
    m.b = b;
    m.a = 1;
    m.texture = texture;
    m.emissive = tint * emissive;
    return m;
}

// Unlit parts of the level would be black under the 0.1 ambient; a faint
// emission keeps their shapes readable in the fog.
inline MaterialDef RockMat() { return Mat("Rock", 0.95, 0.9, 0.85, "rock.tga", 0.05); }
inline MaterialDef CaveFloorMat() { return Mat("CaveFloor", 0.9, 0.85, 0.8, "cavefloor.tga", 0.05); }
inline MaterialDef FlagMat() { return Mat("Flagstone", 0.9, 0.9, 0.88, "flagstone.tga", 0.08); }
inline MaterialDef BrickMat() { return Mat("TempleBrick", 0.95, 0.88, 0.8, "brick.tga", 0.08); }
inline MaterialDef GalleryStoneMat() { return Mat("GalleryStone", 0.85, 0.82, 0.76, "flagstone.tga", 0.08); }
inline MaterialDef WoodMat() { return Mat("Wood", 0.9, 0.8, 0.7, "wood.tga", 0.06); }
inline MaterialDef MetalMat() { return Mat("Metal", 0.8, 0.8, 0.85, "metal.tga", 0.05); }
inline MaterialDef MarbleMat() { return Mat("Marble", 0.95, 0.95, 0.95, "marble.tga", 0.3, {1.0, 0.82, 0.66}); }
// Brick of the hall's pillars: no torch reaches them, their glow stands in.
inline MaterialDef HallBrickMat() {
    return Mat("HallBrick", 0.95, 0.88, 0.8, "brick.tga", 0.42, {1.0, 0.8, 0.62});
}
inline MaterialDef PassageBrickMat() {
    return Mat("PassageBrick", 0.95, 0.88, 0.8, "brick.tga", 0.22, {1.0, 0.8, 0.62});
}
inline MaterialDef EmberMat() { return Mat("Embers", 1.0, 0.6, 0.3, "embers.tga", 1.0, {1.0, 0.6, 0.3}); }

}   // namespace content
