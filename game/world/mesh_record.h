// A loaded model with its materials and textures, and the routines that load
// models and textures for the game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/gfx/mesh.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"

struct Game;

struct MeshRecord {
    int32_t materialCount = 0;          // = number of attribute subsets
    MeshPtr mesh;                       // subset i is drawn with materials[i] and textures[i]
    std::vector<Material> materials;    // ambient left as loaded (0)
    std::vector<TexturePtr> textures;   // empty entry where a material names no texture
};

// Loads a .x file into `record` and replaces g.world.meshAdjacency with its face
// adjacency. Textures come from the program folder's "\Textures\Caverne\" plus the
// name as the file stores it (sub-folders kept), with 6 mip levels. Any failure (file
// missing or malformed, texture name outside the folder, texture missing or not an
// image) is a FatalError naming the mesh file and, for textures, the texture; the
// record is only changed when everything loaded.
void LoadMeshRecord(Game& g, MeshRecord& record, const std::string& path, bool wantTextures, bool wantMaterials);

// An attribute-sorted copy of `mesh`, built with the current g.world.meshAdjacency,
// so it must directly follow the LoadMeshRecord of the same mesh. Adjacency from a
// different mesh is only ever read inside its bounds.
MeshPtr OptimizeMesh(Game& g, const MeshPtr& mesh);

// A texture from an image file (TGA, BMP, PNG) at a full path, with a full mip chain.
TexturePtr LoadTexture(Game& g, const std::string& path);
