/*
 * Sets up the Game around a platform that must outlive it, and maps game paths to disk. A content
 * name that cannot be resolved ends as a FatalError.
 */
#include "game/frame/game.h"
#include <cstdio>
#include "game/frame/bindings.h"
#include "game/frame/errors.h"
#include "platform/sys/paths.h"

Game::Game(Platform& p)
    : platform(p),
      kernels(std::make_shared<KernelLibraries>(p.paths.programFolder)),
      contentNames([](const std::string& notice) { std::fprintf(stderr, "%s\n", notice.c_str()); }) {}
Game::~Game() = default;

Device& Game::device() {
    // Shutdown resets the pointer too, so this also throws after ReleaseEngineObjects has run.
    if (!engine.device) throw FatalError("the graphics device was used before it was created");
    return *engine.device;
}

std::string Game::DataPath(const std::string& backslashPath) const {
    try {
        return contentNames.Resolve(platform.paths.contentFolder, backslashPath);
    } catch (const ContentNameError& e) { throw FatalError(e.what()); }
}

std::string Game::PlayerPath(const std::string& backslashPath) const {
    return JoinDataPath(platform.paths.playerFolder, backslashPath);
}
