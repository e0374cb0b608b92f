// libFuzzer entry for the runner's script reader: any text loads or is refused with
// the line, and what loads can be played: each frame's input read, the recorded
// clock waited on as the frame loop paces itself (a wait that spins through the
// virtual clock is a failure, not a slow run), the recorded music read. Also
// compiled into the corpus replay test.
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/sys/session_record.h"
#include "tools/replay/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptedInput input;
    ScriptSession session;
    std::string error;
    if (!LoadScript(text, input, error, &session)) {
        if (error.rfind("script line ", 0) != 0) __builtin_trap();
        return 0;
    }
    int64_t frame = 0;
    RecordedClock clock(session.clock, &frame, 0);
    NullMusicBackend silence;
    RecordedMusic music(silence, session.music, session.musicLength, &frame);
    int64_t last = session.clock.empty() ? 0 : session.clock.rbegin()->first;
    if (!session.music.empty()) last = std::max(last, session.music.rbegin()->first);
    int32_t lastFrameTime = 0;
    for (frame = 0; frame <= std::min<int64_t>(last + 2, 400); ++frame) {
        input.BeginFrame(static_cast<int>(frame));
        // Some frames read no mouse (a dead player's): motion piles up until one does.
        if (frame % 3 != 1) {
            MouseState m;
            input.ReadMouse(m);
        }
        KeyState keys{};
        input.ReadKeyboard(keys);
        int spins = 0;
        while (ElapsedMs(clock.NowMs(), lastFrameTime) < 20) {
            clock.Spin();
            if (++spins > 100000) __builtin_trap();
        }
        lastFrameTime = clock.NowMs();
        double seconds = 0;
        while (music.Next(false, seconds) || music.Next(true, seconds)) {}
    }
    return 0;
}
