/*
 * Owns the OpenAL device and context that the streamers play through, and keeps those streamers
 * fed. Open makes both; a real device then gets a thread that calls each streamer's Service about
 * every 10 ms, while a loopback device has no thread and does so inside Render, just before
 * mixing. One mutex covers the streamer list and the Service calls, so a streamer must not add or
 * remove itself from within Service.
 */
#define AL_ALEXT_PROTOTYPES
#include "platform/sound/openal/al_output.h"
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

extern "C" {
static void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
}

namespace {
ALCdevice* Dev(void* p) { return static_cast<ALCdevice*>(p); }

// On a machine without a sound card ALSA's library prints its own error lines while
// OpenAL Soft probes it, before the game says once that it has no sound. When
// OpenAL's log is off, so are those: libasound is loaded here as OpenAL Soft loads
// it, and the one library instance shares its error handler. It stays loaded.
void QuietAlsaWhenOpenAlIsQuiet() {
    const char* level = std::getenv("ALSOFT_LOGLEVEL");
    if (!level || std::strcmp(level, "0") != 0) return;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    // Looked up by name at run time; without the library or the symbol, ALSA's messages simply
    // stay on.
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(IgnoreAlsaError);
}
}   // namespace

AlOutput::AlOutput(Kind kind, std::string deviceName) : kind_(kind), name_(std::move(deviceName)) {}

AlOutput::~AlOutput() {
    // The thread must end before the context goes, since Service makes OpenAL calls. The flag is
    // set under the lock so the loop cannot miss it between its test and its wait, and the lock is
    // let go before join because the loop needs it to finish.
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    if (context_) {
        // OpenAL wants this order: a context is released before it is destroyed, and a device
        // closes only once its contexts are gone.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(Dev(device_));
}

// Key and value pairs ended by a single 0. A loopback device with HrtfFull and both extensions
// gets five pairs and the 0, 11 numbers in all.
std::vector<int> AlOutput::Attributes(Sound3DAlgorithm algorithm) const {
    std::vector<int> a;
    a.reserve(16);
    auto add = [&a](int key, int value) {
        a.push_back(key);
        a.push_back(value);
    };
    if (kind_ == Kind::Loopback) {
        // Mixed as floats and rounded here: no dither, the same samples every run.
        add(ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT);
        add(ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT);
        add(ALC_FREQUENCY, kLoopbackRate);
    }
    if (alcIsExtensionPresent(Dev(device_), "ALC_SOFT_HRTF")) {
        switch (algorithm) {
            case Sound3DAlgorithm::NoVirtualization: add(ALC_HRTF_SOFT, ALC_FALSE); break;
            case Sound3DAlgorithm::HrtfLight:
            case Sound3DAlgorithm::HrtfFull: add(ALC_HRTF_SOFT, ALC_TRUE); break;
            // With no key added, OpenAL's own settings decide about HRTF.
            case Sound3DAlgorithm::Default: break;
        }
    }
    // A limiter would squash loud moments unevenly; levels are the game's to keep.
    if (alcIsExtensionPresent(Dev(device_), "ALC_SOFT_output_limiter")) add(ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE);
    a.push_back(0);
    return a;
}

bool AlOutput::Open(std::string& why) {
    // The device is tried once; later calls repeat the first outcome and its reason.
    if (tried_) {
        why = why_;
        return context_ != nullptr;
    }
    tried_ = true;
    const char* name = name_.empty() ? nullptr : name_.c_str();
    if (kind_ == Kind::Device) QuietAlsaWhenOpenAlIsQuiet();
    device_ = kind_ == Kind::Loopback ? alcLoopbackOpenDeviceSOFT(name) : alcOpenDevice(name);
    if (!device_) {
        why_ = kind_ == Kind::Loopback
                   ? "OpenAL Soft has no loopback device"
                   : "OpenAL cannot open " + (name_.empty() ? std::string("the default device") : name_);
        why = why_;
        return false;
    }
    std::vector<int> attrs = Attributes(algorithm_);
    ALCcontext* c = alcCreateContext(Dev(device_), attrs.data());
    if (!c || !alcMakeContextCurrent(c)) {
        if (c) alcDestroyContext(c);
        alcCloseDevice(Dev(device_));
        // Cleared so that the destructor does not close the device a second time.
        device_ = nullptr;
        why_ = "OpenAL cannot make a context on the device";
        why = why_;
        return false;
    }
    context_ = c;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    // A pause asked for before the device was open has only set the flag; it takes effect here.
    if (paused_ && kind_ == Kind::Device) alcDevicePauseSOFT(Dev(device_));
    if (kind_ == Kind::Device) thread_ = std::thread([this] { ServiceLoop(); });
    return true;
}

bool AlOutput::Reset(Sound3DAlgorithm algorithm) {
    std::vector<int> attrs = Attributes(algorithm);
    return alcResetDeviceSOFT(Dev(device_), attrs.data()) == ALC_TRUE;
}

void AlOutput::SetAlgorithm(Sound3DAlgorithm algorithm) {
    if (!context_ || algorithm == algorithm_) return;
    algorithm_ = algorithm;
    if (!alcIsExtensionPresent(Dev(device_), "ALC_SOFT_HRTF")) return;
    Reset(algorithm);
    if (algorithm != Sound3DAlgorithm::HrtfLight && algorithm != Sound3DAlgorithm::HrtfFull) return;
    // Asking for HRTF does not guarantee it, so the outcome is read back from the device.
    ALCint status = 0;
    alcGetIntegerv(Dev(device_), ALC_HRTF_STATUS_SOFT, 1, &status);
    if (status == ALC_HRTF_ENABLED_SOFT) {
        const ALCchar* which = alcGetString(Dev(device_), ALC_HRTF_SPECIFIER_SOFT);
        std::fprintf(stderr, "TarnixEngine: 3-D sound with HRTF (%s)\n", which ? which : "unnamed");
    } else {
        std::fprintf(stderr, "TarnixEngine: 3-D sound without HRTF: the device does not support it (status %d)\n",
                     int(status));
    }
}

void AlOutput::SetPaused(bool paused) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused == paused_) return;
    paused_ = paused;
    // A loopback device mixes only when asked: Render leaves it alone instead.
    if (!device_ || kind_ != Kind::Device) return;
    if (paused) alcDevicePauseSOFT(Dev(device_));
    else alcDeviceResumeSOFT(Dev(device_));
}

