// Enemy behaviour: the alert level, strikes, wandering, the sight search, hits, deaths
// and removal.
#include <algorithm>
#include "enemies/enemy_fixture.h"
#include "game/frame/frame.h"

namespace {
// Radians per degree, equal to 3.14 / 180 and so slightly below pi / 180. The sight tests use it
// to put the body on the line of a given heading.
constexpr double kK = 0.017444444444444446;

// The player stands at the origin at height 200, the height at which enemies are placed, so
// distances can be read straight from the coordinates. Lights start too far off to count, and a
// test moves in those it needs. A skip in the base SetUp returns only from that function, hence
// the IsSkipped check before the arena is built.
struct Behaviour : EnemyTest {
    void SetUp() override {
        EnemyTest::SetUp();
        if (IsSkipped()) return;
        Arena();
        g.player.playerX = g.player.playerZ = 0;
        g.player.playerY = 200;
        g.player.yaw = 0;
        for (int j = 0; j <= 4; ++j) Light(j, 100000);   // out of every band
    }
    void Light(int j, float x) { g.engine.lights[j].position = {x, 250, 0}; }
    // An instance of `kind` at (x, z) with a heading; returns its index.
    uint8_t Place(uint8_t kind, float x, float z, float heading = 0) {
        // Spawn's own position is overwritten, so a test gets the exact coordinates it names. The
        // index counts within one kind: instances of two kinds can share a number.
        uint8_t i = Spawn(kind, 0, 0);
        Enemy(kind, i).position = {x, 200, z};
        Enemy(kind, i).heading = heading;
        return i;
    }
};

struct AlertCase {
    const char* name;
    std::vector<std::pair<float, float>> enemies;   // (distance along +x, heading)
    std::vector<float> lights;                      // x of lights 0.. (player at the origin)
    uint8_t noise;
    uint8_t level;
    bool alerts;
};
// The sum of the light case traced: 60 for the enemy at 400, 5 for the light at 1000, 10 for the
// one at 300, nothing for the one at 1500 and 30 for the one at 100, together 105. Heading 0
// raises the enemy's 60 to 90, and then the two lights at 100 add nothing: 90 + 3 noise = 93. The
// alert starts above 75 and at 85 at the latest.
const AlertCase kAlertCases[] = {
    {"ExactlyTwoHundredAddsNothing", {{200, 90}}, {}, 0, 0, false},
    {"OneFiftyAndSevenHundredGiveOneHundred", {{150, 90}, {700, 90}}, {}, 0, 100, true},
    {"SevenHundredAloneGivesThirty", {{700, 90}}, {}, 0, 30, false},
    {"TwentyFiveHundredGivesFive", {{2500, 90}}, {}, 0, 5, false},
    {"FourHundredFacingAwayGivesSixty", {{400, 90}}, {}, 0, 60, false},
    {"FourHundredSineTestGivesNinetyWhateverTheLights", {{400, 0}}, {100, 100}, 3, 93, true},
    {"ACloserLightAddsOnTopOfAFartherOne", {{400, 90}}, {1000, 300, 1500, 100}, 0, 60 + 5 + 10 + 30, true},
    {"SeventyFivePlusAnEmptyClickAlerts", {{400, 90}}, {1000, 300}, 10, 85, true},
    {"SeventyFiveAloneDoesNot", {{400, 90}}, {1000, 300}, 0, 75, false},
};
}   // namespace

TEST_F(Behaviour, AlertLevelBandsLightsAndNoise) {
    for (const AlertCase& c : kAlertCases) {
        // Setting the counts to zero drops the enemies of the case before without going through
        // RemoveEnemy, which would change the alert level too.
        for (EnemyTable& tab : g.enemies.kinds) tab.enemyCount = 0;
        for (int j = 0; j <= 4; ++j) Light(j, j < int(c.lights.size()) ? c.lights[j] : 100000);
        for (const auto& [d, heading] : c.enemies) Place(EnemyKind::Head, d, 0, heading);
        // Has to be reset for each case, because UpdateAlertLevel raises this flag but does not
        // lower it.
        g.enemies.enemiesActive = false;
        g.enemies.noiseBonus = c.noise;
        UpdateAlertLevel(g);
        EXPECT_EQ(int(g.enemies.alertLevel), int(c.level)) << c.name;
        EXPECT_EQ(g.enemies.enemiesActive, c.alerts) << c.name;
        // The noise is used up by one call, even in cases that do not alert.
        EXPECT_EQ(g.enemies.noiseBonus, 0) << c.name;
    }
}

