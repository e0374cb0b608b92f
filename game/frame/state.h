// State shared by several subsystems: the frame counters, the player and eye,
// and the last input read. Field names are the game's own.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "platform/input/input.h"

struct FrameState {
    int32_t lastFrameTime = 0;   // clock ms at the start of the last frame
    int32_t framesThisSecond = 0;
    int32_t secondStartTime = 0;
    int16_t deathFrames = 0;      // the run window's own counter
    std::string launcherPath;     // program folder & "\Morvane"
    bool timer1Enabled = false;   // the one-shot start timer
    int32_t timer1StartMs = 0;
    int64_t frameNumber = 0;   // frames run so far (the runner's frame index)
    bool ended = false;        // Shutdown ran
    bool launcherStarted = false;
};

struct PlayerState {
    float playerX = 0, playerY = 0, playerZ = 0;
    float lookDeltaX = 0, lookTargetY = 0, lookDeltaZ = 0;
    float yaw = 0;
    float lookHeightOffset = 0;
    int16_t playerHealth = 0;
    bool onGround = false;
    bool falling = false;
    bool jumping = false;
    int16_t fatalFallHeight = 0;
    float moveSpeed = 0;
    float coastSpeed = 0;
    // Movement (player control).
    uint8_t coastFrames = 0;
    uint8_t moveKey = 0;
    uint8_t lastMoveKey = 0;
    bool movedThisFrame = false;
    bool walkMode = false;
    float bobPhase = 0;
    float swayPhase = 0;
    uint8_t jumpFrames = 0;
    bool jumpDescending = false;
    uint8_t useKeyCooldown = 0;
    std::array<bool, 8> torchOut{};
};

struct InputState {
    KeyState keyState{};
    MouseState mouseState;
    PadState padState;                             // the last read, before it became keys and mouse
    double padLookCarryX = 0, padLookCarryY = 0;   // look counts not yet given
    uint8_t padWeaponKey = 0;                      // the key the held weapon switch stands for
    bool keyboardCreated = false, mouseCreated = false;
};

// Switches of our own that the game has no settings for.
struct Options {
    bool debugKeys = false;   // A, S, D, G cheats; off unless asked for
    // Stop while the run window is away (WaitWhileAway). The live program's choice:
    // tests and benches that draw into a window on a shared display keep running.
    bool waitWhileAway = false;
    int backBufferWidth = 0;   // non-zero: render at this size instead of the settings'
    int backBufferHeight = 0;
};

// Movement key codes stored in moveKey whatever keys are bound.
namespace MoveCode {
enum : uint8_t { None = 0, Forward = 200, Back = 208, StrafeLeft = 203, StrafeRight = 205 };
}
