// The game controller as the keys and mouse it stands for.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include "game/frame/game.h"
#include "game/world/world.h"
#include "support/test_game.h"

namespace {
constexpr uint8_t kUp = 200, kDown = 208, kLeft = 203, kRight = 205, kShift = 42;

// Collecting all the held keys lets a test compare whole sets, so a key held by mistake fails as
// surely as a missing one.
std::set<int> HeldKeys(const Game& g) {
    std::set<int> held;
    for (int k = 0; k < 256; ++k)
        if (g.input.keyState[k]) held.insert(k);
    return held;
}

// Keys and Mouse clear the device state before each translation, so the result comes from the pad
// alone. What the game remembers between frames, such as the carried part of a look count or a
// button already down, is kept on purpose: some tests below depend on the order of their calls.
struct PadTest : ::testing::Test {
    TestGame t;
    Game& g = t.g();
    void SetUp() override { g.keys = DefaultKeyBindings(); }
    std::set<int> Keys(const PadState& pad) {
        g.input.keyState.fill(0);
        g.input.padState = pad;
        PadToKeys(g);
        return HeldKeys(g);
    }
    MouseState Mouse(const PadState& pad) {
        g.input.mouseState = MouseState{};
        g.input.padState = pad;
        PadToMouse(g);
        return g.input.mouseState;
    }
};

// Negative y is the stick pushed forward and negative x is left.
PadState Stick(int16_t x, int16_t y) {
    PadState p;
    p.axes[PadAxis::LeftX] = x;
    p.axes[PadAxis::LeftY] = y;
    return p;
}
PadState Look(int16_t x, int16_t y) {
    PadState p;
    p.axes[PadAxis::RightX] = x;
    p.axes[PadAxis::RightY] = y;
    return p;
}
PadState Pressed(uint8_t button) {
    PadState p;
    p.buttons[button] = 0x80;
    return p;
}
}   // namespace

TEST_F(PadTest, TheLeftStickHoldsTheMovementKeysAndWalksBelowAFullTilt) {
    struct Case {
        int16_t x, y;
        std::set<int> keys;
    };
    // How far the stick is tilted goes by both axes together. The diagonal of -23170 on each axis
    // has a length of about 32767, a full tilt, so it runs. The one of 12000 on each axis has a
    // length of about 16971, near half, so it also holds the walk key.
    const Case cases[] = {
        {0, 0, {}},
        {5000, -5000, {}},    // inside the dead zone
        {0, -32768, {kUp}},   // full tilt: runs as the key does
        {0, 32767, {kDown}},
        {-32768, 0, {kLeft}},
        {32767, 0, {kRight}},
        {-23170, -23170, {kUp, kLeft}},   // a diagonal holds both
        {8000, -32000, {kUp}},            // a little off forward is still forward
        {0, -16000, {kUp, kShift}},       // half way: walks
        {-12000, 12000, {kDown, kLeft, kShift}},
    };
    for (const Case& c : cases) EXPECT_EQ(Keys(Stick(c.x, c.y)), c.keys) << c.x << "," << c.y;
}