TEST_F(Behaviour, AlertedEnemiesHoldOneHundredUntilAllAreRemoved) {
    uint8_t i = Place(EnemyKind::Uriel, 2500, 0);
    Light(0, 100);
    g.enemies.enemiesActive = true;
    g.enemies.noiseBonus = 20;
    UpdateAlertLevel(g);
    // 100 held plus 20 of noise. Neither the 5 for an enemy at 2500 nor the 30 for the light at
    // 100 is added while the alert holds.
    EXPECT_EQ(g.enemies.alertLevel, 120);
    RemoveEnemy(g, "Uriel", i);
    EXPECT_EQ(g.enemies.alertLevel, 0);
    UpdateAlertLevel(g);
    EXPECT_EQ(g.enemies.alertLevel, 30);    // only the light is left to count
    EXPECT_TRUE(g.enemies.enemiesActive);   // nothing here calms them
}

TEST_F(Behaviour, StrikesEveryFortiethFrameByReachAndKind) {
    Place(EnemyKind::Uriel, 120, 0);
    Place(EnemyKind::Uriel, 0, -100);
    Place(EnemyKind::Uriel, 135, 0);   // beyond the reach of 130
    // About 71 from the player along the floor, well inside the reach, so only the height set in
    // each case decides whether the Head strikes.
    uint8_t h = Place(EnemyKind::Head, 50, 50);
    Place(EnemyKind::Bones, 0, 115);   // beyond 110
    g.enemies.enemiesActive = true;
    struct Case {
        int32_t frame;
        float headY;
        int16_t health;
    };
    // Two Uriels in reach cost 10 each and the Head 1. At height 219 or 181 the Head is 19 off and
    // strikes, giving 79; at 220 it is exactly 20 off and does not, giving 80. Frame 0 counts as a
    // multiple of forty, frame 41 does not.
    for (const Case& c :
         {Case{40, 219, 100 - 20 - 1}, Case{41, 200, 100}, Case{80, 220, 100 - 20}, Case{0, 181, 100 - 21}}) {
        g.player.playerHealth = 100;
        g.frame.framesThisSecond = c.frame;
        Enemy(EnemyKind::Head, h).position.y = c.headY;   // the Head's reach is 20 up or down
        // Cleared on each pass, or the flash left by one case would hide a missing one in the
        // next.
        g.engine.damageFlashPending = false;
        EnemyAttacks(g);
        EXPECT_EQ(g.player.playerHealth, c.health) << c.frame << " " << c.headY;
        EXPECT_EQ(g.engine.damageFlashPending, c.health < 100) << "a strike is felt " << c.frame << " " << c.headY;
    }
    g.player.playerHealth = 0;   // the dead are not struck
    g.frame.framesThisSecond = 40;
    EnemyAttacks(g);
    EXPECT_EQ(g.player.playerHealth, 0);
}

// The strike lands while the frame is drawn, after the HUD: the flash joins that frame.
TEST_F(Behaviour, AStrikeFlashesTheScreenInTheFrameItLands) {
    Place(EnemyKind::Uriel, 120, 0);
    g.enemies.enemiesActive = true;
    // The name "flash" is what the device log prints for the sprite, and the search below looks
    // for it.
    g.engine.damageFlashTexture =
        g.device().CreateTexture(Image{64, 64, std::vector<uint8_t>(64 * 64 * 4)}, 1, "flash");
    g.frame.framesThisSecond = 40;
    // Has to be on before RenderFrame, as the log is the only record of the drawing order.
    t.device().keepLog = true;
    RenderFrame(g);
    ASSERT_EQ(g.player.playerHealth, 90);
    const auto& log = t.device().log;
    auto flash = std::find_if(log.begin(), log.end(),
                              [](const std::string& l) { return l.rfind("DrawSprite flash", 0) == 0; });
    ASSERT_NE(flash, log.end()) << "no flash in the strike's frame";
    EXPECT_LT(flash, std::find(log.begin(), log.end(), "EndScene"));
    EXPECT_FALSE(g.engine.damageFlashPending);
}

TEST_F(Behaviour, WanderersTurnAQuarterTogetherEveryThirtyOneCalls) {
    uint8_t u = Place(EnemyKind::Uriel, 500, 500, 0), b = Place(EnemyKind::Bones, -500, -500, 45);
    for (int call = 1; call <= 62; ++call) {
        EnemyAttacks(g);   // calm: the wander
        // No turn up to call 30, one from call 31 and two at call 62. The second comes after the
        // last step, so it does not show in the positions below.
        const float turns = call >= 62 ? 2 : call >= 31 ? 1 : 0;
        ASSERT_EQ(Enemy(EnemyKind::Uriel, u).heading, 90 * turns) << call;
        ASSERT_EQ(Enemy(EnemyKind::Bones, b).heading, 45 + 90 * turns) << call;
    }
    // Wandering speed 2: 31 steps along heading 0 (the turn comes after the step), then 31 along 90.
    EXPECT_NEAR(Enemy(EnemyKind::Uriel, u).position.x, 500 + 2 * 31, 0.5);
    // The tolerance covers the lean of the steps: a step of 4 along heading 0 drifts 0.0064
    // sideways, so 62 units drift about 0.1.
    EXPECT_NEAR(Enemy(EnemyKind::Uriel, u).position.z, 500 + 2 * 31, 0.5);
}

