// The three enemy kinds: a winged figure (Uriel), a floating horned head (Head)
// and a skeleton (Bones), each a set of rigid parts hung on a small skeleton.
// Keyframes pose the skeleton; every keyframe is the whole vertex list of the
// mesh, in the mesh file's vertex order, followed by one zero record.
//
// Model space: feet on y = 0, facing +x, centred on the y axis. A positive turn
// about z swings a hanging limb forwards (+x).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content.h"
#include "materials.h"
#include "shapes.h"
#include "xwriter.h"

namespace content {

namespace {

// A 3 x 3 matrix stored by rows and applied to column vectors, so in a product A * B the turn B
// happens first.
struct Mat3 {
    double m[3][3];
    Vec3 operator*(Vec3 v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    Mat3 operator*(const Mat3& o) const {
        // Must start at zero, because the loop adds into it.
        Mat3 r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) r.m[i][j] += m[i][k] * o.m[k][j];
        return r;
    }
};

// A positive turn carries +y towards +z. For something standing up that is a tilt to the figure's
// left, while something hanging down swings to its right.
Mat3 RotX(double deg) {
    double a = deg * kPi / 180, c = std::cos(a), s = std::sin(a);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
// A positive turn carries +z towards +x, so the left side of the figure comes forward.
Mat3 RotY(double deg) {
    double a = deg * kPi / 180, c = std::cos(a), s = std::sin(a);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
// A positive turn carries +x towards +y. A hanging limb swings forwards, but an upright part such
// as a torso leans back: (0, 1, 0) goes to (-sin, cos, 0).
Mat3 RotZ(double deg) {
    double a = deg * kPi / 180, c = std::cos(a), s = std::sin(a);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// A turn followed by a move; the defaults make it the identity, as a turn by 0 degrees is the unit
// matrix.
struct Affine {
    Mat3 r = RotX(0);
    Vec3 t;
    Vec3 Apply(Vec3 p) const { return r * p + t; }
    // Expands r * (inner.r * p + inner.t) + t, so the inner translation has to be turned too.
    Affine Then(const Affine& inner) const { return {r * inner.r, r * inner.t + t}; }   // this after inner
};

// A joint turning about `pivot` (a rest-pose point), child of `parent` (-1: the root).
struct Bone {
    // Index into Figure::bones.
    int parent;
    Vec3 pivot;
};

// Joint angles of one keyframe: turns about z (swing), x (spread) and y (twist)
// per bone, and a root move applied to the whole figure.
struct Pose {
    // Indexed by bone number, so its size must match the figure's bone list; Rest() provides that.
    std::vector<Vec3> angles;   // (about x, about y, about z) in degrees
    Vec3 rootAngles;
    Vec3 rootPivot;
    Vec3 rootShift;
};

// A mesh in its rest pose plus the bones that move it. Each vertex follows exactly one bone, so
// parts stay rigid and overlap at the joints instead of bending. Builders fill the bones and
// attach the parts; after that Posed can be called for any number of poses, as it leaves the
// figure unchanged.
class Figure {
public:
    int AddBone(int parent, Vec3 pivot) {
        bones.push_back({parent, pivot});
        return static_cast<int>(bones.size() - 1);
    }
    void Attach(Range r, int bone) {
        // Vertices skipped between two calls fall to bone 0. The list has to reach the last vertex
        // of the mesh, because Posed looks up a bone for all of them.
        if (vertexBone.size() < r.end) vertexBone.resize(r.end, 0);
        for (uint32_t i = r.first; i < r.end; ++i) vertexBone[i] = bone;
    }
    // Takes its size from the bone list, so call it once the bones are in place.
    Pose Rest() const { return {std::vector<Vec3>(bones.size()), {}, {}, {}}; }

    std::vector<Vertex> Posed(const Pose& pose) const {
        std::vector<Affine> world(bones.size());
        Affine root;
        // Read from the right: the x turn comes first, then z, then y. The joints below use the
        // same order.
        Mat3 rr = RotY(pose.rootAngles.y) * RotZ(pose.rootAngles.z) * RotX(pose.rootAngles.x);
        root.r = rr;
        // Turning about a point is R * p + (pivot - R * pivot), which leaves the pivot where it
        // was. With pivot (0, 200, 0) and 90 degrees about z, R * pivot is (-200, 0, 0), the move
        // is (200, 200, 0) and the pivot lands on itself.
        root.t = pose.rootPivot - rr * pose.rootPivot + pose.rootShift;
        // Parents may be listed after their children: resolve in passes.
        std::vector<bool> done(bones.size(), false);
        // Ends when all bones are placed, so parent links must not form a loop. For Uriel the
        // first pass places just the pelvis, which is listed last, and the second pass all the
        // others.
        for (size_t resolved = 0; resolved < bones.size();) {
            for (size_t b = 0; b < bones.size(); ++b) {
                int parent = bones[b].parent;
                if (done[b] || (parent >= 0 && !done[parent])) continue;
                Vec3 a = pose.angles[b];
                Mat3 r = RotY(a.y) * RotZ(a.z) * RotX(a.x);
                Affine local{r, bones[b].pivot - r * bones[b].pivot};
                // Pivots are given in the rest pose of the whole figure, so the joint's own turn
                // is applied there first and the parent's motion carries the result along. No
                // offsets between parent and child are needed.
                world[b] = (parent < 0 ? root : world[parent]).Then(local);
                done[b] = true;
                ++resolved;
            }
        }
        // Starting from a copy keeps the vertex order and the texture coordinates.
        std::vector<Vertex> out = mesh.vertices;
        for (size_t i = 0; i < out.size(); ++i) {
            const Affine& w = world[vertexBone[i]];
            out[i].p = w.Apply(mesh.vertices[i].p);
            // Normals are directions: they take the turn but not the move.
            out[i].n = Normalize(w.r * mesh.vertices[i].n);
        }
        // This runs after the root move, so a vertical rootShift cancels out in a grounded figure
        // and its height follows from its shape alone. The mesh must have at least one vertex.
        if (grounded) {
            // Whatever the pose, the lowest point rests on the floor.
            double low = out[0].p.y;
            for (const Vertex& v : out) low = std::min(low, v.p.y);
            for (Vertex& v : out) v.p.y -= low;
        }
        return out;
    }

    MeshBuilder mesh;
    bool grounded = true;   // false for a figure that floats
    std::vector<Bone> bones;
    // One entry per mesh vertex, holding the index of its bone.
    std::vector<int> vertexBone;
};

// Eight lines per vertex, frames following one another without a header or a separator. A frame of
// N vertices thus takes 8 * (N + 1) lines, the zero record included, and a frame's place in the
// list is what identifies it.
std::string AvfText(const Figure& fig, const std::vector<Pose>& frames) {
    std::string out;
    auto line = [&out](double v) {
        out += Fixed6(v);
        out += "\r\n";
    };
    for (const Pose& pose : frames) {
        for (const Vertex& v : fig.Posed(pose)) {
            line(v.p.x);
            line(v.p.y);
            line(v.p.z);
            line(v.n.x);
            line(v.n.y);
            line(v.n.z);
            line(v.u);
            line(v.v);
        }
        for (int i = 0; i < 8; ++i) line(0);   // the frame's extra record
    }
    return out;
}

void WriteKind(const std::string& dist, const char* meshFile, const char* avfFile, const char* name, Figure& fig,
               const std::vector<Pose>& frames) {
    // The mesh file holds the first keyframe, so an instance that has not been
    // animated yet already stands as it will walk.
    MeshBuilder first = fig.mesh;
    // Needs at least one frame. The same call produces frame 0 of the animation text, so both
    // files agree on positions and vertex order.
    std::vector<Vertex> v0 = fig.Posed(frames[0]);
    first.vertices = v0;
    WriteX(dist + "/Meshes/Enemy/" + meshFile, first, name);
    WriteFile(dist + "/Meshes/Enemy/" + avfFile, AvfText(fig, frames));
}

// ---- Uriel -------------------------------------------------------------------

enum UrielBone {
    // The values index both Figure::bones and Pose::angles. The root, uPelvis, may come last
    // because Posed does not rely on the order.
    uTorso,
    uHead,
    uArmL,
    uForeL,
    uArmR,
    uForeR,
    uThighL,
    uShinL,
    uThighR,
    uShinR,
    uWingL,
    uWingR,
    uPelvis
};

Figure BuildUriel() {
    Figure f;
    MeshBuilder& mb = f.mesh;
    uint32_t skin = mb.Material(Mat("UrielSkin", 0.95, 0.9, 0.85, "uriel.tga", 0.1));
    uint32_t robe = mb.Material(Mat("UrielRobe", 0.85, 0.85, 0.9, "robe.tga", 0.08));
    uint32_t wing = mb.Material(Mat("UrielWing", 0.95, 0.95, 0.95, "feather.tga", 0.12));
    // One slot per UrielBone value, so that the bones can be set by name in any order. A new
    // enumerator needs a larger size here.
    f.bones.resize(13);
    f.bones[uPelvis] = {-1, {0, 110, 0}};
    f.bones[uTorso] = {uPelvis, {0, 118, 0}};
    f.bones[uHead] = {uTorso, {0, 200, 0}};
    for (int side = 0; side < 2; ++side) {
        // Multiplying z by s mirrors a part, so both sides share one set of numbers.
        double s = side ? -1 : 1;   // +z is the figure's left
        f.bones[side ? uArmR : uArmL] = {uTorso, {0, 188, 36 * s}};
        // The elbow (0, 142, 42 * s) is also the end point of the upper arm and the starting point
        // of the forearm below. A pivot stays fixed under its own turn, so the arm holds together;
        // move all three at once. Knees work the same way.
        f.bones[side ? uForeR : uForeL] = {side ? uArmR : uArmL, {0, 142, 42 * s}};
        f.bones[side ? uThighR : uThighL] = {uPelvis, {0, 112, 14 * s}};
        f.bones[side ? uShinR : uShinL] = {side ? uThighR : uThighL, {0, 62, 16 * s}};
        f.bones[side ? uWingR : uWingL] = {uTorso, {-20, 182, 10 * s}};
    }
    f.Attach(Blob(mb, {0, 158, 0}, {21, 44, 29}, 8, 6, robe, 96), uTorso);
    // Hangs from the pelvis, so the skirt of the robe stays put while the thighs swing.
    f.Attach(Limb(mb, {0, 122, 0}, {0, 58, 0}, 27, 36, 8, 3, robe, 96), uPelvis);
    f.Attach(Blob(mb, {2, 222, 0}, {15, 20, 14}, 8, 6, skin, 64), uHead);
    for (int side = 0; side < 2; ++side) {
        double s = side ? -1 : 1;
        f.Attach(Limb(mb, {0, 188, 36 * s}, {0, 142, 42 * s}, 8, 7, 6, 2, skin, 64), side ? uArmR : uArmL);
        f.Attach(Limb(mb, {0, 142, 42 * s}, {10, 100, 42 * s}, 7, 5, 6, 2, skin, 64), side ? uForeR : uForeL);
        f.Attach(Limb(mb, {0, 112, 14 * s}, {0, 62, 16 * s}, 11, 9, 6, 3, robe, 64), side ? uThighR : uThighL);
        f.Attach(Limb(mb, {0, 62, 16 * s}, {0, 12, 16 * s}, 9, 7, 6, 3, skin, 64), side ? uShinR : uShinL);
        // The foot belongs to the shin bone, as there is no ankle joint.
        f.Attach(Limb(mb, {0, 10, 16 * s}, {20, 4, 16 * s}, 7, 5, 6, 2, skin, 64), side ? uShinR : uShinL);
        // The wing: a feathered plate rising behind the shoulder and sweeping outwards.
        std::vector<std::pair<double, double>> outline = {{0, 0},    {25, 40},   {70, 85},  {125, 100}, {150, 70},
                                                          {135, 25}, {105, -35}, {70, -75}, {30, -55}};
        // Both wings use the same outline; just the shoulder point and the sideways direction
        // change sign with s.
        f.Attach(Slab(mb, {-20, 182, 10 * s}, Normalize(Vec3{-0.35, 0.1, s}), {0, 1, 0}, outline, 4, wing, 128),
                 side ? uWingR : uWingL);
    }
    return f;
}

// Nine frames, told apart by position: walking 0 to 2, the hit 3 and 4, death 5 to 8. Adding a
// frame to one group shifts the numbers of those after it.
std::vector<Pose> UrielFrames(const Figure& f) {
    auto walk = [&](double phase) {   // phase -1..1: left leg forward .. right leg forward
        Pose p = f.Rest();
        // At phase -1 the left thigh turns +24 degrees (forwards) and the right one -24.
        p.angles[uThighL].z = 24 * -phase;
        p.angles[uThighR].z = 24 * phase;
        // max() bends just the trailing leg: at phase 1 the left thigh is at -24 and its shin
        // folds a further 18 degrees back, while the right knee stays straight.
        p.angles[uShinL].z = -18 * std::max(0.0, phase);
        p.angles[uShinR].z = -18 * std::max(0.0, -phase);
        // Arms swing against the legs: the left arm is forward when the left leg is back.
        p.angles[uArmL].z = 18 * phase;
        p.angles[uArmR].z = 18 * -phase;
        p.angles[uForeL].z = p.angles[uForeR].z = 20;
        // fabs spreads the wings equally at both ends of the stride, 18 degrees against 8 in the
        // middle. The signs differ because outwards is +z on the left and -z on the right.
        p.angles[uWingL].x = 8 + 10 * std::fabs(phase);
        p.angles[uWingR].x = -(8 + 10 * std::fabs(phase));
        // Brings the left shoulder forward together with the left arm.
        p.angles[uTorso].y = 6 * phase;
        p.rootShift.y = -3 * std::fabs(phase);
        return p;
    };
    std::vector<Pose> frames = {walk(-1), walk(0), walk(1)};
    Pose hit0 = walk(0);
    // Positive, so the upright torso leans back.
    hit0.angles[uTorso].z = 8;
    hit0.angles[uHead].z = 10;
    frames.push_back(hit0);
    // Copied from the previous frame, so joints not set here keep their angles; the later frames
    // build up in the same way.
    Pose hit1 = hit0;   // flinch: thrown back, wings flared, arms up
    hit1.angles[uTorso].z = 24;
    hit1.angles[uHead].z = 20;
    // A hanging arm opens outwards with the opposite sign to a wing, which rises from its joint.
    hit1.angles[uArmL].x = -40;
    hit1.angles[uArmR].x = 40;
    hit1.angles[uForeL].z = hit1.angles[uForeR].z = 70;
    hit1.angles[uWingL].x = 35;
    hit1.angles[uWingR].x = -35;
    hit1.rootShift.x = -12;
    frames.push_back(hit1);
    Pose d0 = walk(0);   // death: doubles over, sinks to the knees, topples back, lies still
    d0.angles[uTorso].z = -25;
    d0.angles[uHead].z = -15;
    d0.angles[uThighL].z = d0.angles[uThighR].z = 20;
    d0.angles[uShinL].z = d0.angles[uShinR].z = -25;
    d0.rootShift.y = -12;
    frames.push_back(d0);
    Pose d1 = d0;
    d1.angles[uThighL].z = d1.angles[uThighR].z = 80;
    // Relative to the thigh: 80 - 160 leaves the shin 80 degrees behind the vertical, folded back
    // under a thigh that points forwards.
    d1.angles[uShinL].z = d1.angles[uShinR].z = -160;
    d1.angles[uTorso].z = -10;
    d1.angles[uWingL].x = 30;
    d1.angles[uWingR].x = -30;
    d1.rootShift.y = -50;
    frames.push_back(d1);
    Pose d2 = d1;
    // Tips the whole figure backwards about a point on the floor behind its centre.
    d2.rootAngles.z = 50;
    d2.rootPivot = {-20, 0, 0};
    d2.angles[uThighL].z = d2.angles[uThighR].z = 40;
    d2.angles[uShinL].z = d2.angles[uShinR].z = -80;
    d2.rootShift.y = -40;
    frames.push_back(d2);
    // Starts from the rest pose rather than d2, so the folded knees are gone and the legs lie
    // straight.
    Pose d3 = f.Rest();   // on its back, wings spread over the floor
    d3.rootAngles.z = 88;
    d3.rootPivot = {0, 0, 0};
    // After the 88 degree turn the body stretches along -x: a point 222 high in the rest pose ends
    // near x = -262 with this shift.
    d3.rootShift = {-40, 26, 0};
    d3.angles[uArmL].x = -50;
    d3.angles[uArmR].x = 50;
    d3.angles[uWingL].x = 55;
    d3.angles[uWingR].x = -55;
    d3.angles[uHead].x = 20;
    d3.angles[uThighL].x = -8;
    d3.angles[uThighR].x = 8;
    frames.push_back(d3);
    return frames;
}

// ---- Head --------------------------------------------------------------------

enum HeadBone { hSkull, hJaw };

Figure BuildHead() {
    Figure f;
    // Keeps Posed from pulling the head down to the floor, so its height and the vertical root
    // moves below show in the frames.
    f.grounded = false;
    MeshBuilder& mb = f.mesh;
    uint32_t flesh = mb.Material(Mat("HeadFlesh", 0.9, 0.75, 0.7, "flesh.tga", 0.08));
    uint32_t horn = mb.Material(Mat("HeadHorn", 0.85, 0.8, 0.7, "bone.tga", 0.05));
    MaterialDef eyeMat = Mat("HeadEyes", 1, 0.3, 0.1, "embers.tga", 1.0, {1.0, 0.25, 0.05});
    uint32_t eye = mb.Material(eyeMat);
    // The jaw is a child of the skull: it follows the skull's turns and adds its own.
    f.bones = {{-1, {0, 200, 0}}, {hSkull, {-8, 182, 0}}};
    f.Attach(Blob(mb, {0, 202, 0}, {38, 36, 32}, 10, 8, flesh, 96), hSkull);
    f.Attach(Blob(mb, {12, 170, 0}, {28, 12, 24}, 8, 4, flesh, 96), hJaw);
    for (int side = 0; side < 2; ++side) {
        double s = side ? -1 : 1;
        f.Attach(Limb(mb, {-2, 226, 22 * s}, {-30, 262, 44 * s}, 8, 2, 5, 3, horn, 64), hSkull);
        f.Attach(Blob(mb, {31, 210, 13 * s}, {6, 6, 6}, 6, 4, eye, 32), hSkull);
    }
    return f;
}

// Four frames: two for hovering, then the flinch, then the fallen head.
std::vector<Pose> HeadFrames(const Figure& f) {
    Pose up = f.Rest();
    up.rootShift.y = 8;
    up.angles[hSkull].z = 4;
    Pose down = f.Rest();
    down.rootShift.y = -8;
    // A negative turn opens the mouth. The jaw's centre lies 20 in front of its pivot and 12
    // below; after -16 degrees it is about 17 below.
    down.angles[hJaw].z = -16;
    down.angles[hSkull].z = -4;
    Pose flinch = f.Rest();   // thrown back, mouth open
    flinch.angles[hSkull].z = 22;
    flinch.angles[hJaw].z = -24;
    flinch.rootShift = {-14, 4, 0};
    Pose fallen = f.Rest();   // dropped to the floor, rolled on its side
    fallen.rootAngles = {70, 0, 15};
    // The same point as the skull's pivot, so the head rolls in place before it is moved.
    fallen.rootPivot = {0, 200, 0};
    // This figure is not grounded, so the fall has to be spelled out: the pivot drops from 200 to
    // 38.
    fallen.rootShift = {0, -162, 0};
    fallen.angles[hJaw].z = -20;
    return {up, down, flinch, fallen};
}

// ---- Bones -------------------------------------------------------------------

enum BonesBone { bPelvis, bSpine, bSkull, bJaw, bArmL, bForeL, bArmR, bForeR, bThighL, bShinL, bThighR, bShinR };

Figure BuildBones() {
    Figure f;
    MeshBuilder& mb = f.mesh;
    uint32_t bone = mb.Material(Mat("Bone", 0.92, 0.88, 0.78, "bone.tga", 0.08));
    uint32_t ribs = mb.Material(Mat("Ribs", 0.9, 0.85, 0.75, "ribs.tga", 0.08));
    // One slot per BonesBone value. Here parents come before their children, so Posed places them
    // all in one pass.
    f.bones.resize(12);
    f.bones[bPelvis] = {-1, {0, 108, 0}};
    f.bones[bSpine] = {bPelvis, {0, 112, 0}};
    f.bones[bSkull] = {bSpine, {0, 196, 0}};
    f.bones[bJaw] = {bSkull, {2, 200, 0}};
    for (int side = 0; side < 2; ++side) {
        double s = side ? -1 : 1;
        f.bones[side ? bArmR : bArmL] = {bSpine, {0, 182, 28 * s}};
        f.bones[side ? bForeR : bForeL] = {side ? bArmR : bArmL, {0, 138, 32 * s}};
        f.bones[side ? bThighR : bThighL] = {bPelvis, {0, 106, 13 * s}};
        f.bones[side ? bShinR : bShinL] = {side ? bThighR : bThighL, {0, 58, 14 * s}};
    }
    f.Attach(Blob(mb, {0, 106, 0}, {13, 10, 20}, 8, 4, bone, 64), bPelvis);
    f.Attach(Limb(mb, {0, 112, 0}, {0, 192, 0}, 5, 4, 5, 4, bone, 64), bSpine);
    f.Attach(Blob(mb, {3, 160, 0}, {18, 28, 24}, 8, 6, ribs, 64), bSpine);
    // Ends at z = -28 and 28, height 182, which are the pivots of the two arms.
    f.Attach(Limb(mb, {0, 182, -28}, {0, 182, 28}, 4, 4, 5, 2, bone, 64), bSpine);   // collar bones
    f.Attach(Blob(mb, {4, 214, 0}, {16, 18, 14}, 8, 6, bone, 64), bSkull);
    f.Attach(Blob(mb, {12, 198, 0}, {9, 5, 10}, 6, 3, bone, 64), bJaw);
    for (int side = 0; side < 2; ++side) {
        double s = side ? -1 : 1;
        f.Attach(Limb(mb, {0, 182, 28 * s}, {0, 138, 32 * s}, 4, 3.5, 5, 2, bone, 64), side ? bArmR : bArmL);
        f.Attach(Limb(mb, {0, 138, 32 * s}, {8, 98, 32 * s}, 3.5, 3, 5, 2, bone, 64), side ? bForeR : bForeL);
        // The hand turns with the forearm, and the foot below with the shin; neither has a joint
        // of its own.
        f.Attach(Blob(mb, {10, 92, 32 * s}, {6, 8, 4}, 6, 3, bone, 64), side ? bForeR : bForeL);
        f.Attach(Limb(mb, {0, 106, 13 * s}, {0, 58, 14 * s}, 5, 4, 5, 2, bone, 64), side ? bThighR : bThighL);
        f.Attach(Limb(mb, {0, 58, 14 * s}, {0, 8, 14 * s}, 4, 3.5, 5, 2, bone, 64), side ? bShinR : bShinL);
        f.Attach(Limb(mb, {-2, 5, 14 * s}, {20, 3, 14 * s}, 5, 4, 5, 2, bone, 64), side ? bShinR : bShinL);
    }
    return f;
}

// Eleven frames by position: walking 0 to 3, the hit 4 to 6, death 7 to 9 and the spare copy 10.
std::vector<Pose> BonesFrames(const Figure& f) {
    auto walk = [&](double phase) {
        Pose p = f.Rest();
        p.angles[bThighL].z = 26 * -phase;
        p.angles[bThighR].z = 26 * phase;
        p.angles[bShinL].z = -22 * std::max(0.0, phase);
        p.angles[bShinR].z = -22 * std::max(0.0, -phase);
        // The added 10 shifts the swing forwards: each arm moves between -20 and 40 degrees.
        p.angles[bArmL].z = 30 * phase + 10;   // arms reach forward, swinging
        p.angles[bArmR].z = -30 * phase + 10;
        p.angles[bForeL].z = p.angles[bForeR].z = 35;
        // Negative, so the skeleton walks leaning forwards.
        p.angles[bSpine].z = -8;
        p.angles[bSkull].y = 10 * phase;
        p.angles[bJaw].z = 6 + 6 * phase;
        p.rootShift.y = -3 * std::fabs(phase);
        return p;
    };
    // Evenly spaced phases, 2/3 apart. The upright walk(0) is not among them and serves as the
    // base for the hit and the death.
    std::vector<Pose> frames = {walk(-1), walk(-1.0 / 3), walk(1.0 / 3), walk(1)};
    Pose h0 = walk(0);
    h0.angles[bSpine].z = 6;
    frames.push_back(h0);
    Pose h1 = h0;
    h1.angles[bSpine].z = 22;
    h1.angles[bSkull].z = 18;
    h1.angles[bJaw].z = 30;
    h1.angles[bArmL].x = -35;
    h1.angles[bArmR].x = 35;
    h1.rootShift.x = -10;
    frames.push_back(h1);
    // On the way back from the blow: spine, skull and shift ease off, while the arms and jaw stay
    // as in h1.
    Pose h2 = h1;
    h2.angles[bSpine].z = 14;
    h2.angles[bSkull].z = 8;
    h2.rootShift.x = -6;
    frames.push_back(h2);
    Pose d0 = walk(0);   // the bones give way: knees buckle, then the heap settles
    // Thigh at 45 and shin at 45 - 90 = -45 push the knees forwards and keep the feet roughly
    // below the hips.
    d0.angles[bThighL].z = d0.angles[bThighR].z = 45;
    d0.angles[bShinL].z = d0.angles[bShinR].z = -90;
    d0.angles[bSpine].z = -30;
    d0.angles[bSkull].z = -20;
    d0.rootShift.y = -25;
    frames.push_back(d0);
    Pose d1 = d0;
    d1.angles[bThighL].z = d1.angles[bThighR].z = 85;
    // 85 - 165 leaves the shins 80 degrees behind the vertical, so the legs are folded almost
    // flat.
    d1.angles[bShinL].z = d1.angles[bShinR].z = -165;
    d1.angles[bSpine].z = -55;
    d1.angles[bArmL].z = d1.angles[bArmR].z = 60;
    d1.rootShift.y = -70;
    frames.push_back(d1);
    Pose d2 = f.Rest();
    // Negative, so the body tips forwards and stretches along +x, opposite to Uriel's fall.
    d2.rootAngles.z = -86;   // face down on the floor
    d2.rootPivot = {0, 0, 0};
    d2.rootShift = {30, 18, 0};
    d2.angles[bSkull].x = 25;
    d2.angles[bJaw].z = 25;
    // Unequal angles left and right, here and for the thighs, keep the heap from looking
    // symmetrical.
    d2.angles[bArmL].x = -60;
    d2.angles[bArmR].x = 55;
    d2.angles[bThighL].x = -12;
    d2.angles[bThighR].x = 10;
    frames.push_back(d2);
    // One more copy of the last frame: a clip change keeps the old offset, so a
    // skeleton killed mid-walk may fetch one frame past the death clip's end.
    frames.push_back(d2);
    return frames;
}

}   // namespace

// Each figure is built before its frames, because the poses are sized from its bone list. The two
// file names of a kind belong together: the animation lists the vertices of that very mesh.
void WriteEnemies(const std::string& dist) {
    Figure uriel = BuildUriel();
    WriteKind(dist, "Uriel1.x", "Uriel.avf", "Uriel", uriel, UrielFrames(uriel));
    Figure head = BuildHead();
    WriteKind(dist, "Head2.x", "Head.avf", "Head", head, HeadFrames(head));
    Figure bones = BuildBones();
    WriteKind(dist, "Bones1.x", "Bones.avf", "Bones", bones, BonesFrames(bones));
}

}   // namespace content
