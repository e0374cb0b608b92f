/*
 * Writes a live session as a script of frame-numbered lines, and hands recorded clock and music
 * readings back on replay. The recorder's wrappers pass calls on to the live objects and note what
 * came back under the frame number read through frame_. Sync comes before a reading is noted: once
 * the number has moved on, it writes out the old frame's clock and music readings. Changes of
 * input are written at once, so within a frame they precede those lines. RecordedClock and
 * RecordedMusic deal the readings out again, frame by frame, in the order they were taken.
 */
#include "platform/sys/session_record.h"
#include <cinttypes>

SessionRecorder::SessionRecorder(Input& input, Clock& clock, OutputFile& out, uint64_t seed, const int64_t* frame)
    : liveInput_(input), liveClock_(clock), out_(out), frame_(frame), input_(*this), clock_(*this) {
    // Results are not looked at here: out_ keeps its first failure, and Start reports it through
    // onFailure_.
    out_.Write(
        "# A live session recorded by tarnix --record; replay it with\n"
        "# tarnix-replay --script FILE (the same program folder and Save/ files).\n");
    out_.Printf("0 seed %" PRIu64 "\n", seed);
    // A file that cannot take even this is known before the first frame.
    out_.Flush();
}

// Finish may still write, so the output file and the frame counter must outlive the recorder.
SessionRecorder::~SessionRecorder() { Finish(); }

void SessionRecorder::FlushAndCheck() {
    if (failed_) return;
    out_.Flush();
    if (!out_.failed()) return;
    // Set before the callback, so the failure is reported once, and Finish, finding finished_ set,
    // does not report it again.
    failed_ = true;
    finished_ = true;   // the game goes on, unrecorded
    if (onFailure_) onFailure_(out_.why());
}

void SessionRecorder::Start() {
    started_ = true;
    current_ = *frame_;
    FlushAndCheck();
}

void SessionRecorder::WriteLines(const std::string& lines) {
    if (finished_) return;
    out_.Write(lines);
    FlushAndCheck();
}

// The last frame has no later Sync to write it out, so its held clock read and its lists are
// written here. A second call does nothing, and a recorder that was never started has no frame to
// write.
void SessionRecorder::Finish() {
    if (finished_) return;
    finished_ = true;
    if (!started_) return;
    CommitPendingRead();
    WriteClockLine();
    out_.Flush();
    if (out_.failed()) {
        failed_ = true;
        if (onFailure_) onFailure_(out_.why());
    }
}

// The order matters: the lists belong to current_ and must be written before it moves on. Clearing
// the flags afterwards makes the first read of each device in the new frame poll the live one
// again.
void SessionRecorder::Sync() {
    if (*frame_ == current_) return;
    CommitPendingRead();
    WriteClockLine();
    FlushAndCheck();
    current_ = *frame_;
    keysRead_ = mouseRead_ = false;
    padRead_ = false;
}

// The newest clock read is held back until another read, a new frame or Finish shows that it
// counts; Spin drops it instead.
void SessionRecorder::CommitPendingRead() {
    if (pendingRead_) readings_.push_back(pendingValue_);
    pendingRead_ = false;
}

// Readings 410 and 416 taken in frame 12 become "12 clock 410 416". An empty list writes no line,
// and a written one is cleared for the next frame.
void SessionRecorder::WriteClockLine() {
    if (!readings_.empty()) {
        out_.Printf("%" PRId64 " clock", current_);
        for (int32_t v : readings_) out_.Printf(" %" PRId32, v);
        out_.Write("\n", 1);
        readings_.clear();
    }
    for (bool length : {false, true}) {
        std::vector<double>& v = length ? lengths_ : positions_;
        if (v.empty()) continue;
        out_.Printf("%" PRId64 " %s", current_, length ? "musiclength" : "music");
        // 17 digits give back the very same double.
        for (double sec : v) out_.Printf(" %.17g", sec);
        out_.Write("\n", 1);
        v.clear();
    }
}

void SessionRecorder::RecordMusic(bool length, double seconds) {
    if (!Recording()) return;
    Sync();
    // Sync may have met a write failure and ended the recording, so this is asked again; the
    // wrappers below do the same.
    if (!Recording()) return;
    (length ? lengths_ : positions_).push_back(seconds);
}

