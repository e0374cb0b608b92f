// The writers of each kind of asset. Each takes the program folder to write into.
#pragma once
#include <string>

namespace content {

void WriteLevel(const std::string& dist);      // Meshes/Tempio/*, the trigger meshes
void WriteObjects(const std::string& dist);    // Meshes/Obj/*, Meshes/Armi/*
void WriteEnemies(const std::string& dist);    // Meshes/Enemy/*.x and *.avf
void WriteTextures(const std::string& dist);   // Textures/Caverne/*, Textures/Effects/*
void WriteSounds(const std::string& dist);     // Sounds/Armi/*, Sounds/Obj/*
void WriteMusic(const std::string& dist);      // Sounds/Background/Main.mp3

}  // namespace content
