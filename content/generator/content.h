// The writers of each kind of asset. Each takes the program folder to write into.
#pragma once
#include <string>
#include <vector>
#include "common.h"

namespace content {

// Meshes/Tempio/*, the trigger meshes; `copies` adds that many more of the level,
// moved by each offset (benchmarks only).
void WriteLevel(const std::string& dist, const std::vector<Vec3>& copies = {});
void WriteObjects(const std::string& dist);    // Meshes/Obj/*, Meshes/Armi/*
void WriteEnemies(const std::string& dist);    // Meshes/Enemy/*.x and *.avf
void WriteTextures(const std::string& dist);   // Textures/Caverne/*, Textures/Effects/*
void WriteSounds(const std::string& dist);     // Sounds/Armi/*, Sounds/Obj/*
void WriteMusic(const std::string& dist);      // Sounds/Background/Main.mp3

}   // namespace content
