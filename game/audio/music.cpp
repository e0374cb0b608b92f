// The background music: opened before the first frame, looped by the frame loop.
#include <cmath>
#include <cstdio>
#include "game/audio/audio.h"
#include "game/frame/game.h"

void CloseMusic(Game& g) {
    g.music.stream.reset();   // releasing the stream ends playback
    g.music.mediaOpen = false;
}

// Every step may fail and is skipped; a missing or unplayable file leaves the game
// running without music, which the player is told once.
void OpenMusic(Game& g, const std::string& path) {
    CloseMusic(g);
    std::string why = "no music player";
    if (g.platform.music) g.music.stream = g.platform.music->Open(path, why);
    if (g.music.stream) NoteContentFile(g, path);
    if (MusicStream* s = g.music.stream.get()) {
        s->SetVolume(0);
        s->SetBalance(0);
        s->SetRate(1.0);
        s->SetCurrentPosition(0);
        double stop = s->StopTime();
        double r = std::nearbyint(stop);
        if (r == 0) {
            // The loop restarts the music whenever its position rounds to the length in
            // whole seconds: with a length of 0 that is at once, again and again, in silence.
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.2f", stop);
            why = path + ": not a playable MP3 file (" + seconds +
                  " s long, shorter than the half second the music loop needs)";
            g.music.stream.reset();
        } else if (r < -32768 || r > 32767) {
            // The length is kept in 16 bits: past them it would read as 0, with the same restarts.
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.0f", stop);
            why = path + ": not a playable MP3 file (" + seconds +
                  " s long, longer than the 32,767 s, about 9 hours, the music loop can count)";
            g.music.stream.reset();
        } else {
            g.music.mediaLength = static_cast<int16_t>(r);
        }
    }
    if (!g.music.stream && !g.sound.noDevice) {
        std::fprintf(stderr, "TarnixEngine: %s; the game runs without music\n", why.c_str());
    }
    g.music.mediaOpen = true;
}

void RunMusic(Game& g) {
    if (g.music.stream) g.music.stream->Run();
}

void LoopMusic(Game& g) {
    MusicStream* s = g.music.stream.get();
    if (!s) return;
    g.music.musicPosition = s->CurrentPosition();
    if (std::nearbyint(g.music.musicPosition) == g.music.mediaLength) {
        s->SetCurrentPosition(0.2);
        s->Run();
    }
}
