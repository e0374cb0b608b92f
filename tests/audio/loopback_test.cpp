// What the player hears: the game's sound routines mixed by OpenAL Soft's loopback
// device and measured in the recording.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "game/audio/audio.h"
#include "game/frame/game.h"
#include "support/wave_file.h"
#include "loopback_support.h"

namespace {
// gtest builds a new fixture for each test, so every test starts with its own game and an empty
// recording. lb must stay declared before g, whose initialiser calls it.
struct LoopbackTest : ::testing::Test {
    LoopbackGame lb;
    Game& g = lb.g();
    std::string fire, shotgun, thompson;
    void SetUp() override {
        TempFolder& f = lb.t->folder;
        fire = f.Write("Sounds/Obj/Fuoco.wav", WaveBytes(Tone(1.0)));
        shotgun = f.Write("Sounds/Armi/Shotgun.wav", WaveBytes(Tone(0.9, 300)));
        thompson = f.Write("Sounds/Armi/Thompson.wav", WaveBytes(Tone(0.28, 500)));
        InitSound(g, "");
    }
    // The player at the origin facing -z, a fire `distance` ahead.
    void FireAhead(float distance) {
        g.player.playerX = 0;
        g.player.playerZ = 0;
        g.player.yaw = -90;
        PlayPositionalSound(g, fire, 0, 0, -distance, 600, 0, true);
    }
    // Each pass updates the positions before mixing, so a turn of the player is heard from the
    // first frame on. A frame is 882 samples at 44100 Hz, 20 ms, so the default 10 frames measure
    // 0.2 s. The level covers just the frames rendered by this call, not what was heard before.
    LoopbackGame::Level Listen(int frames = 10) {
        for (int i = 0; i < frames; ++i) {
            UpdateSoundPositions(g);
            lb.Render();
        }
        return lb.Last(frames);
    }
};
}   // namespace

TEST_F(LoopbackTest, AFireIsHeardFromItsDirectionAsThePlayerTurns) {
    FireAhead(1000);
    LoopbackGame::Level ahead = Listen();
    EXPECT_GT(ahead.both(), 1000);
    EXPECT_NEAR(ahead.left / ahead.right, 1.0, 0.02) << "straight ahead: centred";
    g.player.yaw = -180;   // a quarter turn to the right
    LoopbackGame::Level right = Listen();
    EXPECT_GT(right.left, 2 * right.right) << "the fire is now on the left";
    g.player.yaw = 0;   // a quarter turn to the left of the start
    LoopbackGame::Level left = Listen();
    EXPECT_GT(left.right, 2 * left.left) << "and now on the right";
}

TEST_F(LoopbackTest, TheConePointsAheadAndIsFourDecibelsDownOutside) {
    // The same sound with and without the game's cone, ahead of and behind the listener.
    auto level = [&](float z, long outside) {
        // Device and buffer live only for this call, so one measurement cannot sound into the
        // next.
        std::unique_ptr<SoundDevice> d = lb.sound.CreateDevice("");
        std::unique_ptr<SoundBuffer> b = d->CreateSoundBuffer(fire, g.sound.soundBufferDesc);
        b->SetConeAngles(0, 100);
        b->SetConeOutsideVolume(outside);
        b->SetMinDistance(600);
        b->SetPosition(0, 0, z);
        b->Play(true);
        lb.Render(5);
        // Five frames are rendered but four measured: the first 20 ms, where the sound starts,
        // stay out of the level.
        return lb.Last(4).both();
    };
    // The cone keeps its default axis, +z. From z = 1000 it points away from the listener, who is
    // outside it and gets the outside volume: -400 hundredths of a decibel is -4 dB, a factor of
    // 10^(-4/20) = 0.63. From z = -1000 it points at the listener, and the outside volume must
    // change nothing. Dividing two levels from the same place cancels distance and panning.
    EXPECT_NEAR(level(1000, -400) / level(1000, 0), std::pow(10.0, -4.0 / 20), 0.01) << "ahead: outside";
    EXPECT_NEAR(level(-1000, -400) / level(-1000, 0), 1.0, 0.01) << "behind: on the cone's axis";
}

TEST_F(LoopbackTest, AFireIsNotAttenuatedWithinSixHundredAndFallsWithDistanceBeyond) {
    struct Case {
        float distance;
        double relative;
    };
    // Beyond the minimum distance of 600 the level goes as 600 / distance: 600 / 1200 = 0.5 and
    // 600 / 2400 = 0.25. The tolerance is 3% of the expected value, so the quiet cases are held as
    // tightly as the loud ones.
    const Case cases[] = {{100, 1.0}, {400, 1.0}, {600, 1.0}, {1200, 0.5}, {2400, 0.25}};
    FireAhead(600);
    double reference = Listen().both();
    for (const Case& c : cases) {
        FireAhead(c.distance);
        double level = Listen().both();
        EXPECT_NEAR(level / reference, c.relative, 0.03 * c.relative) << c.distance;
    }
}