TEST_F(Behaviour, SightSearchTurnsUntilTheBodyIsSeenAndBonesSqueezeTheirHeading) {
    // The body stands on the line of heading 1, which is what Bones end up with: 355 turns to 365,
    // and 365 / 360 = 1.01 rounds to 1.
    const double a = 1 * kK;
    PlaceBody(static_cast<float>(500 * std::cos(a)), static_cast<float>(500 * std::sin(a)));
    uint8_t b = Place(EnemyKind::Bones, 0, 0, 355);
    g.enemies.enemiesActive = true;
    UpdateEnemies(g);
    EnemyInstance& e = Enemy(EnemyKind::Bones, b);
    EXPECT_EQ(e.heading, 1.0f);   // 365 became 365/360, rounded
    EXPECT_NEAR(e.sightDistance, 470, 2);
    // An Uriel keeps 365, which looks along 5.
    g.enemies.kinds[EnemyKind::Bones].enemyCount = 0;
    const double b5 = 5 * kK;
    PlaceBody(static_cast<float>(500 * std::cos(b5)), static_cast<float>(500 * std::sin(b5)));
    uint8_t u = Place(EnemyKind::Uriel, 0, 0, 355);
    UpdateEnemies(g);
    EXPECT_EQ(Enemy(EnemyKind::Uriel, u).heading, 365.0f);
}

TEST_F(Behaviour, ABodyBeyondTheRangeLimitRemovesTheWatcher) {
    // Straight ahead on heading 0, so it is the distance and not the facing that decides.
    PlaceBody(4500, 0);
    uint8_t u = Place(EnemyKind::Uriel, 0, 0, 0);
    g.enemies.enemiesActive = true;
    UpdateEnemies(g);
    EXPECT_TRUE(Enemy(EnemyKind::Uriel, u).removed);
    EXPECT_EQ(Enemy(EnemyKind::Uriel, u).sightDistance, 0.0f);
    EXPECT_TRUE(AllEnemiesRemoved(g));
}

TEST_F(Behaviour, DyingLastsElevenFramesForAHeadAndThirtyOneForTheOthers) {
    PlaceBody(600, 0);
    g.enemies.enemiesActive = true;
    for (uint8_t kind : {EnemyKind::Uriel, EnemyKind::Head, EnemyKind::Bones}) {
        uint8_t i = Place(kind, 0, 0, 0);
        StartDeath(g, kind, i);
        EXPECT_EQ(Enemy(kind, i).animStart, KindInfo(kind).death.first);
        int frames = 0;
        // The update that removes the enemy is counted too, so 11 means it is gone in the
        // eleventh. The bound of 100 ends the loop if the removal does not come.
        while (!Enemy(kind, i).removed && frames < 100) {
            UpdateEnemies(g);
            ++frames;
        }
        EXPECT_EQ(frames, kind == EnemyKind::Head ? 11 : 31) << int(kind);
        EXPECT_FALSE(Table(kind).instanceMesh[i].mesh);
    }
}

TEST_F(Behaviour, AHitStepsBackForElevenFramesAndAKillDuringItIsRemovedSooner) {
    PlaceBody(600, 0);
    g.enemies.enemiesActive = true;
    uint8_t i = Place(EnemyKind::Uriel, 0, 0, 0);
    EnemyInstance& e = Enemy(EnemyKind::Uriel, i);
    // Setting the flag is all a hit needs: UpdateEnemies switches to the hit clip, counts
    // stateTimer up and steps the enemy back. The eleventh update clears the flag, restores the
    // walk clip 0 to 2 and resets the timer.
    g.enemies.hitFlag[EnemyKind::Uriel][i] = true;
    for (int f = 1; f <= 10; ++f) {
        UpdateEnemies(g);
        ASSERT_EQ(e.animStart, 3) << f;
        ASSERT_EQ(e.stateTimer, f);
    }
    EXPECT_LT(e.position.x, -19.0f);   // ten steps of 2 backwards
    UpdateEnemies(g);
    EXPECT_FALSE(g.enemies.hitFlag[EnemyKind::Uriel][i]);
    EXPECT_EQ(e.animStart, 0);
    EXPECT_EQ(e.animEnd, 2);
    EXPECT_EQ(e.stateTimer, 0);

    g.enemies.hitFlag[EnemyKind::Uriel][i] = true;
    for (int f = 0; f < 5; ++f) UpdateEnemies(g);
    StartDeath(g, EnemyKind::Uriel, i);   // killed in the hit reaction's fifth frame
    int frames = 0;
    while (!e.removed && frames < 100) {
        UpdateEnemies(g);
        ++frames;
    }
    // StartDeath does not reset stateTimer. The five frames already counted for the hit come off
    // the 31 of dying, which leaves 26.
    EXPECT_EQ(frames, 31 - 5);
}

