// Sound effects and the background music player.
#pragma once
#include <cstdint>
#include <string>

struct Game;

void InitSound(Game& g, const std::string& deviceName);
// Loads the wave file at `path` into positional channel `channel` (0..4), with its
// listener at (x, y, z), and starts it. Throws FatalError naming a bad file.
void PlayPositionalSound(Game& g, const std::string& path, float x, float y, float z, float minDistance,
                         uint8_t channel, bool looping);
// One shot in the weapon channel, `offsetX` units to the listener's left (-10: the
// shot sounds slightly to the right). Replaces the previous shot.
void PlayWeaponSound(Game& g, const std::string& path, float offsetX);
void UpdateSoundPositions(Game& g);
// The torch toggle: silence or restart the crackle of fire channel `channel`.
void StopSoundChannel(Game& g, int channel);
void PlaySoundChannelLooping(Game& g, int channel);
void StopAllSounds(Game& g);   // shutdown: stop and release every sound buffer

void OpenMusic(Game& g, const std::string& path);
void CloseMusic(Game& g);
void RunMusic(Game& g);
void LoopMusic(Game& g);   // the frame loop's music step
