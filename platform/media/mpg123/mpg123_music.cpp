#include "platform/media/mpg123/mpg123_music.h"
#include <AL/al.h>
#include <AL/alext.h>
#include <mpg123.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include "platform/sys/files.h"

namespace {
constexpr int kBuffers = 6;
constexpr size_t kFramesPerBuffer = 4096;   // about 0.2 s at 22,050 Hz: 1.1 s queued

class Mpg123Stream : public MusicStream, public AlStreamer {
public:
    Mpg123Stream(AlOutput& output, mpg123_handle* mh, long rate, off_t length)
        : output_(output), mh_(mh), rate_(rate), length_(length) {
        pcm_.resize(kFramesPerBuffer * 2);
        alGenSources(1, &source_);
        alGenBuffers(kBuffers, ids_.data());
        // Not a sound in the level: left and right go straight to the two speakers at
        // full volume, as a media player plays them. A centred 3-D source would come out
        // some 4 dB down on each side, and coloured by the HRTF when that is on.
        if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source_, AL_POSITION, 0, 0, 0);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
        Refill();   // nobody else knows the stream yet
        output_.AddStreamer(this);
    }
    ~Mpg123Stream() override {
        output_.RemoveStreamer(this);
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
        alDeleteBuffers(kBuffers, ids_.data());
        mpg123_close(mh_);
        mpg123_delete(mh_);
    }

    bool Run() override {
        std::lock_guard<std::mutex> lock(output_.mutex());
        running_ = true;
        PlayIfQueued();
        return true;
    }
    double CurrentPosition() override {
        std::lock_guard<std::mutex> lock(output_.mutex());
        return double(PositionFrames()) / double(rate_);
    }
    bool SetCurrentPosition(double seconds) override {
        std::lock_guard<std::mutex> lock(output_.mutex());
        return Restart(std::clamp<off_t>(off_t(std::llround(seconds * double(rate_))), 0, length_));
    }
    double StopTime() override { return double(length_) / double(rate_); }
    bool SetVolume(long hundredthsDb) override {
        alSourcef(source_, AL_GAIN, Gain(hundredthsDb));
        return true;
    }
    // -10000 .. 10000: the right (below 0) or the left (above 0) side is turned down by
    // that many hundredths of a decibel; the other side stays at full volume.
    bool SetBalance(long balance) override {
        std::lock_guard<std::mutex> lock(output_.mutex());
        balance = std::clamp(balance, -10000L, 10000L);
        const std::array<float, 2> side = {Gain(-std::max(balance, 0L)), Gain(std::min(balance, 0L))};
        if (side == side_) return true;
        side_ = side;
        // What is queued was made with the old balance: queue again from here.
        return Restart(PositionFrames());
    }
    bool SetRate(double rate) override {
        alSourcef(source_, AL_PITCH, float(rate));
        return rate > 0;
    }

    // Called with the output's lock held.
    void Service() override {
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0; --processed) {
            ALuint id = 0;
            alSourceUnqueueBuffers(source_, 1, &id);
            queueStart_ += framesIn_[Slot(id)];
            inQueue_[Slot(id)] = false;
            --queued_;
        }
        Refill();
        if (running_ && queued_ == 0 && decodedAll_) ended_ = true;
        if (running_) PlayIfQueued();   // after an underrun too
    }