TEST_F(Behaviour, AWallAheadTurnsTheWalkerAQuarter) {
    // The arena's wall x = 3000 stands 150 ahead.
    PlaceBody(0, -2000);
    uint8_t u = Place(EnemyKind::Uriel, 2850, 0, 0);
    // AvoidWalls gets a copy of the position and a local heading, so the turn is read from its
    // result and from the argument, not from the instance.
    Vector3 p = Enemy(EnemyKind::Uriel, u).position;
    float heading = 0;
    EXPECT_EQ(AvoidWalls(g, p, heading), 90.0f);
    EXPECT_EQ(heading, 90.0f);
    EXPECT_NEAR(g.enemies.avoidDistance, 3000, 0.5);   // the ray along +z, to the far wall
}

TEST_F(Behaviour, RemovingClearsTheInstanceAndNothingSpawnedCountsAsAllRemoved) {
    EXPECT_TRUE(AllEnemiesRemoved(g));
    uint8_t u = Place(EnemyKind::Uriel, 100, 100), b = Place(EnemyKind::Bones, 300, 300);
    EXPECT_FALSE(AllEnemiesRemoved(g));
    g.enemies.alertLevel = 77;
    RemoveEnemy(g, "Uriel", u);
    RemoveEnemy(g, "uriel", b);   // names are exact: this removes nothing
    // Bones is still standing, so the level stays. Only the removal of the last enemy, further
    // down, sets it to 0.
    EXPECT_EQ(g.enemies.alertLevel, 77);
    const EnemyInstance& e = Enemy(EnemyKind::Uriel, u);
    EXPECT_TRUE(e.removed);
    EXPECT_EQ(e.position.x, 0.0f);
    EXPECT_EQ(e.position.z, 0.0f);
    EXPECT_FALSE(Table(EnemyKind::Uriel).instanceMesh[u].mesh);
    RemoveEnemy(g, "Bones", b);
    EXPECT_TRUE(AllEnemiesRemoved(g));
    EXPECT_EQ(g.enemies.alertLevel, 0);
}

TEST_F(Behaviour, HuntersStopShortOfTheEyeAndStillStrike) {
    // Each kind from 400 away, straight at the player, alone: it comes no nearer than
    // 100 (the eye stays outside its figure), never leaves the reach once in it, and
    // every fortieth frame's strike lands.
    for (uint8_t kind : {EnemyKind::Uriel, EnemyKind::Head, EnemyKind::Bones}) {
        SCOPED_TRACE(EnemyKindName(kind));
        // The kinds are tried one at a time, so the damage at the end comes from a single kind and
        // can be divided by its strike.
        for (EnemyTable& tab : g.enemies.kinds) tab.enemyCount = 0;
        PlaceBody(0, 0);
        const uint8_t i = Place(kind, 400, 0, 180);
        g.enemies.enemiesActive = true;
        g.player.playerHealth = 100;
        double nearest = 1e9;
        bool reached = false;
        for (int frame = 1; frame <= 240; ++frame) {
            // The counter runs from 0 to 49, so strikes fall due at 40 and again at 0: frames 40,
            // 50, 90, 100 and so on to 240, nine in all. At 10 a strike a Uriel can take 90 at
            // most, and the player outlives the run.
            g.frame.framesThisSecond = frame % 50;
            // Strikes come before movement, so each is judged on the position left by the frame
            // before.
            EnemyAttacks(g);
            UpdateEnemies(g);
            const Vector3& p = Enemy(kind, i).position;
            const double d = std::hypot(double(p.x), double(p.z));
            nearest = std::min(nearest, d);
            // Tested before reached is updated, so the check applies from the frame after the
            // enemy first comes into reach.
            if (reached) { ASSERT_LT(d, KindInfo(kind).reachHorizontal) << frame; }
            reached = reached || d < KindInfo(kind).reachHorizontal;
        }
        EXPECT_GE(nearest, 100.0);
        EXPECT_TRUE(reached);
        EXPECT_LT(g.player.playerHealth, 100);
        // The loss must be a whole number of strikes; a remainder would mean damage from something
        // else.
        EXPECT_EQ((100 - g.player.playerHealth) % KindInfo(kind).strikeDamage, 0);
    }
}
