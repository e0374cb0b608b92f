// The game's sound routines over the null backend, which keeps what they set.
#include <gtest/gtest.h>
#include "game/audio/audio.h"
#include "game/frame/errors.h"
#include "support/test_game.h"
#include "support/wave_file.h"

namespace {
using BufferState = NullSoundBackend::BufferState;

// Writes the three waves into the test's own folder and leaves InitSound to each test, because
// settings such as audioQuality and failDevices have to be in place before it runs. The reference
// g points into t, so t must stay declared first.
struct SoundTest : ::testing::Test {
    TestGame t;
    Game& g = t.g();
    std::string fire, shotgun, thompson;
    void SetUp() override {
        fire = t.folder.Write("Sounds/Obj/Fuoco.wav", WaveBytes(Tone(0.5)));
        shotgun = t.folder.Write("Sounds/Armi/Shotgun.wav", WaveBytes(Tone(0.2)));
        thompson = t.folder.Write("Sounds/Armi/Thompson.wav", WaveBytes(Tone(0.1)));
    }
    // The newest buffer made on device d (0..4 the fire channels, 5 the weapon).
    BufferState& Buffer(size_t d) { return *t.sound.devices.at(d)->buffers.back(); }
    // The bounds-checked at() throws if InitSound made no such device, which fails the test
    // instead of reading past the list.
    SoundVector Listener(size_t d) { return t.sound.devices.at(d)->listener; }
};
}   // namespace

TEST_F(SoundTest, FireChannelsHaveTheirListenerAtTheFireAndTheConeOfTheSound) {
    g.settings.audioQuality = 1;
    InitSound(g, "");
    ASSERT_EQ(t.sound.devices.size(), 6u);   // five fire channels and the weapon channel
    // Channel 1 is used rather than 0, so that a sound put on the wrong device is noticed.
    PlayPositionalSound(g, fire, 390, 0, 190, 600, 1, true);
    SoundVector l = Listener(1);
    EXPECT_EQ(l.x, 390.0f);
    EXPECT_EQ(l.z, 190.0f);
    const BufferState& b = Buffer(1);
    EXPECT_EQ(b.path, fire);
    EXPECT_EQ(b.algorithm, Sound3DAlgorithm::HrtfLight);
    EXPECT_EQ(b.coneInside, 0u);
    EXPECT_EQ(b.coneOutside, 100u);
    EXPECT_EQ(b.coneOutsideVolume, -400);
    EXPECT_EQ(b.minDistance, 600.0f);
    EXPECT_EQ(b.volume, 0);
    EXPECT_TRUE(b.playing);
    EXPECT_TRUE(b.looping);
}

// The listener stays at the fire and the buffer is shifted from it by the fire's direction as the
// player sees it: x is rightward and z forward. Subtracting the fire's place (100, -500) leaves
// that shift, 1000 units long here.
TEST_F(SoundTest, TheBufferLiesWhereTheFireIsSeenFromThePlayer) {
    InitSound(g, "");
    // The player at the start faces -z; the fire is 1000 units ahead of him.
    g.player.playerX = 100;
    g.player.playerZ = 500;
    PlayPositionalSound(g, fire, 100, 0, -500, 600, 0, true);
    struct Case {
        float yaw;
        float rightward, forward;
    };
    const Case cases[] = {
        {-90, 0, 1000},     // straight ahead
        {-180, -1000, 0},   // turned 90 degrees right: on the left
        {0, 1000, 0},       // turned left: on the right
        {90, 0, -1000},     // behind
    };
    // With 3.14 for pi an angle of 180 degrees comes out 0.0016 rad short, which at 1000 units is
    // 1.6 units sideways. The tolerance of 2 covers that.
    for (const Case& c : cases) {
        g.player.yaw = c.yaw;
        UpdateSoundPositions(g);
        const BufferState& b = Buffer(0);
        // 3.14/180 is not quite a degree: a turn of 90 leaves a little sideways.
        EXPECT_NEAR(b.position.x - 100, c.rightward, 2.0f) << c.yaw;
        EXPECT_EQ(b.position.y, 0.0f);
        EXPECT_NEAR(b.position.z + 500, c.forward, 2.0f) << c.yaw;
    }
    // Standing on the fire: the buffer is on the listener.
    g.player.playerZ = -500;
    // At distance zero there is no direction to turn, so an arbitrary yaw must leave no shift.
    g.player.yaw = -37;
    UpdateSoundPositions(g);
    EXPECT_NEAR(Buffer(0).position.x, 100, 1e-3);
    EXPECT_NEAR(Buffer(0).position.z, -500, 1e-3);
}

