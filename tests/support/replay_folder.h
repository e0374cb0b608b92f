// A program folder for running the built tarnix-replay on: the built content and
// kernel libraries linked in, and settings files of the test's own.
#pragma once
#include <sys/wait.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include "game/settings/settings.h"
#include "support/test_game.h"

struct ReplayFolder {
    TempFolder dir;
    ReplayFolder() {
        for (const char* sub : {"Meshes", "Textures", "Sounds"}) {
            std::filesystem::path from = std::filesystem::path(DistFolder()) / sub;
            if (std::filesystem::exists(from))
                std::filesystem::create_directory_symlink(from, std::filesystem::path(dir.path()) / sub);
        }
        // The kernel libraries are opened from the program folder, so they come along.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(DistFolder(), ec))
            if (entry.path().extension() == ".so")
                std::filesystem::create_symlink(entry.path(),
                                                std::filesystem::path(dir.path()) / entry.path().filename(), ec);
        WriteGameSettingsFile(GameSettingsPath(dir.path()), DefaultGameSettings());
        WriteKeyBindingsFile(KeyBindingsPath(dir.path()), DefaultKeyBindings());
    }
    // The settings file again, for a back buffer `widthOffset` x `heightOffset` off 1024 x 768.
    void WriteScreenSize(int16_t widthOffset, int16_t heightOffset) const {
        GameSettings s = DefaultGameSettings();
        s.widthOffset = widthOffset;
        s.heightOffset = heightOffset;
        WriteGameSettingsFile(GameSettingsPath(dir.path()), s);
    }
    int Run(const std::string& args, std::string& output) {
        std::string cmd = DistFolder() + "/tarnix-replay --data " + dir.path() + " " + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) output.append(buf, n);
        int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};
