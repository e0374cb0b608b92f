// The held weapon: loading, selection, posing, and the per-frame weapon routine.
#include <cmath>
#include <cstdio>
#include "game/audio/audio.h"
#include "game/combat/combat.h"
#include "game/frame/bindings.h"
#include "game/frame/errors.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/world/world.h"

namespace {

uint32_t VertexCount(const MeshRecord& r) { return r.mesh ? r.mesh->GetNumVertices() : 0; }

// Copies the first `count` vertices of the mesh into `out` from record 0 on; a mesh
// missing or smaller than asked leaves `out` as it was, the way the posing code
// shrugs off a failed buffer copy.
void ReadInto(const MeshRecord& r, std::vector<MeshVertex>& out, uint32_t count) {
    if (!r.mesh || count == 0 || out.size() < count) return;
    r.mesh->ReadVertices(out.data(), 0, count * sizeof(MeshVertex));
}

void WriteFrom(MeshRecord& r, const std::vector<MeshVertex>& in) {
    if (!r.mesh) return;
    uint32_t n = r.mesh->GetNumVertices();
    if (n == 0 || in.size() < n) return;
    r.mesh->WriteVertices(in.data(), 0, n * sizeof(MeshVertex));
}

// Records 0..N of a mesh of N vertices; record N is the scratch entry.
void SizeFor(std::vector<MeshVertex>& v, const MeshRecord& r) {
    size_t want = static_cast<size_t>(VertexCount(r)) + 1;
    if (v.size() != want) v.assign(want, MeshVertex{});
}

void DiffuseOverAmbient(MeshRecord& record) {
    for (int32_t i = 0; i < record.materialCount && i < static_cast<int32_t>(record.materials.size()); ++i)
        record.materials[i].ambient = record.materials[i].diffuse;
}

// The model-space body keeps every turn, so it always faces the way the view does;
// the placed copy is what the enemies' sight rays see.
void TurnAndPlaceBody(Game& g) {
    World& w = g.world;
    Weapons& wp = g.weapons;
    const PlayerState& p = g.player;
    const double theta = -(g.input.mouseState.x / 3.0) * kDegToRad;
    const double c = std::cos(theta), s = std::sin(theta);
    const uint32_t copyCount = VertexCount(w.meMeshCopy);
    if (copyCount && w.meVertices.size() > copyCount) {
        ReadInto(w.meMeshCopy, w.meVertices, copyCount);
        for (MeshVertex& v : w.meVertices) {
            const double x = v.x, z = v.z;
            v.x = static_cast<float>(c * x - s * z);
            v.z = static_cast<float>(c * z + s * x);
        }
        WriteFrom(w.meMeshCopy, w.meVertices);
    }
    SizeFor(wp.bodyScratch, w.meMesh);
    const uint32_t placed = VertexCount(w.meMesh);
    if (!placed || VertexCount(w.meMeshCopy) < placed) return;
    ReadInto(w.meMeshCopy, wp.bodyScratch, placed);
    for (MeshVertex& v : wp.bodyScratch) {
        v.x += p.playerX;
        v.y += p.playerY - 200.0f;
        v.z += p.playerZ;
    }
    WriteFrom(w.meMesh, wp.bodyScratch);
}

// The rest pose sways across the view: slowly while standing, faster while walking
// forward. The recoil pose stays still, so the recoil blend carries the sway away.
void SwayRestPose(Game& g, uint8_t k) {
    Weapons& w = g.weapons;
    const PlayerState& p = g.player;
    const bool walking = p.moveKey == MoveCode::Forward;
    const double sx = std::cos((p.yaw + 90.0) * kDegToRad), sz = std::sin((p.yaw + 90.0) * kDegToRad);
    if (walking) {
        w.swayTick += 3;
        w.idleSwayX = w.idleSwayZ = 0;
    } else {
        w.swayTick += 1;
        w.walkSwayX = w.walkSwayZ = 0;
    }
    float& ox = walking ? w.walkSwayX : w.idleSwayX;
    float& oz = walking ? w.walkSwayZ : w.idleSwayZ;
    const double step = walking ? 200.0 : 1000.0;
    if (w.swayTick >= 0 && w.swayTick < 100) {
        ox = static_cast<float>(ox - sx / step);
        oz = static_cast<float>(oz - sz / step);
    }
    if (w.swayTick >= 100) {
        ox = static_cast<float>(ox + sx / step);
        oz = static_cast<float>(oz + sz / step);
    }
    if (w.swayTick > 198) w.swayTick = 0;
    const uint32_t n = VertexCount(w.weaponRestMesh[k]);
    if (w.restVertices.size() < static_cast<size_t>(n) + 1) return;
    // Walking lowers the weapon by a third of the sideways swing, standing by all of it.
    const float drop = walking ? ox / 3.0f : ox;
    for (uint32_t i = 0; i <= n; ++i) {
        MeshVertex& v = w.restVertices[i];
        v.x += ox;
        v.y -= drop;
        v.z += oz;
    }
    WriteFrom(w.weaponRestMesh[k], w.restVertices);
}

void LoadWeaponModel(Game& g, MeshRecord& slot, const char* path) {
    MeshRecord fresh;
    LoadMeshRecord(g, fresh, g.DataPath(path), true, true);
    slot = std::move(fresh);
    slot.mesh = OptimizeMesh(g, slot.mesh);
    DiffuseOverAmbient(slot);
}

void FillFrom(std::vector<MeshVertex>& v, const MeshRecord& r) {
    SizeFor(v, r);
    ReadInto(r, v, VertexCount(r));
}

float SelectionPitch(const PlayerState& p) { return static_cast<float>(-(p.lookTargetY - p.playerY) * 50.0); }

}   // namespace