// Only the two calls that return a time are noted, because the game may act on their values; the
// others go straight to the live stream. All streams of one recorder share its two lists.
class SessionRecorder::RecStream : public MusicStream {
public:
    RecStream(SessionRecorder& r, std::unique_ptr<MusicStream> live) : r_(r), live_(std::move(live)) {}
    bool Run() override { return live_->Run(); }
    double CurrentPosition() override {
        const double v = live_->CurrentPosition();
        r_.RecordMusic(false, v);
        return v;
    }
    bool SetCurrentPosition(double s) override { return live_->SetCurrentPosition(s); }
    double StopTime() override {
        const double v = live_->StopTime();
        r_.RecordMusic(true, v);
        return v;
    }
    bool SetVolume(long v) override { return live_->SetVolume(v); }
    bool SetBalance(long b) override { return live_->SetBalance(b); }
    bool SetRate(double r) override { return live_->SetRate(r); }

private:
    SessionRecorder& r_;
    std::unique_ptr<MusicStream> live_;
};

class SessionRecorder::RecMusic : public MusicBackend {
public:
    RecMusic(SessionRecorder& r, MusicBackend& live) : r_(r), live_(live) {}
    std::unique_ptr<MusicStream> Open(const std::string& path, std::string& why) override {
        auto s = live_.Open(path, why);
        if (!s) return nullptr;
        return std::make_unique<RecStream>(r_, std::move(s));
    }
    void SetPaused(bool paused) override { live_.SetPaused(paused); }

private:
    SessionRecorder& r_;
    MusicBackend& live_;
};

// A second call destroys the wrapper that the first one returned.
MusicBackend& SessionRecorder::music(MusicBackend& live) {
    music_ = std::make_unique<RecMusic>(*this, live);
    return *music_;
}

bool SessionRecorder::RecInput::CreateKeyboard() { return r_.liveInput_.CreateKeyboard(); }
bool SessionRecorder::RecInput::CreateMouse() { return r_.liveInput_.CreateMouse(); }

void SessionRecorder::RecInput::ReadKeyboard(KeyState& state) {
    if (!r_.Recording()) {
        r_.liveInput_.ReadKeyboard(state);
        return;
    }
    r_.Sync();
    if (!r_.Recording()) {
        r_.liveInput_.ReadKeyboard(state);
        return;
    }
    // The live keyboard is polled once per frame, and further reads in that frame get the same
    // state. Only changes are written: key 30 going down in frame 12 gives "12 down 30", and
    // nothing more until it comes up.
    if (!r_.keysRead_) {
        r_.liveInput_.ReadKeyboard(r_.keys_);
        r_.keysRead_ = true;
        // The script holds a key from its "down" until its "up", and all it knows
        // of a key is down (0x80) or up.
        std::string down, up;
        for (int k = 0; k < 256; ++k) {
            const uint8_t now = r_.keys_[k] ? 0x80 : 0;
            if (now == r_.recordedKeys_[k]) continue;
            r_.recordedKeys_[k] = now;
            char code[8];
            std::snprintf(code, sizeof code, " %d", k);
            (now ? down : up).append(code);
        }
        if (!down.empty()) r_.out_.Printf("%" PRId64 " down%s\n", r_.current_, down.c_str());
        if (!up.empty()) r_.out_.Printf("%" PRId64 " up%s\n", r_.current_, up.c_str());
    }
    // The caller gets the reduced state, not the raw one, so the game sees now what the script can
    // reproduce.
    state = r_.recordedKeys_;
}

void SessionRecorder::RecInput::ReadMouse(MouseState& state) {
    if (!r_.Recording()) {
        r_.liveInput_.ReadMouse(state);
        return;
    }
    r_.Sync();
    if (!r_.Recording()) {
        r_.liveInput_.ReadMouse(state);
        return;
    }
    // Movement is handed out by the frame's first read only. Later reads in the frame get zero
    // movement, so it is not counted twice, but still the held buttons.
    state = MouseState{};
    if (!r_.mouseRead_) {
        MouseState live;
        r_.liveInput_.ReadMouse(live);
        r_.mouseRead_ = true;
        state.x = live.x;
        state.y = live.y;
        state.z = live.z;
        if (live.x || live.y || live.z)
            r_.out_.Printf("%" PRId64 " mouse %" PRId32 " %" PRId32 " %" PRId32 "\n", r_.current_, live.x, live.y,
                           live.z);
        for (int b = 0; b < 4; ++b) {
            const uint8_t now = live.buttons[b] ? 0x80 : 0;
            if (now == r_.recordedButtons_[b]) continue;
            r_.recordedButtons_[b] = now;
            r_.out_.Printf("%" PRId64 " button %d %s\n", r_.current_, b, now ? "down" : "up");
        }
    }
    state.buttons = r_.recordedButtons_;
}

