// The player's body, the tracer and the two weapons in both poses.
//
// Weapons are modelled around the eye: origin at the eye, barrel along -z, held
// to the right (-x, since +x is the player's left when facing -z) and below.
// They are tiny (a few units long) so they never reach into a wall in front of
// the eye; the 80-degree lens makes them look full size.
#include <cmath>

#include "content.h"
#include "materials.h"
#include "pieces.h"
#include "shapes.h"
#include "xwriter.h"

namespace content {

namespace {

MaterialDef GunMetalMat() { return Mat("GunMetal", 0.55, 0.56, 0.6, "metal.tga", 0.03); }
MaterialDef StockMat() { return Mat("Stock", 0.85, 0.62, 0.42, "wood.tga", 0.03); }

void WriteBody(const std::string& dist) {
    MeshBuilder me;
    uint32_t m = me.Material(Mat("Body", 0.5, 0.45, 0.4, "cloth.tga"));
    // Legs and trunk, then the head; both closed. Rays at 120 and 200 meet them
    // from every side; the top stands above the eye at 200.
    Frustum(me, {0, 0, 0}, 0, 172, 24, 28, 12, m, m, 128);
    Frustum(me, {0, 0, -2}, 172, 218, 15, 13, 10, m, m, 128);
    WriteX(dist + "/Meshes/Obj/Me.x", me, "Me");
}

void WriteBullet(const std::string& dist) {
    MeshBuilder b;
    MaterialDef glow = Mat("Tracer", 1.0, 0.85, 0.4, "");
    glow.emissive = {1.0, 0.8, 0.35};
    uint32_t m = b.Material(glow);
    // A thin spindle; the game only moves it, so it keeps this orientation.
    const Vec3 tips[6] = {{0, 0, -2.5}, {0, 0, 2.5}, {0.35, 0, 0}, {-0.35, 0, 0}, {0, 0.35, 0}, {0, -0.35, 0}};
    for (const Vec3& p : tips) b.AddVertex(p, Normalize(p), 0.5, 0.5);
    const int ring[4] = {2, 4, 3, 5};
    for (int i = 0; i < 4; ++i) {
        uint32_t r0 = ring[i], r1 = ring[(i + 1) % 4];
        for (uint32_t tip : {0u, 1u}) {
            Vec3 c = (b.vertices[tip].p + b.vertices[r0].p + b.vertices[r1].p) * (1.0 / 3.0);
            b.AddTriangle(tip, r0, r1, m, c);
        }
    }
    WriteX(dist + "/Meshes/Obj/Bullet.x", b, "Bullet");
}

// Rotates the model about `pivot` so the muzzle (-z) rises by `degrees`, then moves it.
MeshBuilder Recoiled(const MeshBuilder& rest, Vec3 pivot, double degrees, Vec3 shift) {
    MeshBuilder r = rest;
    double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    for (Vertex& v : r.vertices) {
        Vec3 d = v.p - pivot;
        v.p = pivot + Vec3{d.x, d.y * c - d.z * s, d.y * s + d.z * c} + shift;
        v.n = Vec3{v.n.x, v.n.y * c - v.n.z * s, v.n.y * s + v.n.z * c};
    }
    return r;
}

MeshBuilder Shotgun() {
    MeshBuilder g;
    uint32_t metal = g.Material(GunMetalMat()), wood = g.Material(StockMat());
    const double x = -1.2, y = -1.2;
    Box(g, {x - 0.17, y - 0.26, -4.0}, {x + 0.17, y + 0.1, -2.5}, metal, 2);               // receiver
    Rod(g, {x, y + 0.02, -4.0}, {x, y + 0.02, -9.2}, 0.1, 10, metal, 2);                   // barrel
    Rod(g, {x, y - 0.17, -4.0}, {x, y - 0.17, -8.4}, 0.08, 8, metal, 2);                   // magazine tube
    Rod(g, {x, y - 0.17, -5.2}, {x, y - 0.17, -6.9}, 0.16, 10, wood, 2);                   // pump
    Box(g, {x - 0.03, y + 0.12, -9.1}, {x + 0.03, y + 0.18, -8.95}, metal, 2);             // bead sight
    Beam(g, {x, y - 0.12, -2.55}, {x - 0.04, y - 0.45, -1.9}, 0.15, {1, 0, 0}, wood, 2);   // stock
    Box(g, {x - 0.04, y - 0.45, -3.1}, {x + 0.04, y - 0.26, -2.7}, metal, 2);              // trigger guard
    return g;
}

MeshBuilder Thompson() {
    MeshBuilder g;
    uint32_t metal = g.Material(GunMetalMat()), wood = g.Material(StockMat());
    const double x = -1.25, y = -1.3;
    Box(g, {x - 0.15, y - 0.2, -4.6}, {x + 0.15, y + 0.12, -2.6}, metal, 2);   // receiver
    Rod(g, {x, y, -4.6}, {x, y, -7.0}, 0.13, 10, metal, 2);                    // finned barrel
    for (int i = 0; i < 5; ++i) {
        double z = -4.9 - 0.42 * i;
        Rod(g, {x, y, z}, {x, y, z - 0.14}, 0.18, 10, metal, 2);   // cooling fins
    }
    Rod(g, {x, y, -7.0}, {x, y, -8.0}, 0.08, 8, metal, 2);
    Box(g, {x - 0.12, y - 0.12, -8.4}, {x + 0.12, y + 0.12, -8.0}, metal, 2);             // compensator
    Rod(g, {x - 0.22, y - 0.62, -3.9}, {x + 0.22, y - 0.62, -3.9}, 0.45, 14, metal, 2);   // drum magazine
    Beam(g, {x, y - 0.2, -5.6}, {x, y - 0.75, -5.45}, 0.1, {1, 0, 0}, wood, 2);           // fore grip
    Beam(g, {x, y - 0.2, -3.0}, {x, y - 0.7, -2.75}, 0.1, {1, 0, 0}, wood, 2);            // pistol grip
    Beam(g, {x, y - 0.05, -2.65}, {x - 0.02, y - 0.3, -1.9}, 0.13, {1, 0, 0}, wood, 2);   // stock
    Box(g, {x - 0.03, y + 0.12, -4.4}, {x + 0.03, y + 0.22, -4.2}, metal, 2);             // rear sight
    return g;
}

}   // namespace

void WriteObjects(const std::string& dist) {
    WriteBody(dist);
    WriteBullet(dist);
    // The recoil pose must keep the rest pose's vertex count and order: the game
    // blends the two vertex by vertex.
    MeshBuilder shotgun = Shotgun();
    WriteX(dist + "/Meshes/Armi/ShotgunR.x", shotgun, "Shotgun");
    WriteX(dist + "/Meshes/Armi/Shotgun2R.x", Recoiled(shotgun, {-1.2, -1.5, -2.2}, 7, {0, 0.12, 0.55}),
           "Shotgun");
    MeshBuilder thompson = Thompson();
    WriteX(dist + "/Meshes/Armi/ThompsonR.x", thompson, "Thompson");
    WriteX(dist + "/Meshes/Armi/Thompson2R.x", Recoiled(thompson, {-1.25, -1.6, -2.4}, 3, {0, 0.06, 0.35}),
           "Thompson");
}

}   // namespace content
