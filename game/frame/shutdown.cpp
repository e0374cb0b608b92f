// The two ways a game ends: Escape, or 200 frames after death.
#include "game/audio/audio.h"
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"

// Holds the last picture until 750 ms after that frame's start, then shows a cleared screen for
// 3600 ms. Both waits block the caller.
void EndScreen(Game& g) {
    Clock& clock = *g.platform.clock;
    SpinUntilElapsed(clock, g.frame.lastFrameTime, 750);
    // Taken before the clear, so the time spent drawing counts towards the 3600 ms.
    g.frame.lastFrameTime = clock.NowMs();
    Device& d = g.device();
    d.Clear(ClearFlag::Target | ClearFlag::ZBuffer, 0, 1.0f, 0);
    d.BeginScene();
    d.EndScene();
    d.Present();
    SpinUntilElapsed(clock, g.frame.lastFrameTime, 3600);
    g.frame.lastFrameTime = clock.NowMs();
}

// Does not return normally: Shutdown with true throws ProgramEnded. launcherStarted stays false
// when the launch fails.
void EndByDeath(Game& g) {
    EndScreen(g);
    // A launcher that cannot be started is reported, and the game still ends cleanly.
    try {
        g.platform.system->StartProgram(g.frame.launcherPath, true);
        g.frame.launcherStarted = true;
    } catch (const std::exception& e) {
        g.platform.system->MessageBox("TarnixEngine",
                                      std::string("The launcher could not be started: ") + e.what());
    }
    Shutdown(g, true);
}

// Everything that holds device resources goes before the device itself.
static void ReleaseEngineObjects(Game& g) {
    // Assigning a default value drops what each record held. A new member that holds a device
    // resource must be released here, above the device reset.
    g.world = World{};
    for (auto* set : {&g.weapons.weaponRestMesh, &g.weapons.weaponRecoilMesh, &g.weapons.weaponRestModel,
                      &g.weapons.weaponRecoilModel})
        for (MeshRecord& r : *set) r = MeshRecord{};
    for (EnemyTable& t : g.enemies.kinds) {
        t.baseMesh = MeshRecord{};
        for (MeshRecord& r : t.instanceMesh) r = MeshRecord{};
    }
    g.fires.fireFrameTextures = {};
    g.fires.smokeTextureA = g.fires.smokeTextureB = g.fires.smokeTextureC = nullptr;
    g.fires.flashTextureA = g.fires.flashTextureB = nullptr;
    g.bulletTime.bulletTimeOverlay = nullptr;
    g.engine.damageFlashTexture = nullptr;
    g.engine.hudFont = g.engine.crosshairFont = nullptr;
    g.engine.sprite.reset();
    g.engine.device.reset();
}

// Each step has its own try block, so a failure in one does not keep the later ones from running.
// With endProgram false it returns to the caller and leaves `ended` unset.
void Shutdown(Game& g, bool endProgram) {
    try {
        if (g.platform.system) g.platform.system->ShowCursor(true);
    } catch (const std::exception&) {}
    try {
        ReleaseEngineObjects(g);
    } catch (const std::exception&) {}
    try {
        StopAllSounds(g);
    } catch (const std::exception&) {}
    try {
        CloseMusic(g);
    } catch (const std::exception&) {}
    if (endProgram) {
        g.frame.ended = true;
        // Thrown outside the try blocks above so that none of them can swallow it.
        throw ProgramEnded{};
    }
}
