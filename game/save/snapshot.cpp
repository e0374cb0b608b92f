/*
 * Moves the state of a running game into a Snapshot, through an archive and back. Capture copies
 * the state out, TransferBody passes the snapshot through an Archive section by section, CheckFits
 * compares a decoded snapshot with the meshes, sounds and tables of the running game, and Apply
 * puts it in place. The transfer functions serve both directions: the same lines write or read
 * depending on how the archive was made, so the two orders cannot drift apart. Apply relies on
 * CheckFits having returned an empty string for the same game and snapshot.
 */
#include "game/save/snapshot.h"
#include "game/audio/audio.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"

// A field added to one of the game's state structs may be something later frames depend
// on: give it a line in its Transfer below (and in Capture and Apply where the struct is
// not copied whole), or say here why a save needs none; then update its shape here. The
// shape is the size and the number of fields (an array counted by its elements), so a
// flag that fits into padding still shows.
namespace {
// Converts to whatever type a field has, so FieldCount can try an initialiser without knowing the
// struct's fields.
struct AnyField {
    template <class T>
    operator T() const;   // only ever named in unevaluated checks
};
// Counts by trial: one more AnyField is added to the braces as long as T still accepts the list,
// and the last accepted length is the answer. For FireCycle six are accepted and seven are not,
// giving 6. This suits aggregates only, since with a constructor the braces would count its
// parameters instead of the fields.
template <class T, class... Fields>
constexpr size_t FieldCount() {
    if constexpr (requires { T{Fields{}..., AnyField{}}; }) return FieldCount<T, Fields..., AnyField>();
    else return sizeof...(Fields);
}
}   // namespace
#define TARNIX_SAVED_SHAPE(type, bytes, fields)                              \
    static_assert(sizeof(type) == (bytes) && FieldCount<type>() == (fields), \
                  #type " changed: save its new field in game/save/snapshot.cpp")
// Both numbers are needed: a new flag in FireCycle could land in padding and leave its size at 12,
// but the count would go from 6 to 7. Sizes of structs with strings, vectors or pointers depend on
// the platform and its standard library, so a port may need other numbers without a field having
// changed.
TARNIX_SAVED_SHAPE(FrameState, 72, 10);
TARNIX_SAVED_SHAPE(PlayerState, 76, 26);
TARNIX_SAVED_SHAPE(InputState, 328, 8);
TARNIX_SAVED_SHAPE(Engine, 2048, 29);
TARNIX_SAVED_SHAPE(World, 768, 31);
TARNIX_SAVED_SHAPE(Weapons, 3064, 23);
TARNIX_SAVED_SHAPE(FireCycle, 12, 6);
TARNIX_SAVED_SHAPE(Bullets, 316, 14);
TARNIX_SAVED_SHAPE(Fires, 8384, 15);
TARNIX_SAVED_SHAPE(BulletTime, 48, 11);
TARNIX_SAVED_SHAPE(EnemyInstance, 44, 12);
TARNIX_SAVED_SHAPE(EnemyTables, 4856, 12);
TARNIX_SAVED_SHAPE(MusicState, 24, 4);
TARNIX_SAVED_SHAPE(SoundState, 160, 9);
#undef TARNIX_SAVED_SHAPE

namespace {

// A content file's name inside the content folder, as the manifest names it.
std::string ContentName(const Game& g, const std::string& path) {
    const std::string& folder = g.platform.paths.contentFolder;
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/')
        return path.substr(folder.size() + 1);
    return path;
}

std::vector<MeshVertex> VerticesOf(const MeshPtr& mesh) {
    if (!mesh) return {};
    return mesh->vertices;
}

// ---- the sections, one per subsystem -------------------------------------------

void TransferContent(Archive& ar, ContentManifest& c) {
    uint32_t n = static_cast<uint32_t>(c.files.size());
    ar.U32(n);
    if (ar.reading()) {
        // Each file takes at least its size, hash and name's length.
        if (n > ar.remaining() / 20)
            throw SaveFormatError("the content list claims " + std::to_string(n) +
                                  " files, more than the section holds");
        // Sized only after the check above: 8 bytes of size, 8 of hash and 4 of name length make
        // 20, so 100 bytes left allow at most 5 files, and a wild count never becomes a huge
        // allocation.
        c.files.assign(n, ContentFile{});
    }
    for (ContentFile& f : c.files) {
        ar.Str(f.path);
        ar.U64(f.size);
        ar.U64(f.hash);
    }
}

// A clock value would mean nothing in another run, so the start of the second is kept as its
// distance behind the last frame.
void TransferFrame(Archive& ar, Snapshot::Frame& f) {
    ar.I32(f.framesThisSecond);
    ar.I32(f.secondStartBehind);
    ar.I16(f.deathFrames);
}

// The calls pass only the values, so a field's place in the section is given by the order of these
// lines. Moving, adding or removing one changes the layout, and in an existing save what follows
// would be read from the wrong bytes. The same holds for the other transfer functions.
void TransferPlayer(Archive& ar, PlayerState& p) {
    ar.F32(p.playerX);
    ar.F32(p.playerY);
    ar.F32(p.playerZ);
    ar.F32(p.lookDeltaX);
    ar.F32(p.lookTargetY);
    ar.F32(p.lookDeltaZ);
    ar.F32(p.yaw);
    ar.F32(p.lookHeightOffset);
    ar.I16(p.playerHealth);
    ar.Bool(p.onGround);
    ar.Bool(p.falling);
    ar.Bool(p.jumping);
    ar.I16(p.fatalFallHeight);
    ar.F32(p.moveSpeed);
    ar.F32(p.coastSpeed);
    ar.U8(p.coastFrames);
    ar.U8(p.moveKey);
    ar.U8(p.lastMoveKey);
    ar.Bool(p.movedThisFrame);
    ar.Bool(p.walkMode);
    ar.F32(p.bobPhase);
    ar.F32(p.swayPhase);
    ar.U8(p.jumpFrames);
    ar.Bool(p.jumpDescending);
    ar.U8(p.useKeyCooldown);
    ar.Bools(p.torchOut);
}

// The last reading stands in for the keyboard in the first frames of a fire cycle, and
// the mouse's turns the player's body. The pad's look leaves part of a count for the
// next frame, and a held weapon switch stands for the key it chose when pressed; the
// pad's own last reading is read again before any use.
void TransferInput(Archive& ar, InputState& in) {
    ar.U8s(in.keyState);
    ar.I32(in.mouseState.x);
    ar.I32(in.mouseState.y);
    ar.I32(in.mouseState.z);
    ar.U8s(in.mouseState.buttons);
    ar.F64(in.padLookCarryX);
    ar.F64(in.padLookCarryY);
    ar.U8(in.padWeaponKey);
}

void TransferEngine(Archive& ar, Snapshot::EngineFields& e) {
    ar.Mat(e.viewMatrix);
    for (Light& l : e.lights) ar.LightRecord(l);
    ar.LightRecord(e.playerLight);
    for (Light& l : e.deviceLights) ar.LightRecord(l);
    ar.U8(e.deviceLightsSet);
    ar.U8(e.deviceLightsOn);
    ar.U32(e.deviceAmbient);
    ar.Vec2(e.spriteScale);
    ar.Vec2(e.spriteCentre);
    ar.Vec2(e.spritePos);
    ar.Vec2(e.damageFlashScale);
    ar.Vec2(e.damageFlashCentre);
    ar.Vec2(e.damageFlashPos);
    ar.Bool(e.damageFlashPending);
}

void TransferWorld(Archive& ar, Snapshot::WorldFields& w) {
    ar.Bool(w.collisionEnabled);
    ar.Vec3(w.rayOrigin);
    ar.Vec3(w.rayDirection);
    ar.I32(w.hitFaceIndex);
    ar.F32s(w.rayDistance);
    ar.F32s(w.hitTriangle);
    ar.Bool(w.blocked);
    ar.F32(w.strafeDirX);
    ar.F32(w.strafeDirZ);
    ar.F32(w.floorY);
    ar.I16(w.fallHeight);
    ar.Bool(w.lookingAtTorch);
    ar.U8(w.aimedTorch);
    ar.Bools(w.triggerPassed);
    ar.Bools(w.triggerPending);
    ar.F32(w.triggerDistance);
    ar.I32(w.triggerFaceIndex);
    // The first three are the vertices inside the world's mesh objects, the next two are arrays
    // the world holds itself. Apply writes into the former and replaces the latter.
    ar.Vertices(w.meMesh);
    ar.Vertices(w.meMeshCopy);
    ar.Vertices(w.bulletMesh);
    ar.Vertices(w.meVertices);
    ar.Vertices(w.bulletVertices);
}

void TransferWeapons(Archive& ar, Snapshot::WeaponFields& w) {
    ar.U8(w.primaryWeapon);
    ar.U8(w.secondaryWeapon);
    ar.I16s(w.primaryAmmo);
    ar.I16s(w.secondaryAmmo);
    ar.I16(w.fireDelay);
    ar.U8(w.bulletDamage);
    ar.U8(w.secondaryBulletDamage);
    ar.Str(w.weaponName);
    ar.I16(w.difficulty);
    ar.F32(w.weaponYaw);
    ar.I32(w.swayTick);
    ar.F32(w.idleSwayX);
    ar.F32(w.idleSwayZ);
    ar.F32(w.walkSwayX);
    ar.F32(w.walkSwayZ);
    for (auto& v : w.restMesh) ar.Vertices(v);
    for (auto& v : w.recoilMesh) ar.Vertices(v);
    ar.Vertices(w.restVertices);
    ar.Vertices(w.recoilVertices);
    ar.Vertices(w.bodyScratch);
}

void TransferFireCycle(Archive& ar, FireCycle& c) {
    ar.Bool(c.fireCycleActive);
    ar.U8(c.fireCycleFrame);
    ar.F32(c.recoilProgress);
    ar.Bool(c.recoilDone);
    ar.Bool(c.muzzleEffectActive);
    ar.Bool(c.tracerActive);
}

void TransferBullets(Archive& ar, Bullets& b) {
    for (Vector3& p : b.bulletPos) ar.Vec3(p);
    ar.F32s(b.bulletDirX);
    ar.F32s(b.bulletLookY);
    ar.F32s(b.bulletDirZ);
    ar.F32s(b.bulletEyeY);
    ar.U8(b.bulletRingIndex);
    ar.F32(b.bulletLevelDistance);
    ar.F32(b.bulletEnemyDistance);
    for (float& x : b.tracerOrigin) ar.F32(x);
    for (float& x : b.tracerDir) ar.F32(x);
}

void TransferFires(Archive& ar, Fires& f) {
    for (MeshVertex& v : f.fireSprites) ar.Vertex(v);
    ar.U8(f.fireCount);
    ar.I16s(f.fireHidden);
    ar.U8(f.fireFrame);
    ar.U8(f.fireTick);
    ar.U8(f.smokeFrame);
    ar.U8(f.flashFrame);
    ar.I16(f.lightFlickerSign);
    ar.I16(f.lightFlickerToggle);
}

void TransferBulletTime(Archive& ar, BulletTime& b) {
    ar.Bool(b.bulletTimeActive);
    ar.U8(b.bulletTimeSlowdown);
    ar.U8(b.diveFrame);
    ar.I16(b.diveFallFrame);
    ar.F32(b.diveGroundDistance);
    ar.F32(b.diveYaw);
    ar.F32(b.lastMoveDir[0]);
    ar.F32(b.lastMoveDir[1]);
    ar.Bool(b.startButtonHeld);
    ar.Bool(b.standingUp);
}

void TransferInstance(Archive& ar, EnemyInstance& e) {
    ar.Vec3(e.position);
    ar.F32(e.heading);
    ar.I32(e.animStart);
    ar.I32(e.animEnd);
    ar.I32(e.animOffset);
    ar.F32(e.animBlend);
    ar.Bool(e.animReverse);
    ar.I16(e.health);
    ar.Bool(e.removed);
    ar.Bool(e.dying);
    ar.I16(e.stateTimer);
    ar.F32(e.sightDistance);
}

void TransferEnemies(Archive& ar, Snapshot::EnemyFields& s) {
    for (Snapshot::EnemyKindFields& k : s.kinds) {
        ar.U8(k.enemyCount);
        ar.Bool(k.kindVisible);
        // Each slot is stored, whether below enemyCount or not. hasMesh is kept apart from the
        // vertices because an empty list alone could not tell a missing mesh from one without
        // vertices. Of the keyframes only their presence goes in; Apply takes the table from the
        // kind.
        for (int i = 0; i < kMaxInstances; ++i) {
            TransferInstance(ar, k.instances[i]);
            ar.Bool(k.hasMesh[i]);
            ar.Bool(k.hasKeyframes[i]);
            ar.Vertices(k.meshVertices[i]);
        }
    }
    for (auto& row : s.hitFlag) ar.Bools(row);
    ar.Bool(s.enemiesActive);
    ar.U8(s.alertLevel);
    ar.U8(s.noiseBonus);
    ar.U8(s.wanderTimer);
    ar.F32(s.avoidDistance);
    ar.I16(s.enemyRangeLimit);
    ar.F32(s.floorProbeDistance);
}

// The shot sound is stored by its name inside the content folder, so the name stays right when
// that folder lies elsewhere.
void TransferSound(Archive& ar, Snapshot::SoundFields& s) {
    ar.Bools(s.crackling);
    for (int64_t& at : s.crackleOffset) ar.I64(at);
    ar.Str(s.weaponSound);
    ar.F32(s.weaponSoundOffsetX);
    ar.Bool(s.weaponPlaying);
    ar.I64(s.weaponOffset);
}

void TransferMusic(Archive& ar, Snapshot::MusicFields& m) {
    ar.F64(m.musicPosition);
    ar.F64(m.streamPosition);
    ar.Bool(m.hasStream);
}

}   // namespace

// The order of the sections is part of the format. If one throws while reading, the sections
// before it are already in `s`, so the caller has to drop that snapshot, as LoadGameFrom does.
void TransferBody(Archive& ar, Snapshot& s) {
    ar.Section("CONT", [&] { TransferContent(ar, s.content); });
    ar.Section("FRAM", [&] { TransferFrame(ar, s.frame); });
    ar.Section("PLAY", [&] { TransferPlayer(ar, s.player); });
    ar.Section("INPT", [&] { TransferInput(ar, s.input); });
    ar.Section("ENGN", [&] { TransferEngine(ar, s.engine); });
    ar.Section("WRLD", [&] { TransferWorld(ar, s.world); });
    ar.Section("WEAP", [&] { TransferWeapons(ar, s.weapons); });
    ar.Section("FCYC", [&] { TransferFireCycle(ar, s.fireCycle); });
    ar.Section("BULL", [&] { TransferBullets(ar, s.bullets); });
    ar.Section("FIRE", [&] { TransferFires(ar, s.fires); });
    ar.Section("BTIM", [&] { TransferBulletTime(ar, s.bulletTime); });
    ar.Section("ENEM", [&] { TransferEnemies(ar, s.enemies); });
    ar.Section("SOUN", [&] { TransferSound(ar, s.sound); });
    ar.Section("MUSI", [&] { TransferMusic(ar, s.music); });
    ar.Section("RAND", [&] { ar.U64(s.randomState); });
}

// Copies the state without changing the game's own fields. Some structs are copied whole; Engine,
// World, Weapons and the enemy tables are taken field by field, so a field added to one of those
// is left out until it gets a line here. The content list is not filled: EncodeSave does that for
// a save, the file for a load.
Snapshot Capture(const Game& g) {
    Snapshot s;
    s.frame.framesThisSecond = g.frame.framesThisSecond;
    // A last frame at 5000 ms in a second begun at 4400 gives 600. Subtracting as unsigned keeps
    // the distance right when the 32-bit time has wrapped between the two.
    s.frame.secondStartBehind =
        static_cast<int32_t>(uint32_t(g.frame.lastFrameTime) - uint32_t(g.frame.secondStartTime));
    s.frame.deathFrames = g.frame.deathFrames;
    s.player = g.player;
    s.input = g.input;

    const Engine& e = g.engine;
    s.engine.viewMatrix = e.viewMatrix;
    s.engine.lights = e.lights;
    s.engine.playerLight = e.playerLight;
    s.engine.deviceLights = e.deviceLights;
    s.engine.deviceLightsSet = e.deviceLightsSet;
    s.engine.deviceLightsOn = e.deviceLightsOn;
    s.engine.deviceAmbient = e.deviceAmbient;
    s.engine.spriteScale = e.spriteScale;
    s.engine.spriteCentre = e.spriteCentre;
    s.engine.spritePos = e.spritePos;
    s.engine.damageFlashScale = e.damageFlashScale;
    s.engine.damageFlashCentre = e.damageFlashCentre;
    s.engine.damageFlashPos = e.damageFlashPos;
    s.engine.damageFlashPending = e.damageFlashPending;

    const World& w = g.world;
    Snapshot::WorldFields& sw = s.world;
    sw.collisionEnabled = w.collisionEnabled;
    sw.rayOrigin = w.rayOrigin;
    sw.rayDirection = w.rayDirection;
    sw.hitFaceIndex = w.hitFaceIndex;
    sw.rayDistance = w.rayDistance;
    sw.hitTriangle = w.hitTriangle;
    sw.blocked = w.blocked;
    sw.strafeDirX = w.strafeDirX;
    sw.strafeDirZ = w.strafeDirZ;
    sw.floorY = w.floorY;
    sw.fallHeight = w.fallHeight;
    sw.lookingAtTorch = w.lookingAtTorch;
    sw.aimedTorch = w.aimedTorch;
    sw.triggerPassed = w.triggerPassed;
    sw.triggerPending = w.triggerPending;
    sw.triggerDistance = w.triggerDistance;
    sw.triggerFaceIndex = w.triggerFaceIndex;
    sw.meMesh = VerticesOf(w.meMesh.mesh);
    sw.meMeshCopy = VerticesOf(w.meMeshCopy.mesh);
    sw.bulletMesh = VerticesOf(w.bulletMesh.mesh);
    sw.meVertices = w.meVertices;
    sw.bulletVertices = w.bulletVertices;

    const Weapons& wp = g.weapons;
    Snapshot::WeaponFields& sp = s.weapons;
    sp.primaryWeapon = wp.primaryWeapon;
    sp.secondaryWeapon = wp.secondaryWeapon;
    sp.primaryAmmo = wp.primaryAmmo;
    sp.secondaryAmmo = wp.secondaryAmmo;
    sp.fireDelay = wp.fireDelay;
    sp.bulletDamage = wp.bulletDamage;
    sp.secondaryBulletDamage = wp.secondaryBulletDamage;
    sp.weaponName = wp.weaponName;
    sp.difficulty = wp.difficulty;
    sp.weaponYaw = wp.weaponYaw;
    sp.swayTick = wp.swayTick;
    sp.idleSwayX = wp.idleSwayX;
    sp.idleSwayZ = wp.idleSwayZ;
    sp.walkSwayX = wp.walkSwayX;
    sp.walkSwayZ = wp.walkSwayZ;
    for (size_t k = 0; k < wp.weaponRestMesh.size(); ++k) {
        sp.restMesh[k] = VerticesOf(wp.weaponRestMesh[k].mesh);
        sp.recoilMesh[k] = VerticesOf(wp.weaponRecoilMesh[k].mesh);
    }
    sp.restVertices = wp.restVertices;
    sp.recoilVertices = wp.recoilVertices;
    sp.bodyScratch = wp.bodyScratch;

    s.fireCycle = g.fireCycle;
    s.bullets = g.bullets;
    s.fires = g.fires;
    s.bulletTime = g.bulletTime;

    const EnemyTables& en = g.enemies;
    for (int kind = 0; kind < kEnemyKinds; ++kind) {
        const EnemyTable& t = en.kinds[kind];
        Snapshot::EnemyKindFields& k = s.enemies.kinds[kind];
        k.enemyCount = t.enemyCount;
        k.kindVisible = t.kindVisible;
        k.instances = t.instances;
        for (int i = 0; i < kMaxInstances; ++i) {
            k.hasMesh[i] = t.instanceMesh[i].mesh != nullptr;
            k.hasKeyframes[i] = !t.instanceKeyframes[i].empty();
            k.meshVertices[i] = VerticesOf(t.instanceMesh[i].mesh);
        }
    }
    s.enemies.hitFlag = en.hitFlag;
    s.enemies.enemiesActive = en.enemiesActive;
    s.enemies.alertLevel = en.alertLevel;
    s.enemies.noiseBonus = en.noiseBonus;
    s.enemies.wanderTimer = en.wanderTimer;
    s.enemies.avoidDistance = en.avoidDistance;
    s.enemies.enemyRangeLimit = en.enemyRangeLimit;
    s.enemies.floorProbeDistance = en.floorProbeDistance;

    const SoundState& snd = g.sound;
    // A channel without a buffer keeps the snapshot's initial values. The offset is noted for a
    // silent buffer too, because ApplySounds sets it in either case.
    for (size_t c = 0; c < snd.soundBuffers.size(); ++c)
        if (SoundBuffer* b = snd.soundBuffers[c].get()) {
            s.sound.crackling[c] = b->IsPlaying();
            s.sound.crackleOffset[c] = b->PlayOffset();
        }
    if (SoundBuffer* b = snd.weaponSoundBuffer.get(); b && b->IsPlaying()) {
        s.sound.weaponPlaying = true;
        s.sound.weaponOffset = b->PlayOffset();
    }
    // Noted even when the shot is silent: ApplySounds then puts both values back without playing
    // it.
    s.sound.weaponSound = ContentName(g, snd.weaponSoundPath);
    s.sound.weaponSoundOffsetX = snd.weaponSoundOffsetX;

    s.music.musicPosition = g.music.musicPosition;
    s.music.hasStream = g.music.stream != nullptr;
    s.music.streamPosition = g.music.stream ? g.music.stream->CurrentPosition() : 0.0;

    s.randomState = g.random.State();
    return s;
}

namespace {

// A mesh buffer of the save must fit the mesh it goes into, vertex for vertex.
std::string CheckMesh(const char* what, const MeshPtr& mesh, const std::vector<MeshVertex>& saved) {
    const size_t here = mesh ? mesh->vertices.size() : 0;
    if (saved.size() == here) return "";
    return std::string(what) + " has " + std::to_string(saved.size()) + " vertices in the save and " +
           std::to_string(here) + " in this game";
}

// What an instance is made from here: the kind's mesh, or for slot 0 before any
// spawn the mesh the preload made.
const MeshRecord& InstanceSource(const EnemyTable& t) { return t.baseMesh; }

}   // namespace

// Returns the first misfit found, or an empty string when there is none. The checks cover things
// Apply takes for granted, such as equal vertex counts and a base mesh to clone for each saved
// instance.
std::string CheckFits(const Game& g, const Snapshot& s) {
    std::string why;
    auto check = [&](const std::string& problem) {
        if (why.empty()) why = problem;
    };
    check(CheckMesh("the player's body", g.world.meMesh.mesh, s.world.meMesh));
    check(CheckMesh("the player's body copy", g.world.meMeshCopy.mesh, s.world.meMeshCopy));
    check(CheckMesh("the tracer", g.world.bulletMesh.mesh, s.world.bulletMesh));
    for (size_t k = 0; k < g.weapons.weaponRestMesh.size(); ++k) {
        const std::string name = "weapon " + std::to_string(k);
        check(CheckMesh((name + "'s rest pose").c_str(), g.weapons.weaponRestMesh[k].mesh, s.weapons.restMesh[k]));
        check(CheckMesh((name + "'s recoil pose").c_str(), g.weapons.weaponRecoilMesh[k].mesh,
                        s.weapons.recoilMesh[k]));
    }
    for (int kind = 0; kind < kEnemyKinds; ++kind) {
        const EnemyTable& t = g.enemies.kinds[kind];
        const Snapshot::EnemyKindFields& k = s.enemies.kinds[kind];
        if (k.enemyCount > kMaxInstances)
            check(std::string(EnemyKindName(uint8_t(kind))) + " has " + std::to_string(k.enemyCount) +
                  " instances in the save, more than the " + std::to_string(kMaxInstances) + " a table holds");
        for (int i = 0; i < kMaxInstances; ++i) {
            const std::string name = std::string(EnemyKindName(uint8_t(kind))) + " " + std::to_string(i);
            if (!k.hasMesh[i]) {
                // Apply drops the mesh of such a slot, so vertices here would have nowhere to go
                // and mean that the save contradicts itself.
                if (!k.meshVertices[i].empty()) check(name + " has vertices in the save but no mesh");
                continue;
            }
            // Apply dereferences the kind's base mesh for each slot with hasMesh; this check is
            // what guarantees that it exists.
            if (!InstanceSource(t).mesh) {
                check(name + " has a mesh in the save, and this game has no " + EnemyKindName(uint8_t(kind)) +
                      " model");
                continue;
            }
            // Compared with the kind's base mesh rather than the instance in play, because Apply
            // writes the vertices into a clone of the base. The slot may well be empty in the
            // running game.
            check(CheckMesh(name.c_str(), InstanceSource(t).mesh, k.meshVertices[i]));
        }
    }
    // Only a sound the game has loaded may be played again, so a save cannot name a file
    // outside the content.
    if (!s.sound.weaponSound.empty() && !g.content.Find(s.sound.weaponSound))
        check("the shot sound " + s.sound.weaponSound + " is not one of this game's sounds");
    if (s.weapons.primaryWeapon >= g.weapons.weaponRestMesh.size())
        check("the weapon in hand is " + std::to_string(s.weapons.primaryWeapon) + ", not one the game has");
    return why;
}

namespace {

// Overwrites the mesh from its first vertex on, with the length given in bytes. Sizes are not
// compared here; CheckFits has to have done so. With a missing mesh or an empty list nothing is
// written.
void WriteMesh(const MeshPtr& mesh, const std::vector<MeshVertex>& v) {
    if (!mesh || v.empty()) return;
    mesh->WriteVertices(v.data(), 0, v.size() * sizeof(MeshVertex));
}

void ApplyDevice(Game& g, const Snapshot::EngineFields& e) {
    Device& d = g.device();
    d.SetTransform(TransformType::View, e.viewMatrix);
    // Each light is one bit: deviceLightsSet 0x05 with deviceLightsOn 0x01 hands over the records
    // of lights 0 and 2, turns light 0 on and 1 to 7 off. A light is set before it is enabled, and
    // the others are disabled explicitly because the running game may have them lit.
    for (uint8_t i = 0; i < 8; ++i) {
        if (e.deviceLightsSet & (1u << i)) SetDeviceLight(g, i, e.deviceLights[i]);
        if (e.deviceLightsOn & (1u << i)) EnableLight(g, i);
        else DisableLight(g, i);
    }
    SetAmbientColour(g, e.deviceAmbient);
}

void ApplySounds(Game& g, const Snapshot::SoundFields& s) {
    SoundState& snd = g.sound;
    for (size_t c = 0; c < snd.soundBuffers.size(); ++c)
        if (SoundBuffer* b = snd.soundBuffers[c].get()) {
            // The offset is set before Play so that the crackle goes on from where it was saved.
            b->SetPlayOffset(s.crackleOffset[c]);
            if (s.crackling[c]) b->Play(true);
            else b->Stop();
        }
    if (s.weaponPlaying && !s.weaponSound.empty()) {
        // The call is given no starting offset, so that is set afterwards, on the buffer found
        // once it returns; there may be none.
        PlayWeaponSound(g, g.DataPath("\\" + s.weaponSound), s.weaponSoundOffsetX);
        if (snd.weaponSoundBuffer) snd.weaponSoundBuffer->SetPlayOffset(s.weaponOffset);
    } else {
        // A shot that was silent in the save must not go on sounding from the running game. Its
        // path and X offset are still restored, the path being rebuilt from the content name.
        if (snd.weaponSoundBuffer) snd.weaponSoundBuffer->Stop();
        snd.weaponSoundPath = s.weaponSound.empty() ? "" : g.DataPath("\\" + s.weaponSound);
        snd.weaponSoundOffsetX = s.weaponSoundOffsetX;
    }
}

}   // namespace

// Overwrites the running game with no way back, so call it only once CheckFits has returned an
// empty string. Plain state is assigned; meshes, device, sounds and the music stream are changed
// through their own calls.
void Apply(Game& g, const Snapshot& s) {
    // The clock is not turned back: the second's count is set so that the next frame,
    // which begins 20 ms after the last one or at once if that is past (a load before
    // the first frame), finds it as the saved frame's successor did.
    g.frame.framesThisSecond = s.frame.framesThisSecond;
    const uint32_t now = static_cast<uint32_t>(g.platform.clock->NowMs());
    const uint32_t paced = static_cast<uint32_t>(g.frame.lastFrameTime) + 20u;
    // With the last frame at 10000, now 10005 and a saved distance of 600, `paced` is 10020 and
    // still ahead, so the second starts at 9400, 620 ms before the next frame, as it was 20 ms
    // after the saved one. With now at 50000 the start becomes 49380, again 620 before. Reading
    // the unsigned difference as signed keeps the comparison right when the 32-bit clock wraps.
    const uint32_t next = static_cast<int32_t>(now - paced) > 0 ? now : paced;
    g.frame.secondStartTime = static_cast<int32_t>(next - 20u - static_cast<uint32_t>(s.frame.secondStartBehind));
    g.frame.deathFrames = s.frame.deathFrames;

    g.player = s.player;
    g.input = s.input;

    Engine& e = g.engine;
    e.viewMatrix = s.engine.viewMatrix;
    e.lights = s.engine.lights;
    e.playerLight = s.engine.playerLight;
    // Cleared so that the SetDeviceLight calls in ApplyDevice start with no light marked as set.
    e.deviceLightsSet = 0;
    ApplyDevice(g, s.engine);
    // Assigned after ApplyDevice, so the record is the save's whatever those calls did to it,
    // including slots whose set bit is clear, which are not handed to SetDeviceLight.
    // deviceLightsOn and deviceAmbient get no assignment here; they go only through ApplyDevice's
    // calls.
    e.deviceLights = s.engine.deviceLights;
    e.deviceLightsSet = s.engine.deviceLightsSet;
    e.spriteScale = s.engine.spriteScale;
    e.spriteCentre = s.engine.spriteCentre;
    e.spritePos = s.engine.spritePos;
    e.damageFlashScale = s.engine.damageFlashScale;
    e.damageFlashCentre = s.engine.damageFlashCentre;
    e.damageFlashPos = s.engine.damageFlashPos;
    e.damageFlashPending = s.engine.damageFlashPending;

    World& w = g.world;
    const Snapshot::WorldFields& sw = s.world;
    w.collisionEnabled = sw.collisionEnabled;
    w.rayOrigin = sw.rayOrigin;
    w.rayDirection = sw.rayDirection;
    w.hitFaceIndex = sw.hitFaceIndex;
    w.rayDistance = sw.rayDistance;
    w.hitTriangle = sw.hitTriangle;
    w.blocked = sw.blocked;
    w.strafeDirX = sw.strafeDirX;
    w.strafeDirZ = sw.strafeDirZ;
    w.floorY = sw.floorY;
    w.fallHeight = sw.fallHeight;
    w.lookingAtTorch = sw.lookingAtTorch;
    w.aimedTorch = sw.aimedTorch;
    w.triggerPassed = sw.triggerPassed;
    w.triggerPending = sw.triggerPending;
    w.triggerDistance = sw.triggerDistance;
    w.triggerFaceIndex = sw.triggerFaceIndex;
    // The vertices are written into the meshes the game already has, so anything else that points
    // to them sees the loaded shape.
    WriteMesh(w.meMesh.mesh, sw.meMesh);
    WriteMesh(w.meMeshCopy.mesh, sw.meMeshCopy);
    WriteMesh(w.bulletMesh.mesh, sw.bulletMesh);
    w.meVertices = sw.meVertices;
    w.bulletVertices = sw.bulletVertices;

    Weapons& wp = g.weapons;
    const Snapshot::WeaponFields& sp = s.weapons;
    wp.primaryWeapon = sp.primaryWeapon;
    wp.secondaryWeapon = sp.secondaryWeapon;
    wp.primaryAmmo = sp.primaryAmmo;
    wp.secondaryAmmo = sp.secondaryAmmo;
    wp.fireDelay = sp.fireDelay;
    wp.bulletDamage = sp.bulletDamage;
    wp.secondaryBulletDamage = sp.secondaryBulletDamage;
    wp.weaponName = sp.weaponName;
    wp.difficulty = sp.difficulty;
    wp.weaponYaw = sp.weaponYaw;
    wp.swayTick = sp.swayTick;
    wp.idleSwayX = sp.idleSwayX;
    wp.idleSwayZ = sp.idleSwayZ;
    wp.walkSwayX = sp.walkSwayX;
    wp.walkSwayZ = sp.walkSwayZ;
    for (size_t k = 0; k < wp.weaponRestMesh.size(); ++k) {
        WriteMesh(wp.weaponRestMesh[k].mesh, sp.restMesh[k]);
        WriteMesh(wp.weaponRecoilMesh[k].mesh, sp.recoilMesh[k]);
    }
    wp.restVertices = sp.restVertices;
    wp.recoilVertices = sp.recoilVertices;
    wp.bodyScratch = sp.bodyScratch;

    g.fireCycle = s.fireCycle;
    g.bullets = s.bullets;
    g.fires = s.fires;
    g.bulletTime = s.bulletTime;

    EnemyTables& en = g.enemies;
    for (int kind = 0; kind < kEnemyKinds; ++kind) {
        EnemyTable& t = en.kinds[kind];
        const Snapshot::EnemyKindFields& k = s.enemies.kinds[kind];
        t.enemyCount = k.enemyCount;
        t.kindVisible = k.kindVisible;
        t.instances = k.instances;
        for (int i = 0; i < kMaxInstances; ++i) {
            MeshRecord& r = t.instanceMesh[i];
            if (!k.hasMesh[i]) {
                r.mesh.reset();   // as a removal leaves it: materials and textures stay
            } else {
                // A fresh copy, as a spawn makes: the running game's may be shared or gone.
                r.mesh = t.baseMesh.mesh->Clone();
                r.materialCount = t.baseMesh.materialCount;
                r.materials = t.baseMesh.materials;
                r.textures = t.baseMesh.textures;
                WriteMesh(r.mesh, k.meshVertices[i]);
            }
            // The table comes from this game's kind, since the save holds only the flag.
            if (k.hasKeyframes[i]) t.instanceKeyframes[i] = t.keyframeTable;
            else t.instanceKeyframes[i].clear();
        }
    }
    en.hitFlag = s.enemies.hitFlag;
    en.enemiesActive = s.enemies.enemiesActive;
    en.alertLevel = s.enemies.alertLevel;
    en.noiseBonus = s.enemies.noiseBonus;
    en.wanderTimer = s.enemies.wanderTimer;
    en.avoidDistance = s.enemies.avoidDistance;
    en.enemyRangeLimit = s.enemies.enemyRangeLimit;
    en.floorProbeDistance = s.enemies.floorProbeDistance;

    ApplySounds(g, s.sound);
    g.music.musicPosition = s.music.musicPosition;
    // The position is set only where both the save and the game have a stream; none is opened or
    // closed here.
    if (g.music.stream && s.music.hasStream) g.music.stream->SetCurrentPosition(s.music.streamPosition);

    // Last of all, so that nothing called above can draw from the generator after it has been
    // restored.
    g.random.SetState(s.randomState);
}