private:
    static float Gain(long hundredthsDb) { return std::pow(10.0f, float(std::min(hundredthsDb, 0L)) / 2000.0f); }

    // Empties the queue and fills it again from file frame `frame`; the lock is held.
    bool Restart(off_t frame) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        queued_ = 0;
        inQueue_.fill(false);
        decodedAll_ = false;
        off_t at = mpg123_seek(mh_, frame, SEEK_SET);
        queueStart_ = at >= 0 ? at : frame;
        ended_ = false;
        Refill();
        if (running_) PlayIfQueued();
        return at >= 0;
    }

    size_t Slot(ALuint id) const { return size_t(std::find(ids_.begin(), ids_.end(), id) - ids_.begin()); }

    // Everything already played plus where the source is in its queue; at the end
    // the source has stopped and reports nothing, so the end is the length.
    off_t PositionFrames() {
        if (ended_) return length_;
        ALint state = 0, offset = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            // It has played all it was given (the end, or ran dry), and a stopped
            // source reports no offset: it stands at the end of its queue.
            off_t end = queueStart_;
            for (size_t i = 0; i < ids_.size(); ++i)
                if (inQueue_[i]) end += framesIn_[i];
            return std::min(end, length_);
        }
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
        return std::min(queueStart_ + off_t(offset), length_);
    }

    void PlayIfQueued() {
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING && queued_ > 0) alSourcePlay(source_);
    }

    // Fills every free buffer with the next stretch of the file.
    void Refill() {
        while (queued_ < kBuffers && !decodedAll_) {
            size_t done = 0;
            unsigned char* out = reinterpret_cast<unsigned char*>(pcm_.data());
            size_t want = pcm_.size() * sizeof(int16_t);
            int rc = MPG123_OK;
            while (done < want) {
                size_t got = 0;
                rc = mpg123_read(mh_, out + done, want - done, &got);
                done += got;
                if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
            }
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) decodedAll_ = true;
            size_t frames = done / (2 * sizeof(int16_t));
            if (frames == 0) break;
            if (side_[0] != 1.0f || side_[1] != 1.0f)
                for (size_t i = 0; i < 2 * frames; ++i)
                    pcm_[i] = int16_t(std::lrint(float(pcm_[i]) * side_[i & 1]));
            size_t slot = size_t(std::find(inQueue_.begin(), inQueue_.end(), false) - inQueue_.begin());
            ALuint id = ids_[slot];
            alBufferData(id, AL_FORMAT_STEREO16, pcm_.data(), ALsizei(frames * 2 * sizeof(int16_t)),
                         ALsizei(rate_));
            framesIn_[slot] = off_t(frames);
            inQueue_[slot] = true;
            alSourceQueueBuffers(source_, 1, &id);
            ++queued_;
        }
    }

    AlOutput& output_;
    mpg123_handle* mh_;
    long rate_;
    off_t length_;   // frames
    std::vector<int16_t> pcm_;
    ALuint source_ = 0;
    std::array<ALuint, kBuffers> ids_{};
    std::array<off_t, kBuffers> framesIn_{};
    std::array<bool, kBuffers> inQueue_{};
    int queued_ = 0;
    off_t queueStart_ = 0;   // the file frame the oldest queued buffer starts at
    bool running_ = false, decodedAll_ = false, ended_ = false;
    std::array<float, 2> side_ = {1.0f, 1.0f};   // the balance's gain on left and right
};

struct Mpg123Library {
    bool ok = mpg123_init() == MPG123_OK;
};

