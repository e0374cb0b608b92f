// A test Game whose sound and music go through OpenAL Soft's loopback device, mixed
// one game frame (882 stereo frames) at a time into a recording the test reads.
#pragma once
#include <cmath>
#include <memory>
#include <vector>
#include "platform/media/mpg123/mpg123_music.h"
#include "platform/sound/openal/al_sound.h"
#include "support/test_game.h"

struct LoopbackGame {
    static constexpr int kFrame = 882;
    AlOutput output{AlOutput::Kind::Loopback};
    OpenAlSoundBackend sound{output};
    Mpg123MusicBackend music{output};
    std::unique_ptr<TestGame> t;
    std::vector<int16_t> recording;   // interleaved left, right

    LoopbackGame() {
        t = std::make_unique<TestGame>();
        t->platform.sound = &sound;
        t->platform.music = &music;
    }
    ~LoopbackGame() { t.reset(); }   // the game's buffers go before the device
    Game& g() { return t->g(); }

    // Mixes `frames` game frames; returns where they start in the recording (stereo frames).
    size_t Render(int frames = 1) {
        size_t at = recording.size() / 2;
        recording.resize(recording.size() + size_t(2 * kFrame * frames));
        for (int f = 0; f < frames; ++f) output.Render(recording.data() + 2 * (at + size_t(f) * kFrame), kFrame);
        return at;
    }
    // Root mean square of one channel (0 left, 1 right) over stereo frames [from, to).
    double Rms(int channel, size_t from, size_t to) const {
        double s = 0;
        for (size_t i = from; i < to; ++i) {
            double v = recording[2 * i + size_t(channel)];
            s += v * v;
        }
        return to > from ? std::sqrt(s / double(to - from)) : 0;
    }
    struct Level {
        double left, right;
        double both() const { return std::hypot(left, right); }
    };
    // The level of the last `frames` game frames rendered.
    Level Last(int frames) const {
        size_t end = recording.size() / 2, from = end - size_t(frames * kFrame);
        return {Rms(0, from, end), Rms(1, from, end)};
    }
};
