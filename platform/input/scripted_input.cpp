/*
 * Replays queued input by frame and translates controller codes to script names and back.
 * BeginFrame moves due events from the queue into the held state and the reads hand that state
 * out, so it has to run before them or they see the previous frame. Keys, buttons and axes keep
 * their value until something changes them, while mouse motion is used up by one ReadMouse.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include "platform/input/input.h"

// Callers add in 64 bits first, so the sum itself cannot wrap: 2147483647 + 10 comes back as
// 2147483647.
static int32_t Saturated(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void ScriptedInput::BeginFrame(int frame) {
    if (!sorted_) {
        // Stable, so events of one frame keep the order they were queued in: a press followed by a
        // release ends released.
        std::stable_sort(events_.begin() + static_cast<long>(next_), events_.end(),
                         [](const Event& a, const Event& b) { return a.frame < b.frame; });
        sorted_ = true;
    }
    // With events at frames 2, 5 and 9, a first call for frame 6 applies two and leaves next_ at
    // the third.
    while (next_ < events_.size() && events_[next_].frame <= frame) {
        const Event& e = events_[next_++];
        switch (e.kind) {
            case Event::KeyDown: keys_[e.code] = 0x80; break;
            case Event::KeyUp: keys_[e.code] = 0; break;
            case Event::Motion:
                // Motion no read took piles up; in 32 bits it stops at the end of the range.
                pending_.dx = Saturated(int64_t(pending_.dx) + e.dx);
                pending_.dy = Saturated(int64_t(pending_.dy) + e.dy);
                pending_.wheel = Saturated(int64_t(pending_.wheel) + e.wheel);
                hasPending_ = true;
                break;
            case Event::ButtonDown:
                if (e.code < 4) buttons_[e.code] = 0x80;
                break;
            case Event::ButtonUp:
                if (e.code < 4) buttons_[e.code] = 0;
                break;
            case Event::PadAxis:
                // PadAxisTo stored an int16_t in dx, so narrowing it back loses nothing.
                if (e.code < PadAxis::Count) pad_.axes[e.code] = static_cast<int16_t>(e.dx);
                break;
            case Event::PadButton:
                if (e.code < PadButton::Count) pad_.buttons[e.code] = e.dx ? 0x80 : 0;
                break;
        }
    }
}

void ScriptedInput::ReadMouse(MouseState& state) {
    state.x = hasPending_ ? pending_.dx : 0;
    state.y = hasPending_ ? pending_.dy : 0;
    state.z = hasPending_ ? pending_.wheel : 0;
    // A second read in the same frame gets no motion, though held buttons still show.
    pending_ = {};
    hasPending_ = false;
    state.buttons = buttons_;
}

namespace {
// Indexed by PadAxis code, so the order must follow the enum.
const char* const kAxisNames[PadAxis::Count] = {"leftx",  "lefty",       "rightx",
                                                "righty", "lefttrigger", "righttrigger"};
const char* const kButtonNames[PadButton::Count] = {"a",
                                                    "b",
                                                    "x",
                                                    "y",
                                                    "back",
                                                    "guide",
                                                    "start",
                                                    "leftstick",
                                                    "rightstick",
                                                    "leftshoulder",
                                                    "rightshoulder",
                                                    "dpup",
                                                    "dpdown",
                                                    "dpleft",
                                                    "dpright"};

// Exact, case-sensitive match whose index is the code: among the buttons "dpup" gives 11, while
// "A" gives count, 15.
uint8_t Find(const char* const* names, uint8_t count, const std::string& name) {
    for (uint8_t i = 0; i < count; ++i)
        if (name == names[i]) return i;
    return count;
}
}   // namespace

const char* PadAxisName(uint8_t axis) { return axis < PadAxis::Count ? kAxisNames[axis] : "?"; }
const char* PadButtonName(uint8_t button) { return button < PadButton::Count ? kButtonNames[button] : "?"; }
uint8_t PadAxisFromName(const std::string& name) { return Find(kAxisNames, PadAxis::Count, name); }
uint8_t PadButtonFromName(const std::string& name) { return Find(kButtonNames, PadButton::Count, name); }