TEST_F(PadTest, ButtonsHoldTheBoundKeysWhateverTheyAreBoundTo) {
    g.keys.jumpKey = 57;       // space
    g.keys.pauseKey = 19;      // R
    g.keys.forwardKey = 17;    // W
    g.keys.saveGameKey = 87;   // F11
    struct Case {
        uint8_t button;
        std::set<int> keys;
    };
    // Buttons whose action was bound anew give the new key, and DpadLeft still gives the default.
    // The last three hold no key.
    const Case cases[] = {
        {PadButton::South, {57}},       {PadButton::West, {19}},  {PadButton::DpadUp, {17}},
        {PadButton::DpadLeft, {kLeft}}, {PadButton::Start, {87}}, {PadButton::Back, {66}},
        {PadButton::East, {}},          {PadButton::Guide, {}},   {PadButton::LeftShoulder, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Keys(Pressed(c.button)), c.keys) << PadButtonName(c.button);
    // The stick goes through the bindings too: full forward now holds 17 instead of 200.
    EXPECT_EQ(Keys(Stick(0, -32768)), std::set<int>{17});
}

TEST_F(PadTest, TheWeaponSwitchPicksTheOtherWeaponOncePerPress) {
    g.weapons.primaryWeapon = 1;   // the shotgun
    // The button names no weapon itself. It holds the key of the weapon not in hand, chosen at the
    // moment of the press.
    const PadState y = Pressed(PadButton::North);
    EXPECT_EQ(Keys(y), std::set<int>{4});   // key 3: the Thompson
    // Without the remembered choice the held button would now pick the shotgun, and the two
    // weapons would alternate every frame.
    g.weapons.primaryWeapon = 2;            // as the key has done
    EXPECT_EQ(Keys(y), std::set<int>{4}) << "held on, it stays on the Thompson";
    // The release ends the press, so the next one chooses afresh.
    EXPECT_EQ(Keys(PadState{}), std::set<int>{});
    EXPECT_EQ(Keys(y), std::set<int>{3});   // pressed again: key 2, the shotgun
}

TEST_F(PadTest, TheRightStickLooksPastADeadZoneAndSmallTiltsAddUp) {
    EXPECT_EQ(Mouse(Look(3000, -3000)).x, 0);   // inside the dead zone
    const MouseState full = Mouse(Look(32767, 0));
    EXPECT_EQ(full.x, 12);
    EXPECT_EQ(full.y, 0);
    EXPECT_EQ(Mouse(Look(0, 32767)).y, 12);
    EXPECT_EQ(Mouse(Look(-32768, 0)).x, -12);
    // A fifth of the way past the dead zone: 12 / 25 of a count a frame, given whole.
    const int16_t small = static_cast<int16_t>(32767 * (0.15 + 0.85 / 5));
    // Centring the stick first drops any part of a count left from the calls above, so the sum
    // starts from zero.
    Mouse(Look(0, 0));
    int sum = 0, most = 0;
    for (int frame = 0; frame < 50; ++frame) {
        const int x = Mouse(Look(small, 0)).x;
        sum += x;
        most = std::max(most, x);
    }
    // The 24 counts must arrive one at a time, spread over the 50 frames, and not in jumps.
    EXPECT_EQ(most, 1);
    EXPECT_NEAR(sum, 50 * 12 / 25.0, 1.0);
    // Let go, the part of a count left over is dropped: no drift.
    Mouse(Look(0, 0));
    EXPECT_EQ(g.input.padLookCarryX, 0);
}

TEST_F(PadTest, TriggersPressTheBoundFireAndBulletTimeButtons) {
    PadState p;
    // A trigger presses its button past half of 32767, about 16384: 20000 is enough and 10000 is
    // not.
    p.axes[PadAxis::RightTrigger] = 20000;
    EXPECT_EQ(Mouse(p).buttons, (std::array<uint8_t, 4>{0x80, 0, 0, 0}));
    p.axes[PadAxis::RightTrigger] = 10000;   // not yet half way
    p.axes[PadAxis::LeftTrigger] = 32767;
    EXPECT_EQ(Mouse(p).buttons, (std::array<uint8_t, 4>{0, 0, 0x80, 0}));
    // Moves fire to another mouse button; the left trigger keeps its own, so both show up
    // together.
    g.keys.fireRightButton = 1;
    p.axes[PadAxis::RightTrigger] = 32767;
    EXPECT_EQ(Mouse(p).buttons, (std::array<uint8_t, 4>{0, 0x80, 0x80, 0}));
}

TEST_F(PadTest, WithoutAPadTheKeysAndMouseAreTheDevicesOwn) {
    g.input.keyState.fill(0);
    g.input.keyState[kUp] = 0x80;
    g.input.mouseState.x = -3;
    g.input.mouseState.buttons[0] = 0x80;
    // Copies taken before the translation. A default PadState must add nothing and also clear
    // nothing that the real keyboard and mouse reported.
    const KeyState keys = g.input.keyState;
    const MouseState mouse = g.input.mouseState;
    g.input.padState = PadState{};
    PadToKeys(g);
    PadToMouse(g);
    EXPECT_EQ(g.input.keyState, keys);
    EXPECT_EQ(g.input.mouseState.x, mouse.x);
    EXPECT_EQ(g.input.mouseState.buttons, mouse.buttons);
}
