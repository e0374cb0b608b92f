// The per-frame cost of the sound on the demo content, through the loopback device.
#include <benchmark/benchmark.h>
#include "game/audio/audio.h"
#include "platform/media/mpg123/mpg123_music.h"
#include "platform/sound/openal/al_sound.h"
#include "support/test_game.h"

namespace {
std::string Dist() {
    std::string d = DistFolder();
    return d.empty() ? TARNIX_DIST_DEFAULT : d;
}

struct Bench {
    AlOutput output{AlOutput::Kind::Loopback};
    OpenAlSoundBackend sound{output};
    Mpg123MusicBackend music{output};
    std::unique_ptr<TestGame> t = std::make_unique<TestGame>();
    std::vector<int16_t> block = std::vector<int16_t>(2 * 882);
    Game& g() { return t->g(); }
    explicit Bench(uint8_t audioQuality = 0) {
        t->platform.sound = &sound;
        t->platform.music = &music;
        t->platform.paths = PortablePaths(Dist());
        g().settings.audioQuality = audioQuality;
        InitSound(g(), "");
        // The two torch fires of the demo level and the music, as start-up leaves them.
        PlayPositionalSound(g(), g().DataPath("\\Sounds\\Obj\\Fuoco.wav"), 390, 0, 190, 600, 0, true);
        PlayPositionalSound(g(), g().DataPath("\\Sounds\\Obj\\Fuoco.wav"), 585, 0, -1015, 600, 1, true);
        OpenMusic(g(), g().DataPath("\\Sounds\\Background\\Main.mp3"));
        RunMusic(g());
    }
    ~Bench() { t.reset(); }
};

void BM_UpdateSoundPositions(benchmark::State& state) {
    Bench b;
    float yaw = 0;
    for (auto _ : state) {
        b.g().player.yaw = yaw += 0.5f;
        UpdateSoundPositions(b.g());
    }
}
BENCHMARK(BM_UpdateSoundPositions);

void BM_LoopMusic(benchmark::State& state) {
    Bench b;
    for (auto _ : state) LoopMusic(b.g());
}
BENCHMARK(BM_LoopMusic);

// One frame's mix with the stream topped up first: on a real device this runs on
// OpenAL's thread and ours, not in the frame.
// range(0): the audio quality setting, 0 plain panning, 1 HRTF.
void BM_MixTwentyMilliseconds(benchmark::State& state) {
    Bench b(static_cast<uint8_t>(state.range(0)));
    for (auto _ : state) {
        LoopMusic(b.g());
        b.output.Render(b.block.data(), 882);
    }
}
BENCHMARK(BM_MixTwentyMilliseconds)->Arg(0)->Arg(1);

void BM_WeaponShot(benchmark::State& state) {
    Bench b;
    const std::string path = b.g().DataPath("\\Sounds\\Armi\\Thompson.wav");
    for (auto _ : state) PlayWeaponSound(b.g(), path, -10);
}
BENCHMARK(BM_WeaponShot);
}   // namespace

BENCHMARK_MAIN();
