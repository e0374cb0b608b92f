#include "game/frame/game.h"
#include "game/frame/bindings.h"
#include "game/frame/errors.h"
#include "platform/sys/paths.h"

Game::Game(Platform& p) : platform(p), kernels(std::make_shared<KernelLibraries>(p.paths.programFolder)) {}
Game::~Game() = default;

Device& Game::device() {
    if (!engine.device) throw FatalError("the graphics device was used before it was created");
    return *engine.device;
}

std::string Game::DataPath(const std::string& backslashPath) const {
    return JoinDataPath(platform.paths.contentFolder, backslashPath);
}

std::string Game::PlayerPath(const std::string& backslashPath) const {
    return JoinDataPath(platform.paths.playerFolder, backslashPath);
}
