// A loaded model with its materials and textures, and the loaders that fill it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/gfx/mesh.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"

struct Game;

struct MeshRecord {
    int32_t materialCount = 0;
    MeshPtr mesh;
    std::vector<Material> materials;   // one per subset
    std::vector<TexturePtr> textures;  // one per subset; empty where the material names none
};

// Loads a .x file; replaces g.world.meshAdjacency. Textures come from the program
// folder's "\Textures\Caverne\" plus the name as stored in the file.
void LoadMeshRecord(Game& g, MeshRecord& record, const std::string& path, bool wantTextures,
                    bool wantMaterials);
// Attribute-sorted copy of `mesh`, using the adjacency of the most recent load.
MeshPtr OptimizeMesh(Game& g, const MeshPtr& mesh);
// A texture from an image file (TGA, BMP) on the game's device.
TexturePtr LoadTexture(Game& g, const std::string& path);
