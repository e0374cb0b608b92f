/*
 * Reads the keyboard, the mouse and one game controller through SDL and turns them into the
 * engine's key codes and states. The reads poll SDL's current state and merge in the presses
 * HandleEvent noted, so a tap that began and ended between two reads still shows. StartPump drops
 * those notes, so it belongs before a round of events, with the reads after it. HandleEvent also
 * follows window focus, which gates mouse and pad, and opens or closes the pad as devices come and
 * go.
 */
#include "platform/input/sdl/sdl_input.h"
#include <SDL.h>
#include <algorithm>
#include <cstdio>

// Returns 0 for a key without a DIK code, which callers must skip. The two ranges work because SDL
// numbers F1 to F10 and 1 to 9 then 0 without gaps, as DIK does: key 0 lies nine after key 1,
// giving 2 + 9 = 11.
uint8_t DikFromScancode(int sc) {
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<uint8_t>(59 + sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<uint8_t>(2 + sc - SDL_SCANCODE_1);
    switch (sc) {
        case SDL_SCANCODE_ESCAPE: return 1;
        case SDL_SCANCODE_MINUS: return 12;
        case SDL_SCANCODE_EQUALS: return 13;
        case SDL_SCANCODE_BACKSPACE: return 14;
        case SDL_SCANCODE_TAB: return 15;
        case SDL_SCANCODE_Q: return 16;
        case SDL_SCANCODE_W: return 17;
        case SDL_SCANCODE_E: return 18;
        case SDL_SCANCODE_R: return 19;
        case SDL_SCANCODE_T: return 20;
        case SDL_SCANCODE_Y: return 21;
        case SDL_SCANCODE_U: return 22;
        case SDL_SCANCODE_I: return 23;
        case SDL_SCANCODE_O: return 24;
        case SDL_SCANCODE_P: return 25;
        case SDL_SCANCODE_LEFTBRACKET: return 26;
        case SDL_SCANCODE_RIGHTBRACKET: return 27;
        case SDL_SCANCODE_RETURN: return 28;
        case SDL_SCANCODE_LCTRL: return 29;
        case SDL_SCANCODE_A: return 30;
        case SDL_SCANCODE_S: return 31;
        case SDL_SCANCODE_D: return 32;
        case SDL_SCANCODE_F: return 33;
        case SDL_SCANCODE_G: return 34;
        case SDL_SCANCODE_H: return 35;
        case SDL_SCANCODE_J: return 36;
        case SDL_SCANCODE_K: return 37;
        case SDL_SCANCODE_L: return 38;
        case SDL_SCANCODE_SEMICOLON: return 39;
        case SDL_SCANCODE_APOSTROPHE: return 40;
        case SDL_SCANCODE_GRAVE: return 41;
        case SDL_SCANCODE_LSHIFT: return 42;
        case SDL_SCANCODE_BACKSLASH: return 43;
        // Shares 43 with the backslash key; ReadKeyboard only ever sets entries, so either key
        // held shows the code as down.
        case SDL_SCANCODE_NONUSHASH: return 43;
        case SDL_SCANCODE_Z: return 44;
        case SDL_SCANCODE_X: return 45;
        case SDL_SCANCODE_C: return 46;
        case SDL_SCANCODE_V: return 47;
        case SDL_SCANCODE_B: return 48;
        case SDL_SCANCODE_N: return 49;
        case SDL_SCANCODE_M: return 50;
        case SDL_SCANCODE_COMMA: return 51;
        case SDL_SCANCODE_PERIOD: return 52;
        case SDL_SCANCODE_SLASH: return 53;
        case SDL_SCANCODE_RSHIFT: return 54;
        case SDL_SCANCODE_KP_MULTIPLY: return 55;
        case SDL_SCANCODE_LALT: return 56;
        case SDL_SCANCODE_SPACE: return 57;
        case SDL_SCANCODE_CAPSLOCK: return 58;
        case SDL_SCANCODE_NUMLOCKCLEAR: return 69;
        case SDL_SCANCODE_SCROLLLOCK: return 70;
        case SDL_SCANCODE_KP_7: return 71;
        case SDL_SCANCODE_KP_8: return 72;
        case SDL_SCANCODE_KP_9: return 73;
        case SDL_SCANCODE_KP_MINUS: return 74;
        case SDL_SCANCODE_KP_4: return 75;
        case SDL_SCANCODE_KP_5: return 76;
        case SDL_SCANCODE_KP_6: return 77;
        case SDL_SCANCODE_KP_PLUS: return 78;
        case SDL_SCANCODE_KP_1: return 79;
        case SDL_SCANCODE_KP_2: return 80;
        case SDL_SCANCODE_KP_3: return 81;
        case SDL_SCANCODE_KP_0: return 82;
        case SDL_SCANCODE_KP_PERIOD: return 83;
        case SDL_SCANCODE_NONUSBACKSLASH: return 86;
        // F11 and F12 do not follow F10's 68, so they stay out of the range above.
        case SDL_SCANCODE_F11: return 87;
        case SDL_SCANCODE_F12: return 88;
        // From here on come the extended keys, 128 above their base code: Enter is 28, keypad
        // Enter 28 + 128 = 156.
        case SDL_SCANCODE_KP_ENTER: return 156;
        case SDL_SCANCODE_RCTRL: return 157;
        case SDL_SCANCODE_KP_DIVIDE: return 181;
        case SDL_SCANCODE_PRINTSCREEN: return 183;
        case SDL_SCANCODE_RALT: return 184;
        case SDL_SCANCODE_PAUSE: return 197;
        case SDL_SCANCODE_HOME: return 199;
        case SDL_SCANCODE_UP: return 200;
        case SDL_SCANCODE_PAGEUP: return 201;
        case SDL_SCANCODE_LEFT: return 203;
        case SDL_SCANCODE_RIGHT: return 205;
        case SDL_SCANCODE_END: return 207;
        case SDL_SCANCODE_DOWN: return 208;
        case SDL_SCANCODE_PAGEDOWN: return 209;
        case SDL_SCANCODE_INSERT: return 210;
        case SDL_SCANCODE_DELETE: return 211;
        case SDL_SCANCODE_LGUI: return 219;
        case SDL_SCANCODE_RGUI: return 220;
        case SDL_SCANCODE_APPLICATION: return 221;
        default: return 0;
    }
}

bool SdlInput::CreateKeyboard() {
    // Starts nothing itself: SDL's video subsystem, which feeds the keyboard, must be up before
    // this call or it returns false.
    keyboard_ = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    return keyboard_;
}

bool SdlInput::CreateMouse() {
    mouse_ = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (mouse_) {
        // Relative mode hides the pointer and keeps motion coming when it would have hit a screen
        // edge.
        SDL_SetRelativeMouseMode(SDL_TRUE);
        SDL_GetRelativeMouseState(nullptr, nullptr);   // drop motion from before the game
    }
    return mouse_;
}

// SDL clears its key array when the window loses focus, so no key stays down.
void SdlInput::ReadKeyboard(KeyState& state) {
    // Taps go in first and the loop below only adds held keys, so neither source can erase the
    // other.
    state = tappedKeys_;
    if (!keyboard_) return;
    int count = 0;
    // SDL owns this array, and it is indexed by scancode, not by DIK code.
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count; ++sc)
        if (keys[sc]) {
            uint8_t dik = DikFromScancode(sc);
            if (dik) state[dik] = 0x80;
        }
}

