// A live session written down as a tarnix-replay script, and the clock that plays
// its readings back, so a player's run can be replayed frame for frame.
//
// The script gains three commands next to the input ones:
//   0 seed S            the seed of the game's random source
//   F clock T1 T2 ...   the clock readings frame F took, in order (ms)
//   F music P1 P2 ...   the music positions frame F read, in order (seconds)
//   F musiclength L...  the music lengths frame F read (the live decoder's, which
//                       a replay's music backend need not match)
// A busy wait's failing reads are not kept: each one is followed by a Spin, and
// the replayed wait is satisfied by its first read, the one that ended it live.
// A recording that cannot be written (a full disk) stops: the game goes on with
// the live input, clock and music, and the failure handler is told once.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "platform/input/input.h"
#include "platform/media/music.h"
#include "platform/sys/clock.h"
#include "platform/sys/output_file.h"

class SessionRecorder {
public:
    // Writes to `out` (opened and closed by the caller, flushed once per frame).
    // `frame` is the game's frame counter: what is read while it holds F belongs
    // to frame F.
    SessionRecorder(Input& input, Clock& clock, OutputFile& out, uint64_t seed, const int64_t* frame);
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // The wrappers the game is given in place of the live input and clock. Before
    // Start they pass everything through and record nothing.
    Input& input() { return input_; }
    Clock& clock() { return clock_; }
    // The music the game is given: streams of `live` whose positions are recorded.
    MusicBackend& music(MusicBackend& live);
    // Called once, with the reason, when the recording cannot be written; from then
    // on nothing more is recorded.
    void SetFailureHandler(std::function<void(const std::string& why)> handler) {
        onFailure_ = std::move(handler);
    }
    // From here on (the first frame) everything read is recorded.
    void Start();
    // Lines of frame 0 beside the input (what the session was recorded with), each
    // ending in '\n'; written and flushed at once.
    void WriteLines(const std::string& lines);
    // Writes what is still held (the last frame's clock readings) and flushes.
    void Finish();
    bool failed() const { return failed_; }

private:
    class RecInput : public Input {
    public:
        explicit RecInput(SessionRecorder& r) : r_(r) {}
        bool CreateKeyboard() override;
        bool CreateMouse() override;
        void ReadKeyboard(KeyState& state) override;
        void ReadMouse(MouseState& state) override;
        void ReadPad(PadState& state) override;

    private:
        SessionRecorder& r_;
    };
    class RecClock : public Clock {
    public:
        explicit RecClock(SessionRecorder& r) : r_(r) {}
        int32_t NowMs() override;
        void Spin() override;
        // The time away is the live clock's to leave out; nothing is read or recorded.
        void Pause() override { r_.liveClock_.Pause(); }
        void Resume() override { r_.liveClock_.Resume(); }

    private:
        SessionRecorder& r_;
    };
    class RecMusic;
    class RecStream;
    friend class RecInput;
    friend class RecClock;
    friend class RecStream;

    // Moves the recording on to the game's current frame.
    void Sync();
    void CommitPendingRead();
    void WriteClockLine();
    void RecordMusic(bool length, double seconds);
    // Flushes; on the first failure stops recording and tells the handler.
    void FlushAndCheck();
    bool Recording() const { return started_ && !finished_; }

    Input& liveInput_;
    Clock& liveClock_;
    OutputFile& out_;
    std::function<void(const std::string&)> onFailure_;
    bool failed_ = false;
    const int64_t* frame_;
    RecInput input_;
    RecClock clock_;
    bool started_ = false, finished_ = false;
    int64_t current_ = -1;
    // What the game saw this frame: the script gives each frame one keyboard
    // state and one mouse motion, so later reads in the frame get the same keys
    // and no motion (the motion waits for the next frame, as it would in SDL).
    bool keysRead_ = false, mouseRead_ = false;
    KeyState keys_{}, recordedKeys_{};
    std::array<uint8_t, 4> buttons_{}, recordedButtons_{};
    // The pad as the keys: read once a frame, written as padaxis / padbutton changes.
    bool padRead_ = false;
    PadState recordedPad_;
    std::vector<int32_t> readings_;
    std::vector<double> positions_, lengths_;
    std::unique_ptr<MusicBackend> music_;
    bool pendingRead_ = false;
    int32_t pendingValue_ = 0;
};

// Plays back recorded readings: frame F's reads get frame F's readings in order,
// then the last one again. A Spin moves the held time on by 1 ms so a wait the
// recording does not cover (a hand-written script, frames past the end) ends.
class RecordedClock : public Clock {
public:
    RecordedClock(std::map<int64_t, std::vector<int32_t>> readings, const int64_t* frame, int32_t startMs = 0)
        : readings_(std::move(readings)), frame_(frame), held_(startMs) {}
    int32_t NowMs() override;
    void Spin() override { held_ = static_cast<int32_t>(static_cast<uint32_t>(held_) + 1); }

private:
    std::map<int64_t, std::vector<int32_t>> readings_;
    const int64_t* frame_;
    int64_t current_ = -1;
    size_t cursor_ = 0;
    int32_t held_;
};

// Plays back recorded music positions over the streams of another backend: frame
// F's reads get frame F's positions in order; frames without any read the stream.
class RecordedMusic : public MusicBackend {
public:
    using Readings = std::map<int64_t, std::vector<double>>;
    RecordedMusic(MusicBackend& inner, Readings positions, Readings lengths, const int64_t* frame)
        : inner_(inner), frame_(frame) {
        kinds_[0].readings = std::move(positions);
        kinds_[1].readings = std::move(lengths);
    }
    std::unique_ptr<MusicStream> Open(const std::string& path, std::string& why) override;
    void SetPaused(bool paused) override { inner_.SetPaused(paused); }
    // The next recorded position (or length) of the current frame, if one is left.
    bool Next(bool length, double& seconds);

private:
    struct Kind {
        Readings readings;
        int64_t frame = -1;
        size_t cursor = 0;
    };
    MusicBackend& inner_;
    const int64_t* frame_;
    Kind kinds_[2];
};
