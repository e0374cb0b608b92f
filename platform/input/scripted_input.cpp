/*
 * Replays a script of input events by frame: BeginFrame folds the events that have come due into
 * held keys, held buttons and a motion sum, and ReadMouse hands that sum out once.
 */
#include <algorithm>
#include "platform/input/input.h"

void ScriptedInput::BeginFrame(int frame) {
    if (!sorted_) {
        // Stable, so events of one frame apply in the order they were added: a press then a
        // release of one key leaves it up.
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