void CaricaArmi(Game& g) {
    Weapons& w = g.weapons;
    struct Kind {
        uint8_t k;
        const char* rest;
        const char* recoil;
    };
    static const Kind kinds[] = {{1, "\\Meshes\\Armi\\ShotgunR.x", "\\Meshes\\Armi\\Shotgun2R.x"},
                                 {2, "\\Meshes\\Armi\\ThompsonR.x", "\\Meshes\\Armi\\Thompson2R.x"}};
    for (const Kind& kind : kinds) {
        LoadWeaponModel(g, w.weaponRestMesh[kind.k], kind.rest);
        LoadWeaponModel(g, w.weaponRecoilMesh[kind.k], kind.recoil);
        LoadWeaponModel(g, w.weaponRestModel[kind.k], kind.rest);
        LoadWeaponModel(g, w.weaponRecoilModel[kind.k], kind.recoil);
    }
    FillFrom(w.recoilVertices, w.weaponRecoilMesh[1]);
    FillFrom(w.restVertices, w.weaponRestMesh[1]);
}

void SelectWeaponModels(Game& g) {
    Weapons& w = g.weapons;
    const uint8_t k = w.primaryWeapon;
    if (k >= w.weaponRestModel.size()) return;
    FillFrom(w.restVertices, w.weaponRestModel[k]);
    FillFrom(w.recoilVertices, w.weaponRecoilModel[k]);
    PoseHeldWeapon(g, SelectionPitch(g.player));
}

void PoseHeldWeapon(Game& g, float pitch) {
    TurnAndPlaceBody(g);
    Weapons& w = g.weapons;
    const PlayerState& p = g.player;
    const uint8_t k = w.primaryWeapon;
    if (k >= w.weaponRestMesh.size()) return;
    ReadInto(w.weaponRestModel[k], w.restVertices, VertexCount(w.weaponRestModel[k]));
    ReadInto(w.weaponRecoilModel[k], w.recoilVertices, VertexCount(w.weaponRecoilModel[k]));
    const uint32_t n = VertexCount(w.weaponRestMesh[k]);
    // Both poses are turned over the rest pose's count and its scratch record; a
    // recoil array shorter than that would be overrun, so the pose is skipped.
    if (n && w.restVertices.size() > n && w.recoilVertices.size() > n && g.kernels) {
        try {
            g.kernels->RotA(w.restVertices.data(), w.recoilVertices.data(), w.restVertices.data(),
                            w.recoilVertices.data(), w.weaponYaw, pitch, p.playerX, p.playerY, p.playerZ,
                            static_cast<int32_t>(n));
            WriteFrom(w.weaponRestMesh[k], w.restVertices);
            WriteFrom(w.weaponRecoilMesh[k], w.recoilVertices);
        } catch (const FatalError& e) {
            // A kernel that cannot be bound leaves the weapon as last posed, which is out
            // of sight: said once, so a broken install does not pass for a working one.
            if (!w.poseFailureReported)
                std::fprintf(stderr, "TarnixEngine: %s; the weapon in hand is not shown\n", e.what());
            w.poseFailureReported = true;
        }
    }
    SwayRestPose(g, k);
}