TEST_F(SoundTest, ShotsSoundAheadOnTheRightOfTheListenerAndReplaceTheLastOne) {
    InitSound(g, "");
    PlayWeaponSound(g, shotgun, -10);
    SoundVector l = Listener(5);
    // The listener is moved and the buffer stays at x = 0. With the listener at -10 the shot
    // therefore lies 10 units to the right.
    EXPECT_EQ(l.x, -10.0f);
    EXPECT_EQ(l.y, 0.0f);
    EXPECT_EQ(l.z, -40.0f) << "the shot ahead of the listener as well";
    // Held by its own shared_ptr, so that its released flag can still be read once the next shot
    // has taken its place.
    std::shared_ptr<BufferState> first = t.sound.devices[5]->buffers.back();
    EXPECT_EQ(first->minDistance, 100.0f);
    EXPECT_EQ(first->position.x, 0.0f);
    EXPECT_TRUE(first->playing);
    EXPECT_FALSE(first->looping);
    PlayWeaponSound(g, thompson, -10);
    EXPECT_TRUE(first->released);
    EXPECT_TRUE(Buffer(5).playing);
    EXPECT_EQ(Buffer(5).path, thompson);
    // Turning does not move the weapon channel.
    g.player.yaw = 10;
    UpdateSoundPositions(g);
    // UpdateSoundPositions would have moved a fire's buffer with the new yaw.
    EXPECT_EQ(Buffer(5).position.x, 0.0f);
}

TEST_F(SoundTest, TorchToggleStopsAndResumesItsChannelAndShutdownReleasesAll) {
    InitSound(g, "");
    PlayPositionalSound(g, fire, 0, 0, 0, 600, 0, true);
    PlayPositionalSound(g, fire, 0, 0, 0, 600, 1, true);
    StopSoundChannel(g, 1);
    EXPECT_TRUE(Buffer(0).playing);
    EXPECT_FALSE(Buffer(1).playing);
    // Resuming must set looping again as well as start the buffer: a torch crackles until it is
    // put out.
    PlaySoundChannelLooping(g, 1);
    EXPECT_TRUE(Buffer(1).playing);
    EXPECT_TRUE(Buffer(1).looping);
    // Neither call has a buffer to act on. The check is that both return without touching one.
    StopSoundChannel(g, 3);   // a channel without a sound
    PlaySoundChannelLooping(g, 3);
    PlayWeaponSound(g, shotgun, -10);
    StopAllSounds(g);
    // Only these three devices were given a sound, and Buffer() takes the last of a device's list,
    // which must not be empty.
    for (size_t d : {0, 1, 5}) EXPECT_TRUE(Buffer(d).released) << d;
}

TEST_F(SoundTest, WithoutADeviceTheGameIsSilentButStillReadsItsWaves) {
    // Has to be set before InitSound, which is where the devices are made.
    t.sound.failDevices = true;
    testing::internal::CaptureStderr();
    InitSound(g, "");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no sound device"), std::string::npos) << err;
    EXPECT_TRUE(g.sound.noDevice);
    // With no device these three calls must do nothing audible and not fail, as the files they
    // name exist.
    PlayPositionalSound(g, fire, 0, 0, 0, 600, 0, true);
    PlayWeaponSound(g, shotgun, -10);
    UpdateSoundPositions(g);
    // Lacking a device does not excuse a missing file: the wave is still read, so a damaged
    // installation shows up on a machine without sound too.
    std::string missing = t.folder.path() + "/Sounds/Obj/Missing.wav";
    try {
        PlayPositionalSound(g, missing, 0, 0, 0, 600, 1, true);
        FAIL() << "a missing wave file must stop the game";
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

TEST_F(SoundTest, AMissingOrBadShotSoundStopsStartUpNamingIt) {
    struct Case {
        std::string bytes, fault;
    };
    // The second wave is well formed but has two channels, so it is refused for its use as a shot,
    // not for its format.
    const Case cases[] = {{"not a wave", "not a wave file"}, {WaveBytes(Tone(0.1), 2), "must be mono"}};
    for (const Case& c : cases) {
        // A new game for each case, so that nothing of the failed start-up before it remains.
        // Shotgun.wav is good in both, which leaves Thompson.wav as the only file the error can
        // name.
        TestGame fresh;
        fresh.folder.Write("Sounds/Armi/Shotgun.wav", WaveBytes(Tone(0.2)));
        std::string path = fresh.folder.Write("Sounds/Armi/Thompson.wav", c.bytes);
        try {
            InitSound(fresh.g(), "");
            ADD_FAILURE() << "a bad shot sound must stop start-up: " << c.fault;
        } catch (const FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
        }
    }
}