void SessionRecorder::RecInput::ReadPad(PadState& state) {
    if (!r_.Recording()) {
        r_.liveInput_.ReadPad(state);
        return;
    }
    r_.Sync();
    if (!r_.Recording()) {
        r_.liveInput_.ReadPad(state);
        return;
    }
    if (!r_.padRead_) {
        PadState live;
        r_.liveInput_.ReadPad(live);
        r_.padRead_ = true;
        // Axes are compared and kept at their exact value, unlike buttons, which are reduced to
        // 0x80 or 0. An axis that stays where it is writes no further line.
        for (uint8_t a = 0; a < PadAxis::Count; ++a) {
            if (live.axes[a] == r_.recordedPad_.axes[a]) continue;
            r_.recordedPad_.axes[a] = live.axes[a];
            r_.out_.Printf("%" PRId64 " padaxis %s %d\n", r_.current_, PadAxisName(a), int(live.axes[a]));
        }
        for (uint8_t b = 0; b < PadButton::Count; ++b) {
            const uint8_t now = live.buttons[b] ? 0x80 : 0;
            if (now == r_.recordedPad_.buttons[b]) continue;
            r_.recordedPad_.buttons[b] = now;
            r_.out_.Printf("%" PRId64 " padbutton %s %s\n", r_.current_, PadButtonName(b), now ? "down" : "up");
        }
    }
    state = r_.recordedPad_;
}

// Reads of 400, a Spin, then 410 and 416 in one frame record 410 and 416: the Spin drops 400, the
// read of 416 commits 410, and 416 waits for the next commit. Sync comes first so that a read held
// from an earlier frame is filed under that frame.
int32_t SessionRecorder::RecClock::NowMs() {
    const int32_t v = r_.liveClock_.NowMs();
    if (!r_.Recording()) return v;
    r_.Sync();
    if (!r_.Recording()) return v;
    r_.CommitPendingRead();
    r_.pendingRead_ = true;
    r_.pendingValue_ = v;
    return v;
}

void SessionRecorder::RecClock::Spin() {
    // The read before a Spin failed its wait; the replay never needs it.
    r_.pendingRead_ = false;
    r_.liveClock_.Spin();
}

// When the frame has no reading left, the last one is repeated, so time stands still instead of
// jumping. With 410 and 416 recorded, a third read gives 416 again.
int32_t RecordedClock::NowMs() {
    if (*frame_ != current_) {
        current_ = *frame_;
        cursor_ = 0;
    }
    auto it = readings_.find(current_);
    if (it != readings_.end() && cursor_ < it->second.size()) held_ = it->second[cursor_++];
    return held_;
}

namespace {
// The inner stream still gets every command; its own times are used only where the recording has
// none left for this frame.
class ReplayStream : public MusicStream {
public:
    ReplayStream(RecordedMusic& r, std::unique_ptr<MusicStream> inner) : r_(r), inner_(std::move(inner)) {}
    bool Run() override { return inner_->Run(); }
    double CurrentPosition() override {
        double v = 0;
        return r_.Next(false, v) ? v : inner_->CurrentPosition();
    }
    bool SetCurrentPosition(double s) override { return inner_->SetCurrentPosition(s); }
    double StopTime() override {
        double v = 0;
        return r_.Next(true, v) ? v : inner_->StopTime();
    }
    bool SetVolume(long v) override { return inner_->SetVolume(v); }
    bool SetBalance(long b) override { return inner_->SetBalance(b); }
    bool SetRate(double r) override { return inner_->SetRate(r); }

private:
    RecordedMusic& r_;
    std::unique_ptr<MusicStream> inner_;
};
}   // namespace

std::unique_ptr<MusicStream> RecordedMusic::Open(const std::string& path, std::string& why) {
    auto s = inner_.Open(path, why);
    if (!s) return nullptr;
    return std::make_unique<ReplayStream>(*this, std::move(s));
}

// Positions and lengths have separate cursors, so how the two kinds of read interleave does not
// matter. Streams are not told apart, though: several of them draw on the same list in the order
// they ask.
bool RecordedMusic::Next(bool length, double& seconds) {
    Kind& k = kinds_[length ? 1 : 0];
    if (*frame_ != k.frame) {
        k.frame = *frame_;
        k.cursor = 0;
    }
    auto it = k.readings.find(k.frame);
    if (it == k.readings.end() || k.cursor >= it->second.size()) return false;
    seconds = it->second[k.cursor++];
    return true;
}