TEST_F(LoopbackTest, AShotSoundsOnceAtFullLoudnessInBothEarsLouderOnTheRightAndTheNextReplacesIt) {
    PlayWeaponSound(g, shotgun, -10);
    LoopbackGame::Level shot = Listen(10);
    EXPECT_GT(shot.right, 1.5 * shot.left) << "louder on the right";
    EXPECT_GT(shot.left, 0.3 * shot.right) << "and in the left ear too";
    // Inside its minimum distance a shot is as loud as a shot anywhere nearer.
    PlayWeaponSound(g, shotgun, -20);
    LoopbackGame::Level nearer = Listen(10);
    EXPECT_NEAR(shot.both() / nearer.both(), 1.0, 0.03);
    // Played once: silent after its 0.9 s.
    PlayWeaponSound(g, shotgun, -10);
    // 46 frames are 0.92 s, just past the end of the 0.9 s shot.
    Listen(46);
    EXPECT_LT(Listen(5).both(), 1.0);
    // A Thompson shot cuts a shotgun shot short: after its 0.28 s all is quiet.
    PlayWeaponSound(g, shotgun, -10);
    Listen(5);
    PlayWeaponSound(g, thompson, -10);
    // The shotgun has had 0.1 s and these 15 frames add 0.3 s, enough for the Thompson's 0.28 s.
    // An uncut shotgun shot would still sound until 0.9 s, so silence in the next five frames
    // shows it was replaced.
    Listen(15);
    EXPECT_LT(Listen(5).both(), 1.0);
}

TEST_F(LoopbackTest, TheTorchToggleStopsItsCrackleAndRelightingResumesWhereItStopped) {
    // A fire whose wave grows louder through its second: where it resumes shows.
    std::vector<int16_t> ramp = Tone(1.0);
    // Scales the tone from zero at its start to nearly full at its end, so loudness tells the
    // place in the wave.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(ramp[i] * double(i) / double(ramp.size()));
    std::string rising = lb.t->folder.Write("Sounds/Obj/Rising.wav", WaveBytes(ramp));
    PlayPositionalSound(g, rising, 0, 0, -100, 600, 0, true);
    Listen(25);   // half a second into the wave
    double before = Listen(1).both();
    StopSoundChannel(g, 0);   // the torch put out
    EXPECT_LT(Listen(10).both(), 1.0) << "put out: silent";
    PlaySoundChannelLooping(g, 0);   // and relit
    double after = Listen(1).both();
    // Before covers 0.50 to 0.52 s of the wave and after 0.52 to 0.54 s, a ratio of about 0.53 /
    // 0.51 = 1.04. A restart from the beginning would give about 0.02, and a wave that had run on
    // through the ten silent frames about 1.4; both fall outside the tolerance.
    EXPECT_NEAR(after / before, 1.0, 0.1) << "relit: from where it was, not from the quiet start";
}

TEST(OpenAlOutput, TheAudioQualityChoosesHrtfAndSaysSo) {
    struct Case {
        uint8_t quality;
        const char* said;
    };
    const Case cases[] = {{0, ""}, {1, "3-D sound with HRTF"}, {2, "3-D sound with HRTF"}};
    for (const Case& c : cases) {
        // A new game and output for each case, so no quality setting or opened device carries over
        // from the one before.
        LoopbackGame lb;
        std::string fire = lb.t->folder.Write("Sounds/Obj/Fuoco.wav", WaveBytes(Tone(0.2)));
        lb.t->folder.Write("Sounds/Armi/Shotgun.wav", WaveBytes(Tone(0.1)));
        lb.t->folder.Write("Sounds/Armi/Thompson.wav", WaveBytes(Tone(0.1)));
        lb.g().settings.audioQuality = c.quality;
        testing::internal::CaptureStderr();
        InitSound(lb.g(), "");
        PlayPositionalSound(lb.g(), fire, 0, 0, -1000, 600, 0, true);
        std::string err = testing::internal::GetCapturedStderr();
        if (*c.said) EXPECT_NE(err.find(c.said), std::string::npos) << int(c.quality) << ": " << err;
        else EXPECT_EQ(err, "") << int(c.quality);
    }
}

TEST(OpenAlOutput, WithoutADeviceTheGameRunsSilentlyWithOneNotice) {
    // Asking for a device name that does not exist gives the same result on machines with and
    // without a sound card. Sound and music share this one output.
    AlOutput none(AlOutput::Kind::Device, "no such sound device");
    OpenAlSoundBackend sound(none);
    Mpg123MusicBackend music(none);
    // Declared after the backends and so destroyed before them: its platform holds plain pointers
    // to both.
    TestGame t;
    t.platform.sound = &sound;
    t.platform.music = &music;
    Game& g = t.g();
    std::string fire = t.folder.Write("Sounds/Obj/Fuoco.wav", WaveBytes(Tone(0.2)));
    t.folder.Write("Sounds/Armi/Shotgun.wav", WaveBytes(Tone(0.1)));
    t.folder.Write("Sounds/Armi/Thompson.wav", WaveBytes(Tone(0.1)));
    testing::internal::CaptureStderr();
    InitSound(g, "");
    PlayPositionalSound(g, fire, 0, 0, -1000, 600, 0, true);
    UpdateSoundPositions(g);
    OpenMusic(g, DistFolder() + "/Sounds/Background/Main.mp3");
    RunMusic(g);
    LoopMusic(g);
    StopAllSounds(g);
    CloseMusic(g);
    std::string err = testing::internal::GetCapturedStderr();
    // Counts the lines over the whole run of calls, so a second notice from the music or from a
    // later sound call fails the test too.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no sound device"), std::string::npos) << err;
    EXPECT_TRUE(g.sound.noDevice);
}
