// Keyboard and mouse, polled. Key codes are DIK codes: PC scan codes, extended
// keys with 128 added, so a code indexes the 256-byte keyboard state.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct MouseState {
    int32_t x = 0, y = 0, z = 0;        // motion since the last read; z is the wheel
    std::array<uint8_t, 4> buttons{};   // non-zero while down
};

using KeyState = std::array<uint8_t, 256>;

// A game controller in the standard layout SDL's controller database maps every known
// pad onto: buttons by place, not by label (South is the bottom face button: A on an
// Xbox pad, Cross on a PlayStation one). Sticks read -32768..32767 with y down,
// triggers 0..32767.
namespace PadAxis {
enum : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
}
namespace PadButton {
enum : uint8_t {
    South,
    East,
    West,
    North,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};
}
struct PadState {
    std::array<int16_t, PadAxis::Count> axes{};
    std::array<uint8_t, PadButton::Count> buttons{};   // non-zero while down
    bool operator==(const PadState&) const = default;
};
// The names scripts use ("leftx", "a", "dpup", ...); Count when a name is unknown.
const char* PadAxisName(uint8_t axis);
const char* PadButtonName(uint8_t button);
uint8_t PadAxisFromName(const std::string& name);
uint8_t PadButtonFromName(const std::string& name);

class Input {
public:
    virtual ~Input() = default;
    // Background, non-exclusive devices. Return false when one cannot be made.
    virtual bool CreateKeyboard() = 0;
    virtual bool CreateMouse() = 0;
    virtual void ReadKeyboard(KeyState& state) = 0;
    virtual void ReadMouse(MouseState& state) = 0;
    // The game controller, read beside the keyboard and mouse; all at rest when
    // there is none.
    virtual void ReadPad(PadState& state) { state = PadState{}; }
};

// Input from a script: keys held from a frame until released, mouse motion given to
// the first mouse read of a frame, buttons held. The runner calls BeginFrame.
class ScriptedInput : public Input {
public:
    void KeyDown(int frame, uint8_t code) { events_.push_back({frame, Event::KeyDown, code, 0, 0, 0}); }
    void KeyUp(int frame, uint8_t code) { events_.push_back({frame, Event::KeyUp, code, 0, 0, 0}); }
    void Mouse(int frame, int32_t dx, int32_t dy, int32_t wheel) {
        events_.push_back({frame, Event::Motion, 0, dx, dy, wheel});
    }
    void Button(int frame, uint8_t button, bool down) {
        events_.push_back({frame, down ? Event::ButtonDown : Event::ButtonUp, button, 0, 0, 0});
    }
    // The pad: an axis stays where it was put, a button down until released.
    void PadAxisTo(int frame, uint8_t axis, int16_t value) {
        events_.push_back({frame, Event::PadAxis, axis, value, 0, 0});
    }
    void PadButtonAt(int frame, uint8_t button, bool down) {
        events_.push_back({frame, Event::PadButton, button, down ? 1 : 0, 0, 0});
    }
    // Applies every event of this frame (and any skipped earlier ones).
    void BeginFrame(int frame);

    bool CreateKeyboard() override { return true; }
    bool CreateMouse() override { return true; }
    void ReadKeyboard(KeyState& state) override { state = keys_; }
    void ReadMouse(MouseState& state) override;
    void ReadPad(PadState& state) override { state = pad_; }

    KeyState& Keys() { return keys_; }   // tests may poke keys directly
    std::array<uint8_t, 4>& Buttons() { return buttons_; }
    void SetPendingMotion(int32_t dx, int32_t dy, int32_t wheel) {
        pending_ = {dx, dy, wheel};
        hasPending_ = true;
    }

private:
    struct Event {
        int frame;
        enum Kind { KeyDown, KeyUp, Motion, ButtonDown, ButtonUp, PadAxis, PadButton } kind;
        uint8_t code;
        int32_t dx, dy, wheel;
    };
    struct Motion {
        int32_t dx = 0, dy = 0, wheel = 0;
    };
    std::vector<Event> events_;
    size_t next_ = 0;
    bool sorted_ = false;
    KeyState keys_{};
    std::array<uint8_t, 4> buttons_{};
    PadState pad_;
    Motion pending_;
    bool hasPending_ = false;
};
