// The save and load keys as bound: a fresh press acts once, and the player is told.
#include <gtest/gtest.h>
#include <filesystem>
#include "game/settings/settings.h"
#include "save/save_fixture.h"

namespace fs = std::filesystem;

// Holding the key saves once; each fresh press saves again. Rebound keys are the ones
// that act, the defaults then do nothing.
TEST_F(SaveTest, TheBoundKeysActOncePerPress) {
    struct Case {
        uint8_t save, load;
    };
    for (const Case c : {Case{63, 66}, Case{31, 38}}) {
        SCOPED_TRACE(int(c.save));
        KeyBindings k = DefaultKeyBindings();
        k.saveGameKey = c.save;
        k.loadGameKey = c.load;
        WriteKeyBindingsFile(KeyBindingsPath(folder.dir.path()), k);
        t.game = std::make_unique<Game>(t.platform);
        t.input = ScriptedInput{};
        frame = 0;
        fs::remove(SavePath());
        Start();
        Frames(3);
        if (c.save != 63) {
            t.input.KeyDown(frame, 63);
            t.input.KeyDown(frame, 66);
            t.input.KeyUp(frame + 1, 63);
            t.input.KeyUp(frame + 1, 66);
            Frames(2);
            EXPECT_FALSE(fs::exists(SavePath())) << "the default keys saved after rebinding";
            EXPECT_EQ(g().quickSave.messageFrames, 0);
        }
        t.input.KeyDown(frame, c.save);
        Frames(1);
        ASSERT_TRUE(fs::exists(SavePath()));
        EXPECT_EQ(g().quickSave.message, "Partita salvata");
        fs::remove(SavePath());
        Frames(5);   // held
        EXPECT_FALSE(fs::exists(SavePath()));
        t.input.KeyUp(frame, c.save);
        t.input.KeyDown(frame + 1, c.save);
        t.input.KeyUp(frame + 2, c.save);
        Frames(3);
        EXPECT_TRUE(fs::exists(SavePath()));

        const float y = g().player.yaw;
        t.input.Mouse(frame, 300, 0, 0);
        Frames(1);
        ASSERT_NE(g().player.yaw, y);
        t.input.KeyDown(frame, c.load);
        Frames(1);
        EXPECT_EQ(g().player.yaw, y);
        EXPECT_EQ(g().quickSave.message, "Partita caricata");
        t.input.Mouse(frame, 300, 0, 0);
        Frames(4);   // held: no second load
        EXPECT_NE(g().player.yaw, y);
        t.input.KeyUp(frame, c.load);
        Frames(1);
    }
}

// The pad's Start and Back are the bound keys: a press saves once, Back loads.
TEST_F(SaveTest, StartAndBackOnThePadSaveAndLoad) {
    Start();
    Frames(3);
    t.input.PadButtonAt(frame, PadButton::Start, true);
    Frames(3);   // held: one save
    ASSERT_TRUE(fs::exists(SavePath()));
    EXPECT_EQ(g().quickSave.message, "Partita salvata");
    fs::remove(SavePath());
    Frames(2);
    EXPECT_FALSE(fs::exists(SavePath()));
    t.input.PadButtonAt(frame, PadButton::Start, false);
    ASSERT_TRUE(SaveGameTo(g(), SavePath()).ok);
    const float saved = g().player.yaw;
    t.input.Mouse(frame, 300, 0, 0);
    Frames(1);
    ASSERT_NE(g().player.yaw, saved);
    t.input.PadButtonAt(frame, PadButton::Back, true);
    Frames(1);
    EXPECT_EQ(g().quickSave.message, "Partita caricata");
    EXPECT_EQ(g().player.yaw, saved);
}

// The message lasts two seconds of frames, drawn with the HUD font, then goes; a load
// with nothing saved says so there and on stderr.
TEST_F(SaveTest, TheMessageStaysTwoSecondsAndARefusalIsShown) {
    Start();
    Frames(2);
    t.device().keepLog = true;
    t.input.KeyDown(frame, 66);
    testing::internal::CaptureStderr();
    Frames(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot load " + SavePath() + ": there is no save there; the game goes on"),
              std::string::npos)
        << err;
    const std::string message = "Caricamento non riuscito: nessuna partita salvata";
    EXPECT_EQ(g().quickSave.message, message);
    auto shown = [&] {
        t.device().texts.clear();
        t.device().log.clear();
        Frames(1);
        for (const std::string& s : t.device().texts)
            if (s == message) return true;
        return false;
    };
    for (int i = 0; i < kSaveMessageFrames; ++i) ASSERT_TRUE(shown()) << "frame " << i;
    EXPECT_FALSE(shown());
}
