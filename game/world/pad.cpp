// The game controller, read beside the keyboard and mouse and turned into what they
// would have given: the bound keys and mouse buttons held, and mouse counts for the
// look. Everything after the reads (movement, firing, bullet time, the bound save and
// load keys) then works the same whichever hands are on it.
//
//   left stick     walk and strafe: a full tilt runs as the keys do, less walks (as Shift)
//   d-pad          the movement keys themselves
//   right stick    look, past a dead zone and along a curve (slow near the middle)
//   right trigger  the bound fire button       left trigger  the bound bullet-time button
//   A (bottom)     jump                         X (left)      the torch key
//   Y (top)        the other weapon (2 or 3)    Start / Back  the bound save / load keys
#include <algorithm>
#include <cmath>
#include "game/frame/game.h"
#include "game/world/world.h"

namespace {

constexpr double kMoveDeadZone = 0.25;   // of a full tilt, radially
constexpr double kRunTilt = 0.85;        // from here the stick runs
// A movement key counts while the stick leans within 67.5 degrees of its direction, so
// the eight ways between them give one key or two.
constexpr double kDiagonal = 0.3827;   // sin 22.5 degrees
constexpr double kLookDeadZone = 0.15;
// Mouse counts a frame at a full tilt: 4 degrees of turn (200 a second), and as much
// up and down. The tilt past the dead zone is squared, so a fifth of the way gives a
// twenty-fifth of the speed, for small aims.
constexpr double kLookCounts = 12.0;
constexpr int16_t kTriggerPulled = 16384;              // half way
constexpr uint8_t kWalkKey = 42;                       // left Shift
constexpr uint8_t kShotgunKey = 3, kThompsonKey = 4;   // keys 2 and 3

double Tilt(int16_t v) { return std::clamp(v / 32767.0, -1.0, 1.0); }
bool Down(const PadState& pad, uint8_t button) { return pad.buttons[button] != 0; }

}   // namespace

void AddPadKeys(const Game& g, const PadState& pad, KeyState& keys) {
    const KeyBindings& b = g.keys;
    auto hold = [&keys](uint8_t code) { keys[code] = 0x80; };

    const double x = Tilt(pad.axes[PadAxis::LeftX]), y = Tilt(pad.axes[PadAxis::LeftY]);
    const double tilt = std::min(1.0, std::hypot(x, y));
    if (tilt >= kMoveDeadZone) {
        if (x <= -kDiagonal * tilt) hold(b.strafeLeftKey);
        if (x >= kDiagonal * tilt) hold(b.strafeRightKey);
        if (y <= -kDiagonal * tilt) hold(b.forwardKey);
        if (y >= kDiagonal * tilt) hold(b.backKey);
        if (tilt < kRunTilt) hold(kWalkKey);
    }
    const struct {
        uint8_t button, key;
    } held[] = {
        {PadButton::DpadUp, b.forwardKey},      {PadButton::DpadDown, b.backKey},
        {PadButton::DpadLeft, b.strafeLeftKey}, {PadButton::DpadRight, b.strafeRightKey},
        {PadButton::South, b.jumpKey},          {PadButton::West, b.pauseKey},
        {PadButton::Start, b.saveGameKey},      {PadButton::Back, b.loadGameKey},
    };
    for (const auto& h : held)
        if (Down(pad, h.button)) hold(h.key);
}

void PadToKeys(Game& g) {
    const PadState& pad = g.input.padState;
    KeyState& keys = g.input.keyState;
    AddPadKeys(g, pad, keys);
    // The switch picks the weapon not in hand when pressed and holds that key: held on,
    // it must not swap back and forth every frame.
    uint8_t& switchKey = g.input.padWeaponKey;
    if (!Down(pad, PadButton::North)) switchKey = 0;
    else if (switchKey == 0) switchKey = g.weapons.primaryWeapon == 1 ? kThompsonKey : kShotgunKey;
    if (switchKey) keys[switchKey] = 0x80;
}

void PadToMouse(Game& g) {
    const PadState& pad = g.input.padState;
    MouseState& mouse = g.input.mouseState;
    InputState& in = g.input;

    const double x = Tilt(pad.axes[PadAxis::RightX]), y = Tilt(pad.axes[PadAxis::RightY]);
    const double tilt = std::hypot(x, y);
    if (tilt > kLookDeadZone) {
        const double past = (std::min(tilt, 1.0) - kLookDeadZone) / (1.0 - kLookDeadZone);
        const double speed = past * past * kLookCounts / tilt;
        // The counts are whole; what is left of them waits for the next frame.
        in.padLookCarryX += x * speed;
        in.padLookCarryY += y * speed;
        const double wholeX = std::trunc(in.padLookCarryX), wholeY = std::trunc(in.padLookCarryY);
        in.padLookCarryX -= wholeX;
        in.padLookCarryY -= wholeY;
        mouse.x += static_cast<int32_t>(wholeX);
        mouse.y += static_cast<int32_t>(wholeY);
    } else {
        in.padLookCarryX = in.padLookCarryY = 0;
    }
    auto press = [&mouse](uint8_t button) {
        if (button < mouse.buttons.size()) mouse.buttons[button] = 0x80;
    };
    if (pad.axes[PadAxis::RightTrigger] >= kTriggerPulled) press(g.keys.fireRightButton);
    if (pad.axes[PadAxis::LeftTrigger] >= kTriggerPulled) press(g.keys.bulletTimeButton);
}

void ReadKeyboardAndPad(Game& g) {
    Input& input = *g.platform.input;
    input.ReadKeyboard(g.input.keyState);
    input.ReadPad(g.input.padState);
    PadToKeys(g);
}

void ReadMouseAndPad(Game& g) {
    Input& input = *g.platform.input;
    input.ReadMouse(g.input.mouseState);
    input.ReadPad(g.input.padState);
    PadToMouse(g);
}
