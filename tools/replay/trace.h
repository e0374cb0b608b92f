// One JSON object per frame with the game state, for tests and tools.
#pragma once
#include <string>

struct Game;

std::string TraceLine(const Game& g, long frame, bool includeSettings);
