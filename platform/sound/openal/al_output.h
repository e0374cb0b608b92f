// The one OpenAL Soft device and context that every sound and the music play
// through. Either a real device (mixed on OpenAL's own thread, streams refilled on a
// thread of ours) or a loopback device that mixes only when asked, so a recording
// follows a virtual clock.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "platform/sound/sound.h"

// Something that feeds a source bit by bit (the music). Serviced with the output's
// lock held, before every mix of the loopback device or every few milliseconds.
class AlStreamer {
public:
    virtual ~AlStreamer() = default;
    virtual void Service() = 0;
};

class AlOutput {
public:
    enum class Kind { Device, Loopback };
    static constexpr int kLoopbackRate = 44100;

    // Nothing is opened until the first Open().
    AlOutput(Kind kind, std::string deviceName = {});
    ~AlOutput();
    AlOutput(const AlOutput&) = delete;
    AlOutput& operator=(const AlOutput&) = delete;

    // Opens the device and makes its context current; false (with the reason) when
    // there is none. Later calls return the first answer.
    bool Open(std::string& why);
    bool IsOpen() const { return context_ != nullptr; }
    Kind kind() const { return kind_; }

    // Switches HRTF on or off as the algorithm asks; a no-op once it is so.
    void SetAlgorithm(Sound3DAlgorithm algorithm);

    // Loopback only: mixes `frames` stereo frames of 16-bit samples into `out`;
    // silence while paused, and nothing moves on.
    void Render(int16_t* out, int frames);

    // Holds every source where it is, the music's too, or lets them go on. Asked
    // before the device is open, it holds from the opening.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }

    std::mutex& mutex() { return mutex_; }
    void AddStreamer(AlStreamer* s);      // takes the lock
    void RemoveStreamer(AlStreamer* s);   // takes the lock; the streamer is never called again

private:
    bool Reset(Sound3DAlgorithm algorithm);
    std::vector<int> Attributes(Sound3DAlgorithm algorithm) const;
    void ServiceLoop();

    Kind kind_;
    std::string name_;
    bool tried_ = false;
    std::string why_;
    void* device_ = nullptr;    // ALCdevice*
    void* context_ = nullptr;   // ALCcontext*
    Sound3DAlgorithm algorithm_ = Sound3DAlgorithm::Default;
    std::vector<float> mix_;
    std::mutex mutex_;
    std::vector<AlStreamer*> streamers_;
    std::thread thread_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool paused_ = false;
};
