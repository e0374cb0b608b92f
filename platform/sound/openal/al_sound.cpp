#include "platform/sound/openal/al_sound.h"
#include <AL/al.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
// What a channel's buffers need from their device: where its listener stands.
struct Channel {
    SoundVector listener;
    std::vector<class AlBuffer*> live;
};

float Gain(long hundredthsDb) { return std::pow(10.0f, float(std::min(hundredthsDb, 0L)) / 2000.0f); }

class AlBuffer : public SoundBuffer {
public:
    AlBuffer(std::shared_ptr<Channel> channel, unsigned buffer) : channel_(std::move(channel)) {
        alGenSources(1, &source_);
        alSourcei(source_, AL_BUFFER, ALint(buffer));
        // The one OpenAL listener never moves: sources are placed relative to it.
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 1.0f);
        // The cone points ahead of the listener (+z in the game, -z in OpenAL).
        alSource3f(source_, AL_DIRECTION, 0, 0, -1);
        channel_->live.push_back(this);
        Place();
    }
    ~AlBuffer() override {
        alSourceStop(source_);
        alDeleteSources(1, &source_);
        auto& live = channel_->live;
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    void SetMode(Sound3DMode m) override {
        mode_ = m;
        Place();
    }
    void SetConeAngles(unsigned in, unsigned out) override {
        alSourcef(source_, AL_CONE_INNER_ANGLE, float(in));
        alSourcef(source_, AL_CONE_OUTER_ANGLE, float(out));
    }
    void SetConeOutsideVolume(long v) override { alSourcef(source_, AL_CONE_OUTER_GAIN, Gain(v)); }
    void SetMinDistance(float d) override { alSourcef(source_, AL_REFERENCE_DISTANCE, d); }
    void SetPosition(float x, float y, float z) override {
        position_ = {x, y, z};
        Place();
    }
    void SetVolume(long v) override { alSourcef(source_, AL_GAIN, Gain(v)); }
    void Play(bool looping) override {
        alSourcei(source_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        // Playing a sound that plays changes nothing; OpenAL would start it over.
        if (state != AL_PLAYING) alSourcePlay(source_);   // a paused one goes on from where it stopped
    }
    // Paused, not stopped: playing again resumes where the sound was.
    void Stop() override { alSourcePause(source_); }
    bool IsPlaying() override {
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
    int64_t PlayOffset() override {
        ALint at = 0;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &at);
        return at;
    }
    void SetPlayOffset(int64_t frames) override {
        if (frames >= 0 && frames <= INT32_MAX) alSourcei(source_, AL_SAMPLE_OFFSET, static_cast<ALint>(frames));
    }

    // The game's frame is left-handed with +z ahead; OpenAL's is right-handed with
    // -z ahead, and both have +x on the right: only z turns round.
    void Place() {
        SoundVector at = position_;
        if (mode_ == Sound3DMode::Normal) {
            at.x -= channel_->listener.x;
            at.y -= channel_->listener.y;
            at.z -= channel_->listener.z;
        } else if (mode_ == Sound3DMode::Disable) {
            at = {};
        }
        alSource3f(source_, AL_POSITION, at.x, at.y, -at.z);
    }

private:
    std::shared_ptr<Channel> channel_;
    ALuint source_ = 0;
    SoundVector position_;
    Sound3DMode mode_ = Sound3DMode::Normal;
};

class AlDevice : public SoundDevice {
public:
    explicit AlDevice(OpenAlSoundBackend& backend) : backend_(backend), channel_(std::make_shared<Channel>()) {}
    std::unique_ptr<SoundBuffer> CreateSoundBuffer(const std::string& path, const SoundBufferDesc& desc) override {
        unsigned buffer = backend_.BufferFor(path, desc.ctrl3D);
        backend_.output().SetAlgorithm(desc.algorithm);
        return std::make_unique<AlBuffer>(channel_, buffer);
    }
    void SetListenerPosition(float x, float y, float z) override {
        channel_->listener = {x, y, z};
        for (AlBuffer* b : channel_->live) b->Place();
    }
    SoundVector GetListenerPosition() override { return channel_->listener; }

private:
    OpenAlSoundBackend& backend_;
    std::shared_ptr<Channel> channel_;
};
}   // namespace

OpenAlSoundBackend::~OpenAlSoundBackend() {
    if (!output_.IsOpen()) return;
    for (auto& [path, id] : buffers_) {
        ALuint b = id;
        alDeleteBuffers(1, &b);
    }
}

std::unique_ptr<SoundDevice> OpenAlSoundBackend::CreateDevice(const std::string&) {
    std::string why;
    if (!output_.Open(why)) throw SoundDeviceError(why);
    return std::make_unique<AlDevice>(*this);
}

unsigned OpenAlSoundBackend::BufferFor(const std::string& path, bool placedIn3D) {
    auto it = buffers_.find(path);
    if (it != buffers_.end()) return it->second;
    Wave w = LoadWave(path);
    // OpenAL plays a stereo buffer as it is, from nowhere in particular.
    if (placedIn3D) RequireMono(w, path);
    ALuint b = 0;
    alGenBuffers(1, &b);
    alBufferData(b, w.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, w.samples.data(),
                 ALsizei(w.samples.size() * sizeof(int16_t)), w.sampleRate);
    buffers_[path] = b;
    return b;
}
