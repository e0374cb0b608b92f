#include "tools/replay/script.h"
#include "platform/sys/excerpt.h"
#include <climits>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

static bool ToInt(const std::string& s, long lo, long hi, long& out) {
    try {
        size_t used = 0;
        long v = std::stol(s, &used, 10);
        if (used != s.size() || v < lo || v > hi) return false;
        out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool LoadScript(const std::string& text, ScriptedInput& input, std::string& error,
                ScriptSession* session) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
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
            if (!ToInt(w[2], -1000000, 1000000, dx) || !ToInt(w[3], -1000000, 1000000, dy) ||
                (w.size() == 5 && !ToInt(w[4], -1000000, 1000000, wheel)))
                return fail("mouse motion must be whole numbers");
            input.Mouse(f, static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(wheel));
        } else if (cmd == "button") {
            long b = 0;
            if (w.size() != 4 || !ToInt(w[2], 0, 3, b) || (w[3] != "down" && w[3] != "up"))
                return fail("button takes B (0..3) and down or up");
            input.Button(f, static_cast<uint8_t>(b), w[3] == "down");
        } else if (cmd == "padaxis") {
            long v = 0;
            const uint8_t axis = w.size() == 4 ? PadAxisFromName(w[2]) : uint8_t{PadAxis::Count};
            if (axis == PadAxis::Count) return fail("padaxis takes an axis (leftx lefty rightx righty lefttrigger righttrigger) and a value");
            if (!ToInt(w[3], -32768, 32767, v)) return fail(Excerpt(w[3]) + " is not an axis value -32768..32767");
            input.PadAxisTo(f, axis, static_cast<int16_t>(v));
        } else if (cmd == "padbutton") {
            const uint8_t button = w.size() == 4 ? PadButtonFromName(w[2]) : uint8_t{PadButton::Count};
            if (button == PadButton::Count || (w[3] != "down" && w[3] != "up"))
                return fail("padbutton takes a button (a b x y back guide start leftstick rightstick leftshoulder "
                            "rightshoulder dpup dpdown dpleft dpright) and down or up");
            input.PadButtonAt(f, button, w[3] == "down");
        } else if (cmd == "seed") {
            unsigned long long seed = 0;
            size_t used = 0;
            try { seed = std::stoull(w.size() == 3 ? w[2] : "", &used, 10); } catch (const std::exception&) { used = 0; }
            if (w.size() != 3 || used != w[2].size() || w[2][0] == '-') return fail("seed takes one whole number");
            if (session) { session->hasSeed = true; session->seed = seed; }
        } else if (cmd == "clock") {
            if (w.size() < 3) return fail("clock needs at least one reading");
            std::vector<int32_t> readings;
            for (size_t i = 2; i < w.size(); ++i) {
                long ms = 0;
                if (!ToInt(w[i], INT32_MIN, INT32_MAX, ms)) return fail(Excerpt(w[i]) + " is not a clock reading in ms");
                readings.push_back(static_cast<int32_t>(ms));
            }
            if (session) {
                auto& into = session->clock[f];
                into.insert(into.end(), readings.begin(), readings.end());
            }
        } else if (cmd == "music" || cmd == "musiclength") {
            if (w.size() < 3) return fail(cmd + " needs at least one reading");
            std::vector<double> positions;
            for (size_t i = 2; i < w.size(); ++i) {
                double s = 0;
                size_t used = 0;
                try { s = std::stod(w[i], &used); } catch (const std::exception&) { used = 0; }
                if (used != w[i].size() || !std::isfinite(s))
                    return fail(Excerpt(w[i]) + " is not a time in seconds");
                positions.push_back(s);
            }
            if (session) {
                auto& into = (cmd == "music" ? session->music : session->musicLength)[f];
                into.insert(into.end(), positions.begin(), positions.end());
            }
        } else {
            return fail("unknown command " + Excerpt(cmd));
        }
    }
    return true;
}
