// The demo level as the player sees it on the GL device: the pit chamber and its ledge
// are lit as the temple hall is, so the drop can be seen.
#include <gtest/gtest.h>
#include <cmath>
#include "game/frame/frame.h"
#include "game/frame/game.h"
#include "game/graphics/graphics.h"
#include "support/demo_level_gl.h"

namespace {

struct DemoLevelLight : DemoLevelGlTest {
    // The mean brightness (0 to 1) of the frame seen from the eye at (x, floor + 200, z).
    double Brightness(float x, float z, float floor, float yaw, float lookUp) {
        PlayerState& p = game->player;
        p.playerX = x;
        p.playerZ = z;
        p.playerY = floor + 200;
        p.yaw = yaw;
        p.lookDeltaX = static_cast<float>(std::cos(yaw * kDegToRad));
        p.lookDeltaZ = static_cast<float>(std::sin(yaw * kDegToRad));
        p.lookTargetY = p.playerY + lookUp;
        game->world.floorY = floor;
        for (int i = 0; i < 3; ++i) RunFrame(*game);
        const Image img = game->device().ReadFrame();
        double sum = 0;
        for (size_t i = 0; i + 3 < img.rgba.size(); i += 4) sum += img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2];
        return sum / (3.0 * 255.0 * static_cast<double>(img.rgba.size() / 4));
    }
};

TEST_F(DemoLevelLight, ThePitChamberIsLitLikeTheTempleHall) {
    const double hall = Brightness(-900, -1300, 0, 200, 0.1f);
    struct View {
        const char* what;
        float x, z, floor, yaw, lookUp;
    };
    const View views[] = {
        {"the ledge's edge from the ledge", -780, -100, 0, 180, -0.6f},
        {"the pit floor from the ledge", -880, 50, 0, 200, -0.8f},
        {"the ledge face from the pit", -1500, -100, -450, 0, 0.3f},
    };
    for (const View& v : views) {
        const double b = Brightness(v.x, v.z, v.floor, v.yaw, v.lookUp);
        EXPECT_GT(b, 0.15) << v.what << " (the hall: " << hall << ")";
        EXPECT_GT(b, 0.6 * hall) << v.what << " (the hall: " << hall << ")";
    }
}

}   // namespace
