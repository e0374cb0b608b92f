// Enemy meshes and their keyframe files.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include "game/enemies/enemies.h"
#include "game/frame/errors.h"
#include "game/frame/game.h"
#include "platform/sys/files.h"

namespace {
void LoadEnemyMesh(Game& g, MeshRecord& record, const std::string& path) {
    LoadMeshRecord(g, record, path, true, true);
    record.mesh = OptimizeMesh(g, record.mesh);
    for (int32_t i = 0; i < record.materialCount && i < static_cast<int32_t>(record.materials.size()); ++i)
        record.materials[i].ambient = record.materials[i].diffuse;
}

// The whole file into the kind's table: the records read, then zeros to the end of the
// table, so the record after the last one read is the zero record.
void ReadKeyframes(Game& g, EnemyTable& t, const EnemyKindInfo& info) {
    const std::string path = g.DataPath(info.avfFile);
    std::error_code ec;
    if (const std::string why = RegularFileProblem(path); !why.empty()) {
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            throw FatalError(path + ": the keyframe file is missing");
        // "is a character device, not a file", a link to nothing, a loop of links, no permission.
        throw FatalError(path + ": the keyframe file " +
                         (why.rfind("is ", 0) == 0 ? why : "cannot be opened (" + why + ")"));
    }
    // Up to nine lines a record (the separator, eight values) and no value line near 256
    // bytes: a file longer than the table's records could take is refused before a
    // line of it is read, where a big file of one long line was read whole into memory.
    const uintmax_t size = std::filesystem::file_size(path, ec);
    const uintmax_t longest = uintmax_t(info.keyframeCapacity) * 9 * 256;
    if (!ec && size > longest)
        throw FatalError(path + ": " + std::to_string(size) + " bytes, more than the " +
                         std::to_string(info.keyframeCapacity) + " keyframe records of the " + info.name +
                         " table can take (" + std::to_string(longest) + " bytes at most)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FatalError(path + ": cannot open the keyframe file");
    const int32_t room = info.keyframeCapacity - 1;   // the zero record needs a place too
    t.keyframeTable.clear();
    t.keyframeTable.reserve(info.keyframeCapacity);
    const int32_t count = ReadAvfRecords(in, room, t.keyframeTable);
    if (in.bad()) throw FatalError(path + ": cannot read the keyframe file");
    if (count > room)
        throw FatalError(path + ": " + std::to_string(count) + " keyframe records, but the " + info.name +
                         " table holds " + std::to_string(room) + " (" + std::to_string(info.keyframeCapacity) +
                         " with the closing zero record)");
    // Too few keyframes for the kind's clips leave its enemies collapsed at the origin,
    // invisible: a file cut short, empty or written for another mesh.
    const MeshRecord& mesh = t.instanceMesh[0];
    const int64_t length = mesh.mesh ? int64_t(mesh.mesh->GetNumVertices()) + 1 : 1;
    const int32_t needed = std::max({info.walk.last, info.hit.last, info.death.last}) + 1;
    const std::string meshVertices =
        "the " + std::to_string(length - 1) + " vertices of " + g.DataPath(info.meshFile);
    if (count / length < needed)
        throw FatalError(path + ": " + std::to_string(count) + " keyframe records, " +
                         std::to_string(count / length) + " whole keyframes of " + std::to_string(length) +
                         " records (" + meshVertices + " and one more), but the " + info.name + " clips need " +
                         std::to_string(needed) + " keyframes");
    // A record too many or too few shifts every later keyframe onto its neighbour's
    // vertices: cut inside the last keyframe, or written for a mesh of another size.
    if (count % length != 0)
        throw FatalError(path + ": " + std::to_string(count) +
                         " keyframe records are not a whole number of keyframes of " + std::to_string(length) +
                         " records (" + meshVertices +
                         " and one more): the file is cut short or belongs to another mesh");
    NoteContentFile(g, path);
    t.keyframeRecordCount = count;
    t.keyframeTable.resize(info.keyframeCapacity, MeshVertex{});
    t.instanceKeyframes[0] = t.keyframeTable;
}
}   // namespace

void PrecaricaNemico(Game& g) {
    for (uint8_t kind : {EnemyKind::Uriel, EnemyKind::Head, EnemyKind::Bones}) {
        const EnemyKindInfo& info = KindInfo(kind);
        EnemyTable& t = g.enemies.kinds[kind];
        t.instances[0].position.y = 200.0f;
        LoadEnemyMesh(g, t.instanceMesh[0], g.DataPath(info.meshFile));
        LoadEnemyMesh(g, t.baseMesh, g.DataPath(info.meshFile));
        ReadKeyframes(g, t, info);
    }
}
