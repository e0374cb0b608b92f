/*
 * Parses a replay script line by line, sending key, mouse and pad events to the ScriptedInput and
 * gathering the seed, clock and music readings and setup data in the optional ScriptSession.
 * Integers are range-checked before they are narrowed, and the first bad line ends the load with
 * its number in the error. Events from earlier lines have already been sent by then. Clock
 * readings collect in a local map, are checked there against their neighbours in time, and reach
 * the session only after the last line has passed.
 */
#include "tools/replay/script.h"
#include "platform/sys/excerpt.h"
#include <array>
#include <climits>
#include <iterator>
#include <map>
#include <unordered_set>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

// Accepts a word only if stol uses all of it, so "12x" and "0x10" fail, and only if the value lies
// in lo..hi, both ends included. Text that is no number, or that overflows long, makes stol throw,
// which also ends as false. On failure out keeps its old value.
static bool ToInt(const std::string& s, long lo, long hi, long& out) {
    try {
        size_t used = 0;
        long v = std::stol(s, &used, 10);
        if (used != s.size() || v < lo || v > hi) return false;
        out = v;
        return true;
    } catch (const std::exception&) { return false; }
}

namespace {
// Far more than a hand moves a mouse in 20 ms, and summed in 32 bits without overflow
// however many lines a frame has.
constexpr long kMaxMotion = 1000000;
// About 12 days: a recorded clock starts near 0 and only goes forward, and what is
// left above it lets the frames after the recording move the held time on.
constexpr long kMaxClockMs = (1L << 30) - 1;

// The readings already taken that a new reading of frame `f` must follow and
// precede; "" when it may be taken, else why not.
std::string ClockOrderProblem(const std::map<int64_t, std::vector<int32_t>>& clock, int64_t f,
                              const std::vector<int32_t>& readings) {
    // Finds the first frame at or after f. With 100 120 read in frame 5 and 200 in frame 9, a line
    // for frame 7 with 130 210 lands on frame 9, starts from frame 5's last reading, 120, and is
    // refused at the end because 210 is above 200.
    auto at = clock.lower_bound(f);
    // Before: frame f's own readings so far, else the last frame before it.
    const std::vector<int32_t>* before = nullptr;
    int64_t beforeFrame = 0;
    if (at != clock.end() && at->first == f) {
        before = &at->second;
        beforeFrame = f;
    } else if (at != clock.begin()) {
        before = &std::prev(at)->second;
        beforeFrame = std::prev(at)->first;
    }
    // If f already has readings, at is f itself and the new ones go behind them, so the neighbour
    // to stay below is one frame further on.
    auto after = at != clock.end() && at->first == f ? std::next(at) : at;
    bool haveLast = before != nullptr;
    // Taking back() here and front() below needs lists that are never empty. LoadScript keeps to
    // that by refusing a clock line without readings before it adds an entry.
    int32_t last = before ? before->back() : 0;
    int64_t lastFrame = beforeFrame;
    for (int32_t r : readings) {
        // Equal readings pass; only a smaller one is refused.
        if (haveLast && r < last)
            return "clock reading " + std::to_string(r) + " goes back in time from " + std::to_string(last) +
                   " (read in frame " + std::to_string(lastFrame) + "): the clock never goes back";
        haveLast = true;
        last = r;
        lastFrame = f;
    }
    // The last reading is enough to test, since the loop has shown that none before it is larger.
    if (after != clock.end() && last > after->second.front())
        return "clock reading " + std::to_string(last) + " is later than " +
               std::to_string(after->second.front()) + ", read after it in frame " + std::to_string(after->first) +
               ": the clock never goes back";
    return "";
}
}   // namespace

