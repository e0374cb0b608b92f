/*
 * Sets up a Game around the caller's Platform, which it holds by reference and must not outlive;
 * device() throws whenever the engine holds no device.
 */
#include "game/frame/game.h"
#include "game/frame/bindings.h"
#include "game/frame/errors.h"
#include "platform/sys/paths.h"

Game::Game(Platform& p) : platform(p), kernels(std::make_shared<KernelLibraries>(p.programFolder)) {}
Game::~Game() = default;

Device& Game::device() {
    if (!engine.device) throw FatalError("the graphics device was used before it was created");
    return *engine.device;
}

std::string Game::DataPath(const char* backslashPath) const {
    return JoinDataPath(platform.programFolder, backslashPath);
}
