// Sound effects and the background music player.
#pragma once
#include <string>

struct Game;

void InitSound(Game& g, const std::string& deviceName);
void UpdateSoundPositions(Game& g);
void StopAllSounds(Game& g);          // shutdown: stop and release every sound buffer

void OpenMusic(Game& g, const std::string& path);
void CloseMusic(Game& g);
void RunMusic(Game& g);
void LoopMusic(Game& g);              // the frame loop's music step