// Opens `path` for 16-bit stereo decoding at its own rate (a mono file comes out on
// both sides) and finds its exact length; null (with the reason, naming the file)
// when it is not a playable MP3.
mpg123_handle* OpenMp3(const std::string& path, std::string& why, long& rate, off_t& length) {
    static Mpg123Library library;   // once per process, as the library asks
    (void)library;
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) {
        why = path + ": the MP3 decoder cannot start (" + mpg123_plain_strerror(err) + ")";
        return nullptr;
    }
    auto fail = [&](const std::string& what) -> mpg123_handle* {
        why = path + ": " + what;
        mpg123_close(mh);
        mpg123_delete(mh);
        return nullptr;
    };
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_STEREO, 0);
    // After a seek the decoder needs a few frames behind it, or the sound starts late.
    mpg123_param(mh, MPG123_PREFRAMES, 8, 0);
    // A FIFO would block the open for ever; a directory would read as no MP3 at all.
    if (const std::string problem = RegularFileProblem(path); !problem.empty())
        return fail(problem.rfind("is ", 0) == 0 ? problem + ", so it cannot be music"
                                                 : "cannot open the music file (" + problem + ")");
    if (mpg123_open(mh, path.c_str()) != MPG123_OK)
        return fail(std::string("cannot open the music file (") + mpg123_strerror(mh) + ")");
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0)
        return fail("not a playable MP3 file");
    mpg123_format_none(mh);
    if (mpg123_format(mh, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || channels != 2)
        return fail("an MP3 format the player cannot take");
    mpg123_scan(mh);   // the exact length, also of files without a length tag
    length = mpg123_length(mh);
    if (length <= 0) return fail("not a playable MP3 file (no length)");
    mpg123_seek(mh, 0, SEEK_SET);
    // Another kind of file can hold a few bytes that look like an MP3 frame; the
    // decoder then gives up on what follows. Its first second must decode.
    std::vector<unsigned char> pcm(size_t(rate) * 2 * sizeof(int16_t));
    size_t decoded = 0;
    int rc = MPG123_OK;
    while (decoded < pcm.size() && (rc == MPG123_OK || rc == MPG123_NEW_FORMAT)) {
        size_t got = 0;
        rc = mpg123_read(mh, pcm.data() + decoded, pcm.size() - decoded, &got);
        decoded += got;
    }
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT && rc != MPG123_DONE)
        return fail("not a playable MP3 file (it does not decode within its first second)");
    mpg123_seek(mh, 0, SEEK_SET);
    return mh;
}

// Plays nothing and decodes nothing: knows its length and moves only when told.
class SilentStream : public MusicStream {
public:
    SilentStream(std::vector<MusicStream*>& list, long rate, off_t length)
        : list_(list), rate_(rate), length_(length) {
        list_.push_back(this);
    }
    ~SilentStream() override {
        list_.erase(std::find(list_.begin(), list_.end(), static_cast<MusicStream*>(this)));
    }
    bool Run() override {
        running_ = true;
        return true;
    }
    double CurrentPosition() override { return double(at_) / double(rate_); }
    bool SetCurrentPosition(double s) override {
        at_ = std::clamp<off_t>(off_t(std::llround(s * double(rate_))), 0, length_);
        return true;
    }
    double StopTime() override { return double(length_) / double(rate_); }
    bool SetVolume(long) override { return true; }
    bool SetBalance(long) override { return true; }
    bool SetRate(double r) override {
        rate_scale_ = r;
        return r > 0;
    }
    void Advance(double seconds) {
        if (running_)
            at_ = std::min<off_t>(length_, at_ + off_t(std::llround(seconds * rate_scale_ * double(rate_))));
    }

private:
    std::vector<MusicStream*>& list_;
    long rate_;
    off_t length_, at_ = 0;
    double rate_scale_ = 1.0;
    bool running_ = false;
};
}   // namespace

Mpg123MusicBackend::Mpg123MusicBackend(AlOutput& output) : output_(output) {}

Mpg123MusicBackend::~Mpg123MusicBackend() = default;

std::unique_ptr<MusicStream> Mpg123MusicBackend::Open(const std::string& path, std::string& why) {
    if (!output_.Open(why)) return nullptr;
    long rate = 0;
    off_t length = 0;
    mpg123_handle* mh = OpenMp3(path, why, rate, length);
    if (!mh) return nullptr;
    return std::make_unique<Mpg123Stream>(output_, mh, rate, length);
}

SilentMusicBackend::~SilentMusicBackend() = default;

std::unique_ptr<MusicStream> SilentMusicBackend::Open(const std::string& path, std::string& why) {
    long rate = 0;
    off_t length = 0;
    mpg123_handle* mh = OpenMp3(path, why, rate, length);
    if (!mh) return nullptr;
    mpg123_close(mh);
    mpg123_delete(mh);
    return std::make_unique<SilentStream>(streams_, rate, length);
}

void SilentMusicBackend::Advance(double seconds) {
    if (paused_) return;
    for (MusicStream* s : streams_) static_cast<SilentStream*>(s)->Advance(seconds);
}
