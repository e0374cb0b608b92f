// Sound effects and the background music player.
#pragma once
#include <string>

struct Game;

void InitSound(Game& g, const std::string& deviceName);
void UpdateSoundPositions(Game& g);
void StopAllSounds(Game& g);
// The torch toggle: silence or restart the crackle of fire channel `channel`.
void StopSoundChannel(Game& g, int channel);
void PlaySoundChannelLooping(Game& g, int channel);          // shutdown: stop and release every sound buffer

void OpenMusic(Game& g, const std::string& path);
void CloseMusic(Game& g);
void RunMusic(Game& g);
void LoopMusic(Game& g);              // the frame loop's music step