void AlOutput::Render(int16_t* out, int frames) {
    if (kind_ != Kind::Loopback || frames <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // While paused the streamers are not serviced and nothing is mixed, so they keep their place
    // under the silence.
    if (!context_ || paused_) {
        std::fill(out, out + 2 * frames, int16_t(0));
        return;
    }
    for (AlStreamer* s : streamers_) s->Service();
    if (mix_.size() < 2 * size_t(frames)) mix_.resize(2 * size_t(frames));
    alcRenderSamplesSOFT(Dev(device_), mix_.data(), frames);
    // Clamping comes first so that loud peaks flatten instead of wrapping round: 1.5 gives 32767,
    // -1.0 gives -32767.
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = int16_t(std::lrint(std::clamp(mix_[size_t(i)], -1.0f, 1.0f) * 32767.0f));
}

void AlOutput::AddStreamer(AlStreamer* s) {
    std::lock_guard<std::mutex> lock(mutex_);
    streamers_.push_back(s);
}

// Taking the lock waits out a Service call in progress, so once this returns the caller can
// destroy the streamer.
void AlOutput::RemoveStreamer(AlStreamer* s) {
    std::lock_guard<std::mutex> lock(mutex_);
    streamers_.erase(std::remove(streamers_.begin(), streamers_.end(), s), streamers_.end());
}

// A real device mixes on its own; the streams only need topping up well before
// their queued buffers run out.
void AlOutput::ServiceLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        for (AlStreamer* s : streamers_) s->Service();
        // The wait gives up the lock, which is when other threads get their turn; waking early
        // just means an extra round of Service.
        wake_.wait_for(lock, std::chrono::milliseconds(10));
    }
}
