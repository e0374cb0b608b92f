// 3-D sound in the shape the game's sound routines expect: a device per channel with
// its own listener, and sound buffers loaded from wave files with 3-D controls.
//
// Positions are in the game's frame: left-handed, y up, a listener that is never
// turned hears +z ahead and +x on its right.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>
#include "platform/sound/wave.h"

struct SoundVector {
    float x = 0, y = 0, z = 0;
};

// The 3-D algorithm a buffer asks for; the device honours the last one asked.
enum class Sound3DAlgorithm { Default, NoVirtualization, HrtfLight, HrtfFull };

struct SoundBufferDesc {
    bool ctrl3D = true, ctrlVolume = true;
    Sound3DAlgorithm algorithm = Sound3DAlgorithm::Default;
};

enum class Sound3DMode { Normal, HeadRelative, Disable };

// No device can be opened (no sound card, no server). Not a fault of the game's data.
class SoundDeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;   // releasing a buffer stops it
    virtual void SetMode(Sound3DMode mode) = 0;
    virtual void SetConeAngles(unsigned insideDegrees, unsigned outsideDegrees) = 0;
    virtual void SetConeOutsideVolume(long hundredthsDb) = 0;
    virtual void SetMinDistance(float distance) = 0;
    virtual void SetPosition(float x, float y, float z) = 0;
    virtual void SetVolume(long hundredthsDb) = 0;   // 0 = no attenuation
    // Plays from where the buffer last stopped.
    virtual void Play(bool looping) = 0;
    virtual void Stop() = 0;
    // Whether it plays, and where it stands in sample frames from the start; setting the
    // place moves a playing sound there and a stopped one starts there. A quick save
    // keeps both. A backend that keeps no place says 0 and ignores a new one.
    virtual bool IsPlaying() { return false; }
    virtual int64_t PlayOffset() { return 0; }
    virtual void SetPlayOffset(int64_t) {}
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Throws WaveError naming the file when it is missing or not a PCM wave file.
    virtual std::unique_ptr<SoundBuffer> CreateSoundBuffer(const std::string& wavePath,
                                                           const SoundBufferDesc& desc) = 0;
    virtual void SetListenerPosition(float x, float y, float z) = 0;
    virtual SoundVector GetListenerPosition() = 0;
};

class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // `name` empty: the default device. Throws SoundDeviceError when there is none.
    virtual std::unique_ptr<SoundDevice> CreateDevice(const std::string& name) = 0;
    // Holds every sound where it is (paused) or lets them all go on. A backend that
    // plays through the music's device pauses the music too.
    virtual void SetPaused(bool paused) { (void)paused; }
};

// Plays nothing but keeps every setting, so tests can read what the game asked for;
// wave files are still read and checked, as a real device would.
class NullSoundBackend : public SoundBackend {
public:
    struct BufferState {
        std::string path;
        Sound3DAlgorithm algorithm = Sound3DAlgorithm::Default;
        Sound3DMode mode = Sound3DMode::Normal;
        unsigned coneInside = 360, coneOutside = 360;
        long coneOutsideVolume = 0, volume = 0;
        float minDistance = 1;
        SoundVector position;
        bool playing = false, looping = false;
        bool released = false;
        int plays = 0;
    };
    struct DeviceState {
        std::string name;
        SoundVector listener;
        std::vector<std::shared_ptr<BufferState>> buffers;   // every buffer made, oldest first
    };
    std::unique_ptr<SoundDevice> CreateDevice(const std::string& name) override;
    void SetPaused(bool p) override { paused = p; }

    bool paused = false;
    bool failDevices = false;                            // act as a machine without a sound device
    std::vector<std::shared_ptr<DeviceState>> devices;   // every device made, in order
private:
    std::set<std::string> checkedFiles_;   // read once and good, as a decoded-sound cache
};
