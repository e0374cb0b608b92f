// The background music: opened before the first frame, looped by the frame loop.
#include <cmath>
#include "game/audio/audio.h"
#include "game/frame/game.h"

void CloseMusic(Game& g) {
    g.music.stream.reset();   // releasing the stream ends playback
    g.music.mediaOpen = false;
}

// Every step may fail and is skipped; a missing or unplayable file leaves the game
// running without music.
void OpenMusic(Game& g, const std::string& path) {
    CloseMusic(g);
    if (g.platform.music) g.music.stream = g.platform.music->Open(path);
    if (MusicStream* s = g.music.stream.get()) {
        s->SetVolume(0);
        s->SetBalance(0);
        s->SetRate(1.0);
        s->SetCurrentPosition(0);
        double stop = s->StopTime();
        double r = std::nearbyint(stop);
        if (r >= -32768 && r <= 32767) g.music.mediaLength = static_cast<int16_t>(r);
    }
    g.music.mediaOpen = true;
}

void RunMusic(Game& g) {
    if (g.music.stream) g.music.stream->Run();
}

void LoopMusic(Game& g) {
    MusicStream* s = g.music.stream.get();
    if (!s) return;
    if (std::nearbyint(s->CurrentPosition()) == g.music.mediaLength) {
        s->SetCurrentPosition(0.2);
        s->Run();
    }
}
