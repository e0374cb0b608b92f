#include <algorithm>
#include "platform/input/input.h"

void ScriptedInput::BeginFrame(int frame) {
    if (!sorted_) {
        std::stable_sort(events_.begin() + static_cast<long>(next_), events_.end(),
                         [](const Event& a, const Event& b) { return a.frame < b.frame; });
        sorted_ = true;
    }
    while (next_ < events_.size() && events_[next_].frame <= frame) {
        const Event& e = events_[next_++];
        switch (e.kind) {
            case Event::KeyDown: keys_[e.code] = 0x80; break;
            case Event::KeyUp: keys_[e.code] = 0; break;
            case Event::Motion:
                pending_.dx += e.dx; pending_.dy += e.dy; pending_.wheel += e.wheel;
                hasPending_ = true;
                break;
            case Event::ButtonDown: if (e.code < 4) buttons_[e.code] = 0x80; break;
            case Event::ButtonUp: if (e.code < 4) buttons_[e.code] = 0; break;
            case Event::PadAxis:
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
    pending_ = {};
    hasPending_ = false;
    state.buttons = buttons_;
}

namespace {
const char* const kAxisNames[PadAxis::Count] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
const char* const kButtonNames[PadButton::Count] = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick",
    "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright"};

uint8_t Find(const char* const* names, uint8_t count, const std::string& name) {
    for (uint8_t i = 0; i < count; ++i)
        if (name == names[i]) return i;
    return count;
}
}  // namespace

const char* PadAxisName(uint8_t axis) { return axis < PadAxis::Count ? kAxisNames[axis] : "?"; }
const char* PadButtonName(uint8_t button) { return button < PadButton::Count ? kButtonNames[button] : "?"; }
uint8_t PadAxisFromName(const std::string& name) { return Find(kAxisNames, PadAxis::Count, name); }
uint8_t PadButtonFromName(const std::string& name) { return Find(kButtonNames, PadButton::Count, name); }
