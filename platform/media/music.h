// A music player in the shape the game's media routines expect: open a file,
// run, read and set the position in seconds, read the stop time.
#pragma once
#include <memory>
#include <string>

class MusicStream {
public:
    virtual ~MusicStream() = default;
    virtual bool Run() = 0;
    virtual double CurrentPosition() = 0;   // seconds
    virtual bool SetCurrentPosition(double seconds) = 0;
    virtual double StopTime() = 0;                   // seconds (the length)
    virtual bool SetVolume(long hundredthsDb) = 0;   // 0 = no attenuation
    virtual bool SetBalance(long balance) = 0;       // 0 = centred
    virtual bool SetRate(double rate) = 0;
};

class MusicBackend {
public:
    virtual ~MusicBackend() = default;
    // Returns null when the file cannot be opened or decoded, and says why in `why`
    // (naming the file).
    virtual std::unique_ptr<MusicStream> Open(const std::string& path, std::string& why) = 0;
    // Holds every stream where it is (paused) or lets them go on.
    virtual void SetPaused(bool paused) { (void)paused; }
};

// No output: a stream that reports a fixed length and advances with Run-time calls.
class NullMusicBackend : public MusicBackend {
public:
    std::unique_ptr<MusicStream> Open(const std::string& path, std::string& why) override;
    void SetPaused(bool p) override { paused = p; }
    bool failOpen = false;
    double length = 120.0;   // seconds, what the streams it opens report
    bool paused = false;
};
