// How a shadow volume stands to the eye.
//
// The volumes are counted where they pass the depth test: front faces up, back faces
// down, so a pixel ends with the number of volumes its surface lies in minus the number
// its view ray starts in. The ray starts on the near plane, not at the eye. So the count
// is right as it is only for a volume that holds none of the view's part of the near
// plane; one that holds all of it (the eye stands in its shadow) offsets every pixel by
// one, which the darkening allows for; and one whose boundary passes through it (the eye
// on the edge of the shadow, or the figure right at the eye) would leave parts of the
// screen off by one. That last kind is cut at a plane just beyond the near plane and
// closed there with its cross-section, drawn as front faces: the cap counts the rays
// that start inside, and nothing of the volume is left for the near plane to cut.
#pragma once
#include <cstdint>
#include <vector>
#include "platform/gfx/types.h"

// What the frame's view tells about the eye.
struct EyeView {
    bool valid = false;   // a perspective view: otherwise every volume is taken as clear
    Vector3 eye;
    double axis[3][4] = {};   // view x, y and depth of a world point: dot with (x, y, z, 1)
    double cutDepth = 0;      // the plane reaching volumes are cut at, just beyond the near plane
    double reach = 0;         // a ball of this radius round the eye holds the view up to that plane
};

EyeView MakeEyeView(const Matrix& view, const Matrix& projection);

enum class EyeStand : uint8_t {
    Clear,      // the volume holds no part of the view's near plane
    Holding,    // it holds all of it, `count` times over
    Reaching,   // its boundary comes too near the eye to tell: cut it
};

struct VolumeAtEye {
    EyeStand stand = EyeStand::Clear;
    int32_t count = 0;
};

// One instance's volume as DrawShadows has it: the mesh copy, the triangles' corner
// indices, the light, and the kernel's volume (six vectors per silhouette edge).
struct VolumeSource {
    const MeshVertex* vertices;
    int32_t vertexCount;
    const int32_t *index0, *index1, *index2;
    int32_t faces;
    Vector3 light;
    const Vector3* volume;
    int32_t edges;
};

// The kernel's own facing test, to the bit: the triangles the volume was built from.
bool FacesAwayFromLight(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& light);

VolumeAtEye StandAtEye(const EyeView& view, const VolumeSource& v);

// The volume cut at the view's cut plane and capped there, as a triangle list whose
// front faces (clockwise on screen) are the volume's outside. Replaces `out`'s
// contents; returns the number of triangles.
int32_t CutAtEye(const EyeView& view, const VolumeSource& v, std::vector<Vector3>& out);
