#include "game/world/mesh_record.h"

#include <algorithm>
#include "game/frame/errors.h"
#include "game/frame/game.h"
#include "platform/gfx/image.h"
#include "platform/gfx/xfile.h"
#include "platform/sys/excerpt.h"
#include "platform/sys/paths.h"

namespace {

constexpr int kMeshTextureLevels = 6;
constexpr const char* kTextureFolder = "\\Textures\\Caverne\\";
// What all the textures of one start-up may take: every level they keep, and the
// peak of loading the next one. The demo content keeps about 40 MiB; a set of hostile
// headers would otherwise ask for gigabytes. One 4096 x 4096 texture (the largest side)
// fits: 149 MiB at its peak, 85 MiB kept.
constexpr size_t kTextureBudget = size_t(256) << 20;

Image DecodeTextureFile(Game& g, const std::string& file, int levels) {
    ImageLimits limits;
    limits.maxBytes = kTextureBudget - std::min(kTextureBudget, g.world.textureBytes);
    limits.mipLevels = levels;
    ImageCost cost;
    Image image = LoadImageFile(file, limits, &cost);
    g.world.textureBytes += cost.kept;
    return image;
}

}   // namespace

void LoadMeshRecord(Game& g, MeshRecord& record, const std::string& path, bool wantTextures, bool wantMaterials) {
    XMeshData x;
    try {
        x = LoadMeshFromX(path, g.engine.device.get());
    } catch (const LoadError& e) { throw FatalError(e.what()); }
    NoteContentFile(g, path);

    const size_t count = x.materials.size();
    std::vector<Material> materials(count);
    std::vector<TexturePtr> textures(count);
    for (size_t i = 0; i < count; ++i) {
        if (wantMaterials) materials[i] = x.materials[i].material;
        const std::string& name = x.materials[i].textureFilename;
        if (!wantTextures || name.empty()) continue;
        // The name is joined as stored; one that is absolute or climbs out with ".."
        // would read files the game has no business opening.
        // The name is outside data: shown escaped, and so is the path made from it
        // (backslashes kept, as folder separators of the original platform).
        const std::string shown = "texture \"" + Escaped(name) + "\"";
        if (!IsContainedRelativePath(name))
            throw FatalError(path + ": " + shown + " is not a file inside the texture folder");
        const std::string file = g.DataPath(kTextureFolder + name);
        Image image;
        try {
            image = DecodeTextureFile(g, file, kMeshTextureLevels);
        } catch (const LoadError& e) {
            std::string why = e.what();
            if (why.rfind(file, 0) == 0) why = Escaped(file) + why.substr(file.size());
            throw FatalError(path + ": " + shown + ": " + why);
        }
        NoteContentFile(g, file);
        textures[i] = g.device().CreateTexture(image, kMeshTextureLevels, file);
    }

    g.world.meshAdjacency = std::move(x.adjacency);
    record.materialCount = static_cast<int32_t>(count);
    record.mesh = std::move(x.mesh);
    record.materials = std::move(materials);
    record.textures = std::move(textures);
}

MeshPtr OptimizeMesh(Game& g, const MeshPtr& mesh) {
    if (!mesh) throw FatalError("OptimizeMesh: there is no mesh to optimise");
    const std::vector<uint32_t>& adjacency = g.world.meshAdjacency;
    // Three entries per face of this mesh; a shorter buffer (left by a smaller mesh)
    // is copied as far as it goes and the rest reads as "no neighbour".
    const size_t wanted = size_t(mesh->GetNumFaces()) * 3;
    std::vector<uint32_t> adjacencyIn(wanted, kNoAdjacentFace);
    std::copy_n(adjacency.begin(), std::min(wanted, adjacency.size()), adjacencyIn.begin());
    std::vector<uint32_t> adjacencyOut, faceRemap;
    return mesh->OptimizeAttrSort(adjacencyIn, &adjacencyOut, &faceRemap);
}

TexturePtr LoadTexture(Game& g, const std::string& path) {
    Image image;
    try {
        image = DecodeTextureFile(g, path, 0);
    } catch (const LoadError& e) { throw FatalError(e.what()); }
    NoteContentFile(g, path);
    return g.device().CreateTexture(image, 0, path);
}
