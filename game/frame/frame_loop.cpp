// One frame of the running game: pace, music, the living player's work or the
// death sequence, drawing, counting, and one pass of the window system.
#include <cmath>
#include <vector>
#include "game/audio/audio.h"
#include "game/combat/combat.h"
#include "game/enemies/enemies.h"
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/save/quick_save.h"
#include "game/shadows/shadows.h"
#include "game/world/world.h"

// Runs the game as an endless chain of frames that only an exception breaks. FrameLoop starts the
// music, then repeats RunFrame, which waits out the frame time, updates bullets, does the player's
// work or the death sequence, and hands over to RenderFrame. EnemyAttacks and UpdateEnemies run
// inside the drawing step, so the player's work meets their results one frame later. The end
// arrives as ProgramEnded, thrown by Shutdown, and skips whatever is left of the frame.
void PrepareFrameLoop(Game& g) {
    OpenMusic(g, g.DataPath("\\Sounds\\Background\\Main.mp3"));
    RunMusic(g);
}

void DeathSequence(Game& g) {
    PlayerState& p = g.player;
    g.frame.deathFrames = static_cast<int16_t>(g.frame.deathFrames + 1);
    if (g.frame.deathFrames > 200) EndByDeath(g);   // does not return
    if (g.frame.deathFrames < 50) {
        p.lookTargetY -= 0.71f;
        p.playerY -= 0.7f;
        p.lookDeltaX -= 0.01f;
        p.lookDeltaZ -= 0.01f;
    }
    if (g.frame.deathFrames > 50) {
        p.lookDeltaX += 0.01f;
        p.lookDeltaZ += 0.01f;
        p.lookTargetY -= 0.31f;
        p.playerY -= 0.3f;
    }
    // A death that waited for the end of a bullet-time dive begins with the eye 20 above
    // the floor, and its 80 units of sinking would take the view under it. From standing
    // height the sinking ends far above this.
    const float lowest = g.world.floorY + 20.0f;
    if (p.playerY < lowest) {
        p.lookTargetY += lowest - p.playerY;
        p.playerY = lowest;
    }
    UpdateViewMatrix(g);
}

// Every subset with its texture and material, in one call, so that the device knows
// all of the mesh's looks before it draws the first face.
static void DrawRecord(Device& d, const MeshRecord& r) {
    if (!r.mesh || r.materialCount <= 0) return;
    std::vector<SubsetLook> looks(static_cast<size_t>(r.materialCount));
    for (size_t i = 0; i < looks.size(); ++i) {
        if (i < r.textures.size()) looks[i].texture = r.textures[i].get();
        if (i < r.materials.size()) looks[i].material = &r.materials[i];
    }
    d.DrawMeshSubsets(*r.mesh, looks.data(), static_cast<uint32_t>(looks.size()));
}

static void DrawEnemies(Game& g, Device& d) {
    for (uint8_t kind : {EnemyKind::Uriel, EnemyKind::Head, EnemyKind::Bones}) {
        const EnemyTable& t = g.enemies.kinds[kind];
        if (kind != EnemyKind::Bones && !t.kindVisible) continue;
        // Instances share the textures and materials of slot 0; only the mesh and its subset count
        // are their own.
        const MeshRecord& first = t.instanceMesh[0];
        for (int j = 0; j < t.enemyCount && j < kMaxInstances; ++j) {
            if (t.instances[j].removed || !t.instanceMesh[j].mesh) continue;
            // The pass runs one subset past the last material; that subset has no faces,
            // and its texture and material are empty.
            for (int32_t i = 0; i <= t.instanceMesh[j].materialCount; ++i) {
                bool have = i < static_cast<int32_t>(first.textures.size());
                d.SetTexture(0, have ? first.textures[i].get() : nullptr);
                d.SetMaterial(i < static_cast<int32_t>(first.materials.size()) ? first.materials[i] : Material{});
                t.instanceMesh[j].mesh->DrawSubset(static_cast<uint32_t>(i));
            }
        }
    }
}

void RenderFrame(Game& g) {
    Device& d = g.device();
    d.Clear(ClearFlag::Target | ClearFlag::ZBuffer | ClearFlag::Stencil, 0, 1.0f, 0);
    d.BeginScene();
    DrawRecord(d, g.world.levelMesh);
    DrawEnemies(g, d);
    DrawRecord(d, g.world.bulletMesh);
    DrawMuzzleOverlay(g);
    uint8_t k = g.weapons.primaryWeapon;
    if (k < g.weapons.weaponRestMesh.size()) DrawRecord(d, g.weapons.weaponRestMesh[k]);
    if (g.fireCycle.tracerActive) MoveTracer(g);
    if (!g.settings.effectsDisabled) DrawFires(g);
    if (g.settings.volumetricShadows) {
        g.shadows.lightVector = Vector3{8500.0f, 1500.0f, 5500.0f};
        DrawShadows(g);
        DarkenShadows(g);
    }
    DrawHud(g);
    DrawCrosshair(g);
    EnemyAttacks(g);
    if (g.enemies.enemiesActive) UpdateEnemies(g);
    // After the enemies' strikes, which draw nothing themselves, so a strike flashes in
    // its own frame.
    DrawPendingDamageFlash(g);
    DrawBulletTimeOverlay(g);
    DrawQuickSaveMessage(g);
    d.SetRenderState(RenderState::Lighting, 1);
    d.EndScene();
    d.Present();
}

void RunFrame(Game& g) {
    Clock& clock = *g.platform.clock;
    SpinUntilElapsed(clock, g.frame.lastFrameTime, 20);
    g.frame.lastFrameTime = clock.NowMs();

    LoopMusic(g);
    UpdateBullets(g);
    // A bullet-time dive takes the place of the keyboard, and of death until it ends.
    const bool diving = IsDiving(g);
    if (diving || g.player.playerHealth >= 1) {
        if (diving) {
            DiveStep(g);
        } else {
            HandleKeyboard(g);
            MoveAgainstWalls(g);
            StandUpAfterDive(g);
        }
        ApplyLights(g);
        FlickerLights(g, 0, 0);
        AimAtTorch(g);
        UpdateTriggers(g);
        if (g.player.falling || g.player.jumping) UpdateJumpAndFall(g);
        UpdateWeapon(g);
        UpdateSoundPositions(g);
        UpdateAlertLevel(g);
    } else {
        DeathSequence(g);
    }
    RenderFrame(g);

    g.frame.framesThisSecond += 1;
    if (ElapsedMs(clock.NowMs(), g.frame.secondStartTime) >= 1000) {
        g.frame.framesThisSecond = 0;
        g.frame.secondStartTime = clock.NowMs();
    }
    // The frame is whole here: a save holds it as it ended, a load puts back one that did.
    QuickSaveKeys(g);
    ++g.frame.frameNumber;
    // A closed window ends the game the way Escape does.
    if (!g.platform.system->PumpMessages()) Shutdown(g, true);
    WaitWhileAway(g);
}

void FrameLoop(Game& g) {
    PrepareFrameLoop(g);
    try {
        for (;;) RunFrame(g);
    } catch (const ProgramEnded&) {}
}