// Lines need not be sorted by frame: the maps order clock and music by frame number, and further
// lines for a frame append to its lists. Without a session the same checks run and the session
// data is dropped.
bool LoadScript(const std::string& text, ScriptedInput& input, std::string& error, ScriptSession* session) {
    std::map<int64_t, std::vector<int32_t>> clock;
    std::map<int64_t, std::array<int64_t, 3>> motion;   // each frame's sums
    // Lives outside the loop and apart from the session, so a repeated path is found even when
    // each line fills its own scratch record.
    std::unordered_set<std::string> contentPaths;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in the text.
        ++number;
        // A '#' cuts the line wherever it stands, even inside a word, so no argument can contain
        // one.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = "script line " + std::to_string(number) + ": " + why;
            return false;
        };
        long frame = 0;
        // The upper limit also keeps the narrowing to int below lossless.
        if (!ToInt(w[0], 0, 100000000, frame)) return fail(Excerpt(w[0]) + " is not a frame number");
        if (w.size() < 2) return fail("a command is missing after the frame number");
        const std::string& cmd = w[1];
        int f = static_cast<int>(frame);
        if (cmd == "down" || cmd == "up") {
            if (w.size() < 3) return fail(cmd + " needs at least one key code");
            for (size_t i = 2; i < w.size(); ++i) {
                long code = 0;
                if (!ToInt(w[i], 0, 255, code)) return fail(Excerpt(w[i]) + " is not a key code 0..255");
                if (cmd == "down") input.KeyDown(f, static_cast<uint8_t>(code));
                else input.KeyUp(f, static_cast<uint8_t>(code));
            }
        } else if (cmd == "mouse") {
            long dx = 0, dy = 0, wheel = 0;
            if (w.size() < 4 || w.size() > 5) return fail("mouse takes DX DY [WHEEL]");
            // The full range of long passes here, so a number that is merely too big gets the
            // message about the motion limit instead.
            if (!ToInt(w[2], LONG_MIN, LONG_MAX, dx) || !ToInt(w[3], LONG_MIN, LONG_MAX, dy) ||
                (w.size() == 5 && !ToInt(w[4], LONG_MIN, LONG_MAX, wheel)))
                return fail("mouse motion must be whole numbers");
            std::array<int64_t, 3>& sum = motion[f];
            const long values[3] = {dx, dy, wheel};
            // The running sum is tested after each line. DX 600000 followed by 500000 in the same
            // frame fails at 1100000, even if a third line would bring it back down.
            for (int i = 0; i < 3; ++i) {
                const bool inRange = values[i] >= -kMaxMotion && values[i] <= kMaxMotion;
                if (inRange) sum[i] += values[i];   // in 64 bits, from values known to be small
                if (!inRange || sum[i] < -kMaxMotion || sum[i] > kMaxMotion)
                    return fail("the mouse motion of frame " + std::to_string(f) + " goes past " +
                                std::to_string(kMaxMotion) + " either way (" +
                                "DX DY WHEEL add up over the frame's lines)");
            }
            input.Mouse(f, static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(wheel));
        } else if (cmd == "button") {
            long b = 0;
            if (w.size() != 4 || !ToInt(w[2], 0, 3, b) || (w[3] != "down" && w[3] != "up"))
                return fail("button takes B (0..3) and down or up");
            input.Button(f, static_cast<uint8_t>(b), w[3] == "down");
        } else if (cmd == "padaxis") {
            long v = 0;
            // Count doubles as the refusal value, so one test covers both a wrong number of words
            // and a name that maps to Count.
            const uint8_t axis = w.size() == 4 ? PadAxisFromName(w[2]) : uint8_t{PadAxis::Count};
            if (axis == PadAxis::Count)
                return fail(
                    "padaxis takes an axis (leftx lefty rightx righty lefttrigger righttrigger) and a value");
            if (!ToInt(w[3], -32768, 32767, v)) return fail(Excerpt(w[3]) + " is not an axis value -32768..32767");
            input.PadAxisTo(f, axis, static_cast<int16_t>(v));
        } else if (cmd == "padbutton") {
            const uint8_t button = w.size() == 4 ? PadButtonFromName(w[2]) : uint8_t{PadButton::Count};
            // The order matters: with any other number of words button is Count, and the test
            // stops before it reads w[3].
            if (button == PadButton::Count || (w[3] != "down" && w[3] != "up"))
                return fail(
                    "padbutton takes a button (a b x y back guide start leftstick rightstick leftshoulder "
                    "rightshoulder dpup dpdown dpleft dpright) and down or up");
            input.PadButtonAt(f, button, w[3] == "down");
        } else if (cmd == "seed") {
            unsigned long long seed = 0;
            size_t used = 0;
            try {
                seed = std::stoull(w.size() == 3 ? w[2] : "", &used, 10);
            } catch (const std::exception&) { used = 0; }
            // stoull accepts a minus sign and wraps the value round, so "-5" has to be caught by
            // its first character. The size test comes first because w[2] may not exist.
            if (w.size() != 3 || used != w[2].size() || w[2][0] == '-') return fail("seed takes one whole number");
            if (session) {
                session->hasSeed = true;
                session->seed = seed;
            }
        } else if (cmd == "clock") {
            if (w.size() < 3) return fail("clock needs at least one reading");
            std::vector<int32_t> readings;
            for (size_t i = 2; i < w.size(); ++i) {
                long ms = 0;
                if (!ToInt(w[i], 0, kMaxClockMs, ms))
                    return fail(Excerpt(w[i]) + " is not a clock reading in ms (0 to " +
                                std::to_string(kMaxClockMs) + ")");
                readings.push_back(static_cast<int32_t>(ms));
            }
            // A reading back in time would have a frame wait for the clock to come round
            // again, one virtual millisecond a spin.
            if (const std::string why = ClockOrderProblem(clock, f, readings); !why.empty()) return fail(why);
            // Only now may the entry be made: operator[] inserts an empty list, and the check
            // above would call back() on it.
            auto& into = clock[f];
            into.insert(into.end(), readings.begin(), readings.end());
        } else if (cmd == "music" || cmd == "musiclength") {
            if (w.size() < 3) return fail(cmd + " needs at least one reading");
            std::vector<double> positions;
            for (size_t i = 2; i < w.size(); ++i) {
                double s = 0;
                size_t used = 0;
                try {
                    s = std::stod(w[i], &used);
                } catch (const std::exception&) { used = 0; }
                // stod also reads "inf" and "nan", which the finite test turns away. Order and
                // sign are not checked, unlike for the clock.
                if (used != w[i].size() || !std::isfinite(s))
                    return fail(Excerpt(w[i]) + " is not a time in seconds");
                positions.push_back(s);
            }
            if (session) {
                auto& into = (cmd == "music" ? session->music : session->musicLength)[f];
                into.insert(into.end(), positions.begin(), positions.end());
            }
        } else if (cmd == "settings" || cmd == "content") {
            if (f != 0) return fail(cmd + " belongs to frame 0, the start the recording was made from");
            // Without a session the line is still parsed and checked, into a record that is thrown
            // away.
            RecordedWith scratch;
            RecordedWith& into = session ? session->recordedWith : scratch;
            std::string why;
            if (cmd == "settings") {
                if (w.size() != 4) return fail("settings takes a file name and its text, one word");
                if (!AddRecordedSettings(into, w[2], w[3], why)) return fail(why);
            } else {
                if (w.size() != 5) return fail("content takes SIZE HASH PATH");
                ContentFile file;
                if (!ParseContentFile(w[2] + " " + w[3] + " " + w[4], file, why)) return fail(why);
                // The list stays unset until the first content line, which tells a script that
                // lists no content from one that does.
                if (!into.content) into.content.emplace();
                if (!contentPaths.insert(file.path).second) return fail(Excerpt(file.path) + " is listed twice");
                into.content->files.push_back(std::move(file));
            }
        } else {
            return fail("unknown command " + Excerpt(cmd));
        }
    }
    // This replaces a clock the session already held, while music readings are appended to what is
    // there.
    if (session) session->clock = std::move(clock);
    return true;
}