namespace {
// SDL numbers the buttons left, middle, right, while the slots run left, right, middle. Buttons
// without a slot give -1.
int ButtonSlot(int sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        default: return -1;
    }
}
}   // namespace

// The pad's layout is SDL's own, in SDL's order.
static constexpr bool Same(int sdl, int ours) { return sdl == ours; }
// HandleEvent and ReadPad use SDL's axis and button numbers as PadState indexes with no table
// between, so a reordered enum must fail to build here.
static_assert(Same(SDL_CONTROLLER_AXIS_LEFTX, PadAxis::LeftX) &&
              Same(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, PadAxis::RightTrigger));
static_assert(Same(SDL_CONTROLLER_BUTTON_A, PadButton::South) && Same(SDL_CONTROLLER_BUTTON_Y, PadButton::North) &&
              Same(SDL_CONTROLLER_BUTTON_START, PadButton::Start) &&
              Same(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::DpadRight));

// The pad has to be closed while its subsystem still runs. The quit pairs with the one successful
// init in StartPads, as SDL counts inits per subsystem.
SdlInput::~SdlInput() {
    ClosePad();
    if (pads_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Repeated calls init the subsystem once. After a failure pads_ stays false, so a later call tries
// again.
bool SdlInput::StartPads() {
    if (pads_) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "TarnixEngine: no game controllers: %s\n", SDL_GetError());
        return false;
    }
    pads_ = true;
    return true;
}

void SdlInput::OpenPad(int deviceIndex) {
    // The first pad opened is kept; others are passed over until it is closed.
    if (!pads_ || pad_ || !SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) return;
    pad_ = c;
    // A device index can shift as pads come and go. The instance ID lasts as long as the
    // connection and is what later pad events carry.
    padId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    std::fprintf(stderr, "TarnixEngine: game controller: %s\n",
                 SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "(no name)");
}

