/*
 * Records what a sound device is told instead of playing it. The backend keeps a shared state for
 * each device it makes, that state keeps one for each buffer, and the objects handed out write
 * their settings there. Wave files are still loaded and checked, so a bad one fails here as well.
 */
#include <set>
#include "platform/sound/sound.h"

namespace {
using BufferState = NullSoundBackend::BufferState;
using DeviceState = NullSoundBackend::DeviceState;

class NullBuffer : public SoundBuffer {
public:
    explicit NullBuffer(std::shared_ptr<BufferState> s) : s_(std::move(s)) {}
    ~NullBuffer() override {
        // The device's state also holds this record, so it can be read after the buffer is gone;
        // released tells a destroyed buffer from one that was merely stopped.
        s_->playing = false;
        s_->released = true;
    }
    void SetMode(Sound3DMode m) override { s_->mode = m; }
    void SetConeAngles(unsigned in, unsigned out) override {
        s_->coneInside = in;
        s_->coneOutside = out;
    }
    void SetConeOutsideVolume(long v) override { s_->coneOutsideVolume = v; }
    void SetMinDistance(float d) override { s_->minDistance = d; }
    void SetPosition(float x, float y, float z) override { s_->position = {x, y, z}; }
    void SetVolume(long v) override { s_->volume = v; }
    void Play(bool looping) override {
        s_->playing = true;
        s_->looping = looping;
        ++s_->plays;
    }
    void Stop() override { s_->playing = false; }
    // Time does not pass here: a sound played without looping still counts as playing until Stop
    // or the destructor.
    bool IsPlaying() override { return s_->playing; }

private:
    std::shared_ptr<BufferState> s_;
};

class NullDevice : public SoundDevice {
public:
    NullDevice(std::shared_ptr<DeviceState> s, std::set<std::string>& checked)
        : s_(std::move(s)), checked_(checked) {}
    std::unique_ptr<SoundBuffer> CreateSoundBuffer(const std::string& path, const SoundBufferDesc& desc) override {
        // The set is the backend's, shared by its devices. A path enters it only after passing, so
        // a bad file throws at every try.
        if (!checked_.count(path)) {
            Wave w = LoadWave(path);   // throws, naming the file
            if (desc.ctrl3D) RequireMono(w, path);
            checked_.insert(path);
        }
        auto b = std::make_shared<BufferState>();
        b->path = path;
        b->algorithm = desc.algorithm;
        s_->buffers.push_back(b);
        return std::make_unique<NullBuffer>(b);
    }
    void SetListenerPosition(float x, float y, float z) override { s_->listener = {x, y, z}; }
    SoundVector GetListenerPosition() override { return s_->listener; }

private:
    std::shared_ptr<DeviceState> s_;
    std::set<std::string>& checked_;
};
}   // namespace

std::unique_ptr<SoundDevice> NullSoundBackend::CreateDevice(const std::string& name) {
    if (failDevices) throw SoundDeviceError("no sound device");
    auto s = std::make_shared<DeviceState>();
    s->name = name;
    devices.push_back(s);
    return std::make_unique<NullDevice>(s, checkedFiles_);
}
