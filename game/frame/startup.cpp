// The run window's start: the starting state, the one-shot timer, Inizio.
#include <cmath>
#include "game/audio/audio.h"
#include "game/combat/combat.h"
#include "game/enemies/enemies.h"
#include "game/frame/errors.h"
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "game/settings/settings.h"
#include "game/shadows/shadows.h"
#include "game/world/mesh_record.h"
#include "game/world/world.h"
#include "platform/gfx/maths.h"
#include "platform/sys/paths.h"

// Sets only the starting values and arms the timer; the device, window and level wait for Inizio,
// which runs from Timer1Tick.
void StartUp(Game& g) {
    PlayerState& p = g.player;
    p.playerX = 0;
    p.playerY = 200.0f;
    p.playerZ = 0;
    p.lookDeltaX = 0;
    // Equal to playerY, in agreement with the lookHeightOffset of 0 below, which UpdateViewMatrix
    // computes as lookTargetY minus playerY.
    p.lookTargetY = 200.0f;
    p.lookDeltaZ = 0;
    p.yaw = -90.0f;
    p.lookHeightOffset = 0;
    p.playerHealth = 100;
    g.world.collisionEnabled = true;
    p.onGround = true;
    p.falling = false;
    p.jumping = false;
    p.fatalFallHeight = 700;
    p.moveSpeed = 1.0f;
    p.coastSpeed = 2.0f;
    g.enemies.enemiesActive = false;
    g.enemies.alertLevel = 0;
    g.weapons.difficulty = 30;
    g.enemies.enemyRangeLimit = 4000;
    g.weapons.primaryWeapon = 1;
    g.weapons.secondaryWeapon = 0;
    g.weapons.primaryAmmo = {100, 50, 100, 150, 80, 0, 0, 0, 0, 0};
    g.weapons.secondaryAmmo = {100, 50, 100, 0, 0, 0, 0, 0, 0, 0};
    g.weapons.fireDelay = 51;
    g.weapons.bulletDamage = 50;
    g.weapons.secondaryBulletDamage = 8;
    g.weapons.weaponName = "FG42";
    g.frame.launcherPath = JoinDataPath(g.platform.paths.programFolder, "\\Morvane");
    g.frame.lastFrameTime = 0;
    g.frame.framesThisSecond = 0;
    g.frame.secondStartTime = 0;
    g.enemies.kinds[EnemyKind::Uriel].instances[0].heading = -90.0f;
    // ProjectionMatrix multiplies this by 1800 and clamps, so 50 gives 90000, cut to a far plane
    // of 32767.
    g.settings.viewDistance = 50;

    g.frame.timer1Enabled = true;
    g.frame.timer1StartMs = g.platform.clock->NowMs();
}

// True at most once per arming: it disarms the timer as it reports. At 499 ms it is still false,
// at 500 it fires.
bool PollTimer1(Game& g) {
    if (!g.frame.timer1Enabled) return false;
    if (ElapsedMs(g.platform.clock->NowMs(), g.frame.timer1StartMs) < 500) return false;
    g.frame.timer1Enabled = false;
    return true;
}

// Disarms the timer itself as well, so a tick made without PollTimer1 cannot be followed by a
// second one.
void Timer1Tick(Game& g) {
    g.frame.timer1Enabled = false;
    Inizio(g);
}

