// Positional fire crackles and the weapon channel.
#include "game/audio/audio.h"
#include "game/frame/game.h"

void InitSound(Game&, const std::string&) {}
void UpdateSoundPositions(Game&) {}
void StopAllSounds(Game&) {}
void StopSoundChannel(Game&, int) {}
void PlaySoundChannelLooping(Game&, int) {}