void SdlInput::ClosePad() {
    if (pad_) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad_));
    pad_ = nullptr;
    padId_ = -1;
    // Otherwise a press noted on the old pad would show up on the next one opened.
    tappedPad_ = PadState{};
}

// Noted taps last until this runs, so without it a single tap would read as held frame after
// frame.
void SdlInput::StartPump() {
    tappedKeys_.fill(0);
    tappedButtons_.fill(0);
    tappedPad_ = PadState{};
}

void SdlInput::HandleEvent(const SDL_Event& e) {
    if (e.type == SDL_MOUSEWHEEL) {
        // A notch counts 120: two notches pass 240, one the other way -120.
        if (focused_) AddWheel(e.wheel.y * 120);
        return;
    }
    if (e.type == SDL_KEYDOWN) {
        // Auto-repeat is not a new press; a key still held shows in SDL's own array.
        if (keyboard_ && focused_ && !e.key.repeat)
            if (uint8_t dik = DikFromScancode(e.key.keysym.scancode)) tappedKeys_[dik] = 0x80;
        return;
    }
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        const int slot = ButtonSlot(e.button.button);
        if (mouse_ && focused_ && slot >= 0) tappedButtons_[size_t(slot)] = 0x80;
        return;
    }
    switch (e.type) {
        // Here which is a device index, but in the removed event below it is an instance ID, hence
        // the comparison with padId_.
        case SDL_CONTROLLERDEVICEADDED: OpenPad(e.cdevice.which); return;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (pad_ && e.cdevice.which == padId_) {
                ClosePad();
                // Falls back to another connected pad, stopping once OpenPad has set pad_.
                for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i) OpenPad(i);
            }
            return;
        case SDL_CONTROLLERBUTTONDOWN:
            // Events from other pads are ignored, and so are SDL buttons beyond DpadRight, which
            // would index past the array.
            if (pad_ && focused_ && e.cbutton.which == padId_ && e.cbutton.button < PadButton::Count)
                tappedPad_.buttons[e.cbutton.button] = 0x80;
            return;
        case SDL_CONTROLLERAXISMOTION:
            // Only triggers keep a peak; sticks are read just as they stand.
            if (pad_ && focused_ && e.caxis.which == padId_ &&
                (e.caxis.axis == PadAxis::LeftTrigger || e.caxis.axis == PadAxis::RightTrigger)) {
                int16_t& peak = tappedPad_.axes[e.caxis.axis];
                // Values of 3000, 20000 and 500 within one round leave 20000.
                peak = std::max(peak, e.caxis.value);
            }
            return;
        default: break;
    }
    if (e.type != SDL_WINDOWEVENT) return;
    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        focused_ = false;
        // A press the other program's window took the release of is no press here.
        StartPump();
        // Gives the pointer back to the user for other windows.
        if (mouse_) SDL_SetRelativeMouseMode(SDL_FALSE);
    } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        focused_ = true;
        if (mouse_) {
            SDL_SetRelativeMouseMode(SDL_TRUE);
            // The pointer's travel over other windows is not a turn of the head.
            SDL_GetRelativeMouseState(nullptr, nullptr);
        }
    }
}

void SdlInput::ReadMouse(MouseState& state) {
    state = MouseState{};
    if (!mouse_) return;
    int dx = 0, dy = 0;
    // Asked for even without focus, because the call also resets SDL's running motion; left alone,
    // it would arrive as one jump later.
    Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
    if (!focused_) {
        // A pointer passing over the unfocused window moves and clicks nothing.
        wheel_ = 0;
        return;
    }
    state.x = dx;
    state.y = dy;
    state.z = wheel_;
    wheel_ = 0;
    // These four all have a slot, so the cast never sees -1.
    for (int b : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1}) {
        const size_t slot = size_t(ButtonSlot(b));
        state.buttons[slot] = ((buttons & SDL_BUTTON(b)) || tappedButtons_[slot]) ? 0x80 : 0;
    }
}

void SdlInput::ReadPad(PadState& state) {
    state = PadState{};
    // Without focus the pad reads as at rest, so a button held while switching windows counts as
    // released.
    if (!pad_ || !focused_) return;
    auto* c = static_cast<SDL_GameController*>(pad_);
    for (uint8_t a = 0; a < PadAxis::Count; ++a)
        state.axes[a] = SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(a));
    // A trigger pulled and let go since the last frame counts as pulled that far.
    for (uint8_t a : {PadAxis::LeftTrigger, PadAxis::RightTrigger})
        state.axes[a] = std::max(state.axes[a], tappedPad_.axes[a]);
    // Held now or noted since StartPump both count as down.
    for (uint8_t b = 0; b < PadButton::Count; ++b)
        state.buttons[b] =
            (SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)) || tappedPad_.buttons[b])
                ? 0x80
                : 0;
}
