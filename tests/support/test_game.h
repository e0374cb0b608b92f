// A Game on test backends: a recording device, scripted input, a manual clock and
// a headless system, over a temporary program folder of the test's own.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include "game/frame/game.h"
#include "platform/gfx/recording_device.h"

// A fresh folder under the system temp dir, removed when the object goes.
class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarnix-test-XXXXXX").string();
        path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string Write(const std::string& rel, const std::string& text) const {
        std::filesystem::path p = std::filesystem::path(path_) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string Read(const std::string& rel) const {
        std::ifstream in(std::filesystem::path(path_) / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path_;
};

struct TestGame {
    TempFolder folder;
    ManualClock clock{0, 1};
    HeadlessSystem system;
    ScriptedInput input;
    RecordingBackend graphics;
    NullMusicBackend music;
    NullSoundBackend sound;
    Platform platform;
    std::unique_ptr<Game> game;

    TestGame() {
        platform.paths = PortablePaths(folder.path());
        platform.clock = &clock;
        platform.system = &system;
        platform.input = &input;
        platform.graphics = &graphics;
        platform.sound = &sound;
        platform.music = &music;
        game = std::make_unique<Game>(platform);
    }
    Game& g() { return *game; }
    RecordingDevice& device() { return static_cast<RecordingDevice&>(game->device()); }
};

// Where the build put the program folder (set by the test registration).
inline std::string DistFolder() {
    const char* d = std::getenv("TARNIX_DIST");
    return d ? d : "";
}
