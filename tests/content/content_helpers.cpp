/*
 * Finds, reads and measures the built content for the tests. LoadSorted puts the Dist() folder in
 * front of its path, while FileExists, ReadAll and ReadAvf take the path as given. A missing
 * TARNIX_DIST or a file that cannot be opened throws std::runtime_error, but a bad number inside
 * an AVF file only leaves its field at 0.
 */
#include "content_helpers.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace content_test {

std::string Dist() {
    const char* d = std::getenv("TARNIX_DIST");
    if (!d) throw std::runtime_error("TARNIX_DIST is not set");
    return std::string(d) + "/";
}

bool FileExists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return static_cast<bool>(f);
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot open " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

LoadedMesh LoadSorted(const std::string& relPath) {
    XMeshData data = LoadMeshFromX(Dist() + relPath, nullptr);
    LoadedMesh out;
    // The sort groups faces by attribute, so the face numbers that tests compare are those after
    // sorting, not those of the .x file.
    out.mesh = data.mesh->OptimizeAttrSort(data.adjacency, nullptr, nullptr);
    out.materials = data.materials;
    return out;
}

std::vector<MeshVertex> ReadAvf(const std::string& path) {
    std::istringstream in(ReadAll(path));
    std::vector<MeshVertex> records;
    std::string line;
    // Takes one line into a field. At the end of the file, or when the number does not fill the
    // whole line ("1.5x"), the field keeps its 0.
    auto next = [&](float& field) {
        if (!std::getline(in, line)) return;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        try {
            size_t used = 0;
            float v = std::stof(line, &used);
            if (used == line.size()) field = v;
        } catch (const std::exception&) {}
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        MeshVertex r{};
        // After the marker x stands on the next line; otherwise the line just read is x itself.
        if (line == "0123456") {
            next(r.x);
        } else {
            try {
                r.x = std::stof(line);
            } catch (const std::exception&) {}
        }
        next(r.y);
        next(r.z);
        next(r.nx);
        next(r.ny);
        next(r.nz);
        next(r.tu);
        next(r.tv);
        records.push_back(r);
    }
    return records;
}

size_t SilhouetteEdges(const std::vector<MeshVertex>& v, const std::vector<uint16_t>& idx, Vector3 light) {
    std::map<std::pair<int, int>, int> uses;
    for (size_t f = 0; f + 2 < idx.size(); f += 3) {
        const MeshVertex &c0 = v[idx[f]], &c1 = v[idx[f + 1]], &c2 = v[idx[f + 2]];
        float ux = c0.x - c1.x, uy = c0.y - c1.y, uz = c0.z - c1.z;
        float wx = c2.x - c1.x, wy = c2.y - c1.y, wz = c2.z - c1.z;
        float nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        // A dot product of exactly 0 counts as facing the light; the negated test also drops a
        // face whose product is NaN.
        if (!(nx * light.x + ny * light.y + nz * light.z >= 0)) continue;
        int corner[3] = {idx[f], idx[f + 1], idx[f + 2]};
        for (int e = 0; e < 3; ++e) {
            int a = corner[e], b = corner[(e + 1) % 3];
            // Neighbouring faces can run along their shared edge in opposite directions; putting
            // the smaller index first gives both the same key.
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    size_t once = 0;
    // Adds 1 for an odd number of uses: two facing triangles with one common edge have five
    // distinct edges, of which four count.
    for (const auto& [edge, count] : uses) once += count % 2;
    return once;
}

IntersectResult Ray(const Mesh& mesh, float ox, float oy, float oz, float dx, float dy, float dz) {
    return Intersect(mesh, Vector3{ox, oy, oz}, Vector3{dx, dy, dz});
}

}   // namespace content_test
