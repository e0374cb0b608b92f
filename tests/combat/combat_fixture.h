// A box room with the player's body, the tracer and the weapons loaded from small
// models of the tests' own, for the weapon, bullet and effect tests.
#pragma once
#include "world/world_fixture.h"
#include "game/combat/combat.h"
#include "game/frame/bindings.h"

struct CombatTest : WorldTest {
    // The body: a triangle with a corner 10 ahead along +x, one along +z, one up.
    static Geometry Body() {
        Geometry b;
        b.Triangle({10, 0, 0}, {0, 0, 10}, {0, 50, 0});
        return b;
    }
    void LoadObjects() {
        t.folder.Write("Meshes/Obj/Me.x", Body().XText());
        Geometry bullet;
        bullet.Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        t.folder.Write("Meshes/Obj/Bullet.x", bullet.XText());
        CaricaOggetti(g);
    }
    // Weapon models: the rest pose a triangle 20 ahead of the eye (-z in model space),
    // the recoil pose the same triangle moved 4 back and 2 up.
    static Geometry WeaponPose(float back, float up) {
        Geometry w;
        w.Triangle({5, -5 + up, -20 + back}, {6, -5 + up, -20 + back}, {5, -4 + up, -20 + back});
        return w;
    }
    void LoadWeapons() {
        for (const char* name : {"ShotgunR", "ThompsonR"})
            t.folder.Write(std::string("Meshes/Armi/") + name + ".x", WeaponPose(0, 0).XText());
        for (const char* name : {"Shotgun2R", "Thompson2R"})
            t.folder.Write(std::string("Meshes/Armi/") + name + ".x", WeaponPose(4, 2).XText());
        CaricaArmi(g);
    }
    // The kernels and the blend library come from the build's program folder.
    void UseBuiltKernels() { g.kernels = std::make_shared<KernelLibraries>(DistFolder()); }
    // A 6000-square room with the body, the tracer, and with `armed` the weapons and
    // the built kernels that pose them.
    void RoomWithObjects(bool armed) {
        Geometry level;
        level.Room(-3000, 3000, -3000, 3000);
        Load(level);
        LoadObjects();
        if (!armed) return;
        LoadWeapons();
        UseBuiltKernels();
    }
    MeshVertex Vertex(const MeshRecord& r, size_t i) const { return r.mesh->vertices.at(i); }
};