// Halves go to the even neighbour, as every rounding of the game does.
static int32_t RoundLong(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// 16-bit arithmetic wraps, so an offset can give a negative, empty or huge back
// buffer; the device would only fail on it later, with less to say.
static void CheckBackBufferSide(const Game& g, int line, const char* field, int16_t offset, int base, int32_t side,
                                const char* what) {
    // Both ends are allowed: 1 and kMaxBackBufferSide pass.
    if (side >= 1 && side <= kMaxBackBufferSide) return;
    throw FatalError(GameSettingsPath(g.platform.paths.playerFolder) + " line " + std::to_string(line) + ": " +
                     field + " " + std::to_string(offset) + " makes the back buffer " + std::to_string(side) +
                     " pixels " + what + " (" + std::to_string(base) + " + offset, in 16 bits); it must be 1 to " +
                     std::to_string(kMaxBackBufferSide));
}

// The order matters: settings come first because the back buffer size depends on them, and
// EngineInit comes before the loading, fonts, fog and lights, since g.device() throws until a
// device exists.
void Inizio(Game& g) {
    System& sys = *g.platform.system;
    sys.ShowCursor(false);
    ImpostazioneGrafiche(g);
    ConfigTasti(g);
    // The cast keeps the low 16 bits: an offset of 32000 gives 33024, which wraps to -32512 and is
    // refused below.
    int32_t w = static_cast<int16_t>(1024 + g.settings.widthOffset);
    int32_t h = static_cast<int16_t>(768 + g.settings.heightOffset);
    // Both sides must be given to override the settings; one alone is ignored. The override also
    // skips the range check, which speaks of lines in the settings file.
    if (g.options.backBufferWidth > 0 && g.options.backBufferHeight > 0) {
        w = g.options.backBufferWidth;
        h = g.options.backBufferHeight;
    } else {
        CheckBackBufferSide(g, 1, "widthOffset", g.settings.widthOffset, 1024, w, "wide");
        CheckBackBufferSide(g, 2, "heightOffset", g.settings.heightOffset, 768, h, "high");
    }
    EngineInit(g, w, h);
    sys.ShowWindow();

    CaricaLivelloDemo(g);
    CaricaOggetti(g);
    CaricaArmi(g);
    PrecaricaNemico(g);
    InitMusicClock(g);
    InitSound(g, "");

    Engine& e = g.engine;
    e.hudFontSize = 16;
    e.hudFont = CreateFontFromWindowFont(g, 16);
    e.hudTextRect = {20, 730, 1000, 100};
    // Half the offset moves the point with the centre: widthOffset 256 gives 128 + 512 = 640. Odd
    // offsets land on a half, so 1 gives 512.5, rounded to 512, and 3 gives 513.5, rounded to 514.
    e.crosshairRect.left = RoundLong(g.settings.widthOffset / 2.0 + 512);
    e.crosshairRect.top = RoundLong(g.settings.heightOffset / 2.0 + 360);
    e.crosshairFont = CreateFontFromWindowFont(g, 26);
    struct HudLayout {
        int16_t heightOffset;
        int size;
        Rect rect;
    };
    // Keyed by the settings' height offset: 0, -168, -288 and 256 stand for heights of 768, 600,
    // 480 and 1024.
    static const HudLayout layouts[] = {
        {0, 16, {20, 730, 1024, 0}},
        {-168, 14, {20, 570, 600, 0}},
        {-288, 12, {20, 456, 480, 0}},
        {256, 18, {20, 973, 1024, 0}},
    };
    // The match must be exact. Any other offset, such as 100, keeps size 16 and the rectangle set
    // above.
    for (const HudLayout& l : layouts)
        if (l.heightOffset == g.settings.heightOffset) {
            e.hudFontSize = l.size;
            e.hudTextRect = l.rect;
        }
    // Replaces the size 16 font made above, now that the layout has settled the size.
    e.hudFont = CreateFontFromWindowFont(g, e.hudFontSize);

    e.damageFlashScale = CoverBackBuffer(g, {16.0f, 12.0f});
    e.damageFlashCentre = {0, 0};
    e.damageFlashPos = {0, 0};
    // The flash picture is ours: the game never named one.
    e.damageFlashTexture = LoadTexture(g, g.DataPath("\\Textures\\Effects\\Damage.tga"));
    Bitmap(g);
    SetupFog(g, FogMode::Linear, PackColor(0.15f, 0.15f, 0.15f, 0.0f), 100.0f, 6000.0f, 1.0f);
    InitShadows(g);
    SetAmbientColour(g, PackColor(0.1f, 0.1f, 0.1f, 1.0f));
    CreateFire(g, 390.0f, 230.0f, 190.0f);
    CreateFire(g, 585.0f, 230.0f, -1015.0f);
    // Each light sits close to one of the two fires. This fills records 0 and 1 and enables them;
    // ApplyLights is what hands the records to the device.
    SetupPointLight(g, 0, 0.9f, 0.4f, 0.2f, 350.0f, 250.0f, 150.0f, 1600.0f);
    SetupPointLight(g, 1, 0.9f, 0.4f, 0.2f, 560.0f, 250.0f, -1050.0f, 1200.0f);
    // Only a folder whose content loaded is a program folder worth writing into.
    WriteMissingSettings(g);
}