void SelectWeapon(Game& g, uint8_t kind) {
    struct Row {
        int16_t fireDelay;
        uint8_t damage30, damage15, damage0;
        const char* name;
    };
    static const Row rows[] = {{50, 51, 35, 25, "FUCILE"}, {0, 24, 18, 12, "THOMPSON"}};
    if (kind < 1 || kind > 2) return;
    const Row& r = rows[kind - 1];
    Weapons& w = g.weapons;
    w.primaryWeapon = kind;
    w.fireDelay = r.fireDelay;
    // Any other difficulty keeps the damage it had.
    if (w.difficulty == 30) w.bulletDamage = r.damage30;
    else if (w.difficulty == 15) w.bulletDamage = r.damage15;
    else if (w.difficulty == 0) w.bulletDamage = r.damage0;
    SelectWeaponModels(g);
    g.fireCycle.muzzleEffectActive = false;
    w.weaponName = r.name;
}

namespace {

const char* ShotSound(uint8_t k) {
    return k == 2 ? "\\Sounds\\Armi\\Thompson.wav" : "\\Sounds\\Armi\\Shotgun.wav";
}

// Counts the running cycle and blends the weapon towards its recoil pose.
void RunFireCycle(Game& g, uint8_t k) {
    FireCycle& c = g.fireCycle;
    Weapons& w = g.weapons;
    c.fireCycleFrame = static_cast<uint8_t>(c.fireCycleFrame + 1);
    const int16_t length = static_cast<int16_t>(g.bulletTime.bulletTimeSlowdown + 8 + w.fireDelay);
    if (static_cast<int16_t>(c.fireCycleFrame) > length) {
        c.fireCycleFrame = 0;
        c.fireCycleActive = false;
        c.recoilProgress = 0;
        c.recoilDone = false;
    }
    // The blend also runs in the frame the cycle ended, restarting from its first step.
    if (w.primaryAmmo[k] > 0 && c.recoilProgress < 100 && !c.recoilDone) {
        c.recoilProgress =
            static_cast<float>(c.recoilProgress + 15.0 / (g.bulletTime.bulletTimeSlowdown / 3.0 + 1.0));
        MeshRecord& drawn = w.weaponRestMesh[k];
        const uint32_t n = drawn.mesh ? drawn.mesh->GetNumVertices() : 0;
        if (n && w.restVertices.size() >= n && w.recoilVertices.size() >= n) {
            g.kernels->Lerping(w.restVertices.data(), w.recoilVertices.data(), w.restVertices.data(),
                               c.recoilProgress / 100.0f, static_cast<int32_t>(n));
            WriteFrom(drawn, w.restVertices);
        }
        if (c.recoilProgress > 100) {
            c.recoilProgress = 0;
            c.recoilDone = true;
        }
    }
}

void FireShot(Game& g, uint8_t k) {
    Weapons& w = g.weapons;
    if (w.primaryAmmo[k] == 0) {
        // The empty click: the muzzle light goes out and only a little noise is made.
        DisableLight(g, 7);
        g.enemies.noiseBonus = 10;
        return;
    }
    g.enemies.noiseBonus = 100;
    EnableLight(g, 7);
    SetDeviceLight(g, 7, g.engine.playerLight);
    g.fireCycle.muzzleEffectActive = true;
    if (!g.bulletTime.bulletTimeActive && !g.settings.audio3DDisabled)
        PlayWeaponSound(g, g.DataPath(ShotSound(k)), -10.0f);
    w.primaryAmmo[k] = static_cast<int16_t>(w.primaryAmmo[k] - 1);
    SpawnBullet(g);
    g.fireCycle.tracerActive = true;
    LaunchTracer(g);
    g.enemies.enemiesActive = true;
}

bool ButtonDown(const Game& g, uint8_t button) {
    return button < g.input.mouseState.buttons.size() && g.input.mouseState.buttons[button] != 0;
}

}   // namespace

void UpdateWeapon(Game& g) {
    PlayerState& p = g.player;
    MouseLookTurn(g);
    g.weapons.weaponYaw = static_cast<float>(g.weapons.weaponYaw - g.input.mouseState.x / 3.0);
    PoseHeldWeapon(g, static_cast<float>(-(p.lookTargetY - p.playerY) * 48.0));
    MouseLookBob(g);

    const uint8_t k = g.weapons.primaryWeapon;
    if (k >= g.weapons.primaryAmmo.size()) return;
    if (g.fireCycle.fireCycleActive) RunFireCycle(g, k);
    if (ButtonDown(g, g.keys.fireRightButton)) {
        g.fireCycle.fireCycleActive = true;
        if (g.fireCycle.fireCycleFrame == 0) FireShot(g, k);
    }
    const bool start = ButtonDown(g, g.keys.bulletTimeButton);
    if (start && !g.bulletTime.startButtonHeld) StartBulletTime(g);
    g.bulletTime.startButtonHeld = start;
}
