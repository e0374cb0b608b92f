// Ray queries on a cave-sized mesh, tree against brute force, and .x parsing speed
// of each encoding (text, binary with 32- and 64-bit floats, compressed).
//   build/bench/gfx_bench --benchmark_filter=Ray
//   build/bench/gfx_bench --benchmark_filter=Parse
#include <benchmark/benchmark.h>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include "gfx/x_encode.h"
#include "platform/gfx/mesh.h"
#include "platform/gfx/xfile.h"

namespace {

// A bumpy closed shell of 50 x 50 quads (5,000 triangles), about 2,000 units across,
// like the inside of a cave room, plus the rays a frame casts from inside it: along
// the view, straight down, and in any direction.
struct Scene {
    MeshPtr mesh;
    // The two lists run in parallel: ray i starts at origins[i] and goes along directions[i], so
    // both must have the same length.
    std::vector<Vector3> origins, directions;
};

// Builds a sphere of (rings + 1) rows by (segments + 1) columns of vertices, each pushed in or out
// by up to bump, and flattened in height. Indices are 16-bit, so the vertex count must stay within
// 65,536; 50 x 50 needs 51 * 51 = 2,601. The seed fixes the noise, so equal arguments give an
// equal mesh.
MeshPtr Shell(int rings, int segments, float radius, float bump, uint32_t seed) {
    auto mp = std::make_shared<Mesh>();
    Mesh& m = *mp;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-bump, bump);
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const float th = float(M_PI) * r / rings, ph = 2 * float(M_PI) * s / segments;
            const float rad = radius + noise(rng);
            // The 0.4 flattens the height: a radius of 1000 reaches about 400 up and down.
            m.vertices.push_back({rad * std::sin(th) * std::cos(ph), rad * std::cos(th) * 0.4f,
                                  rad * std::sin(th) * std::sin(ph), 0, 1, 0, 0, 0});
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // a is a corner in row r and b the one beside it in the next row. With 50 segments, r
            // = 1 and s = 2 give a = 53 and b = 104, hence triangles 53, 104, 54 and 54, 104, 105.
            const uint16_t a = uint16_t(r * (segments + 1) + s), b = uint16_t(a + segments + 1);
            for (uint16_t i : {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)}) m.indices.push_back(i);
            // One entry per triangle, so two for each quad, all in subset 0.
            m.attributes.push_back(0);
            m.attributes.push_back(0);
        }
    return mp;
}

// Built on first use and then shared, so the tree and the brute-force benchmarks cast the same
// rays at the same mesh.
const Scene& CaveScene() {
    static const Scene scene = [] {
        Scene s;
        s.mesh = Shell(50, 50, 1000, 60, 7);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> p(-500, 500), d(-1, 1);
        for (int i = 0; i < 4096; ++i) {
            // The origins stay within 500 sideways and 150 up or down, which is inside the shell
            // even where the noise pulls it in.
            s.origins.push_back({p(rng), p(rng) * 0.3f, p(rng)});
            Vector3 dir{d(rng), d(rng), d(rng)};
            // The remainder picks the kind of ray: 0 keeps the random direction, 1 looks straight
            // down, 2 is levelled to the horizontal. Directions are not normalised.
            if (i % 3 == 1) dir = {0, -1, 0};
            if (i % 3 == 2) dir.y = 0;
            s.directions.push_back(dir);
        }
        return s;
    }();
    return scene;
}

// Compares the floats exactly, with no tolerance: the tree has to return the same face, distance,
// barycentrics and number of hits as the full scan, not merely a close answer.
bool SameAnswers(const Mesh& m, const Scene& s) {
    for (size_t i = 0; i < s.origins.size(); ++i) {
        const IntersectResult a = Intersect(m, s.origins[i], s.directions[i]);
        const IntersectResult b = IntersectBruteForce(m, s.origins[i], s.directions[i]);
        if (a.hit != b.hit || a.hitCount != b.hitCount || a.faceIndex != b.faceIndex || a.distance != b.distance ||
            a.u != b.u || a.v != b.v)
            return false;
    }
    return true;
}

void BM_RayTree5k(benchmark::State& state) {
    const Scene& s = CaveScene();
    // Checked before the timed loop, so a fast but wrong tree gives an error instead of a figure.
    // These queries also leave the tree already built when timing starts.
    if (!SameAnswers(*s.mesh, s)) return state.SkipWithError("tree and brute force disagree");
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Intersect(*s.mesh, s.origins[i], s.directions[i]));
        i = (i + 1) % s.origins.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayTree5k);

// Walks the same rays in the same order as BM_RayTree5k, so the two rates compare directly.
void BM_RayBruteForce5k(benchmark::State& state) {
    const Scene& s = CaveScene();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IntersectBruteForce(*s.mesh, s.origins[i], s.directions[i]));
        i = (i + 1) % s.origins.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayBruteForce5k);

// An enemy-sized mesh (about 300 triangles) rewritten every frame and hit by a few
// rays before the next rewrite: what the dynamic path is tuned for.
void DynamicFrames(benchmark::State& state, bool tree) {
    // 10 x 15 quads make 300 triangles, about 60 in radius.
    MeshPtr mp = Shell(10, 15, 60, 5, 11);
    Mesh& m = *mp;
    std::vector<MeshVertex> moved = m.vertices;
    const int raysPerFrame = static_cast<int>(state.range(0));
    float shift = 0;
    for (auto _ : state) {
        // shift follows the total movement of the vertices, which keeps the ray origins 200 short
        // of the mesh's centre however long the run lasts.
        shift += 0.5f;
        for (MeshVertex& v : moved) v.x += 0.5f;
        m.WriteVertices(moved.data(), 0, moved.size() * sizeof(MeshVertex));
        for (int r = 0; r < raysPerFrame; ++r) {
            // Heights cycle through 0 to 20 and the rays fan out in z. Ray 63 is 126 aside when
            // level with the centre, well past the radius, so the 64-ray case includes misses.
            const Vector3 o{shift - 200, float(r % 5) * 5, 0}, d{1, 0, 0.01f * r};
            benchmark::DoNotOptimize(tree ? Intersect(m, o, d) : IntersectBruteForce(m, o, d));
        }
    }
    // Counts rays, not frames, so the rate shows how the cost of a rewrite spreads as more rays
    // share it.
    state.SetItemsProcessed(state.iterations() * raysPerFrame);
}
void BM_RayDynamic300(benchmark::State& state) { DynamicFrames(state, true); }
void BM_RayDynamic300BruteForce(benchmark::State& state) { DynamicFrames(state, false); }
BENCHMARK(BM_RayDynamic300)->Arg(2)->Arg(16)->Arg(64);
BENCHMARK(BM_RayDynamic300BruteForce)->Arg(2)->Arg(16)->Arg(64);

// Uses its own mesh, of the same shape as the cave scene's, because it throws the tree away on
// every pass. The figure includes the one ray that triggers the build.
void BM_TreeBuild5k(benchmark::State& state) {
    MeshPtr mp = Shell(50, 50, 1000, 60, 7);
    Mesh& m = *mp;
    for (auto _ : state) {
        m.MarkVerticesChanged();
        m.accel.reset();   // first query on a fresh mesh builds at once
        benchmark::DoNotOptimize(Intersect(m, {0, 0, 0}, {1, 0, 0}));
    }
}
BENCHMARK(BM_TreeBuild5k);

// A ~20,000-vertex level-like file: a 141 x 141 grid with normals, texture
// coordinates and four materials.
const std::string& BigXFile() {
    static const std::string text = [] {
        // 141 * 141 = 19,881 vertices and 140 * 140 = 19,600 quads.
        const int n = 141;
        std::ostringstream o;
        // Fixed notation keeps exponents out of the numbers.
        o.setf(std::ios::fixed);
        o.precision(6);
        o << "xof 0303txt 0032\n";
        for (int m = 0; m < 4; ++m)
            o << "Material M" << m << " {\n 0.8;0.7;0.6;1.0;;\n 4.0;\n 0.1;0.1;0.1;;\n 0.0;0.0;0.0;;\n"
              << " TextureFilename { \"wall" << m << ".tga\"; }\n}\n";
        o << "Frame Level {\n FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, "
             "0.0,0.0,0.0,1.0;; }\n Mesh Floor {\n  "
          << n * n << ";\n";
        // In the .x text form the separators matter: entries are split by ";," and the last one
        // closes the list with ";;", hence the test for the final corner here and in the lists
        // below.
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                o << "  " << x * 25.0 << ";" << std::sin(x * 0.3) * 40.0 << ";" << z * 25.0
                  << (z == n - 1 && x == n - 1 ? ";;\n" : ";,\n");
        const int quads = (n - 1) * (n - 1);
        o << "  " << quads << ";\n";
        for (int z = 0; z < n - 1; ++z)
            for (int x = 0; x < n - 1; ++x) {
                // i is the quad's first corner and i + n the one in the next row; the first quad
                // is 0, 141, 142, 1.
                const int i = z * n + x;
                o << "  4;" << i << "," << i + n << "," << i + n + 1 << "," << i + 1
                  << (z == n - 2 && x == n - 2 ? ";;\n" : ";,\n");
            }
        o << "  MeshNormals {\n   " << n * n << ";\n";
        for (int i = 0; i < n * n; ++i) o << "   0.000000;1.000000;0.000000;" << (i == n * n - 1 ? ";\n" : ",\n");
        o << "   " << quads << ";\n";
        // Normals have a face list of their own; there is one normal per vertex, so it repeats the
        // quads above.
        for (int z = 0; z < n - 1; ++z)
            for (int x = 0; x < n - 1; ++x) {
                const int i = z * n + x;
                o << "   4;" << i << "," << i + n << "," << i + n + 1 << "," << i + 1
                  << (z == n - 2 && x == n - 2 ? ";;\n" : ";,\n");
            }
        o << "  }\n  MeshTextureCoords {\n   " << n * n << ";\n";
        for (int i = 0; i < n * n; ++i)
            o << "   " << (i % n) / 8.0 << ";" << (i / n) / 8.0 << (i == n * n - 1 ? ";;\n" : ";,\n");
        o << "  }\n  MeshMaterialList {\n   4;\n   " << quads << ";\n";
        // Materials change every 97 quads: quad 96 uses 0, quad 97 uses 1 and quad 388 is back at
        // 0. A row has 140 quads, so the runs break across rows.
        for (int q = 0; q < quads; ++q) o << "   " << (q / 97) % 4 << (q == quads - 1 ? ";;\n" : ",\n");
        o << "   { M0 }\n   { M1 }\n   { M2 }\n   { M3 }\n  }\n }\n}\n";
        return o.str();
    }();
    return text;
}

void BM_ParseX20k(benchmark::State& state) {
    const std::string& text = BigXFile();
    for (auto _ : state) {
        XMeshData x = ParseXText(text, "big.x", nullptr);
        benchmark::DoNotOptimize(x.mesh->vertices.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["file_MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_ParseX20k)->Unit(benchmark::kMillisecond);

// One .x text file in each encoding, as the fixture writer of the tests makes them.
const char* const kEncodings[] = {"text", "binary 32-bit", "binary 64-bit", "bzip 32-bit", "tzip"};

// The numbers follow the order of kEncodings and must stay in step with it. Any value outside 1 to
// 4 returns the text unchanged.
std::string Encode(const std::string& text, int encoding) {
    switch (encoding) {
        case 1: return xenc::TextToBinary(text);
        case 2: return xenc::TextToBinary(text, {.doubles = true});
        case 3: return xenc::Compress(xenc::TextToBinary(text));
        case 4: return xenc::Compress(text);
    }
    return text;
}

void ParseEncoded(benchmark::State& state, const std::string& text) {
    // Encoded once ahead of the loop, so only the parsing is timed.
    const std::string file = Encode(text, int(state.range(0)));
    for (auto _ : state) {
        XMeshData x = ParseXText(file, "encoded.x", nullptr);
        benchmark::DoNotOptimize(x.mesh->vertices.data());
    }
    state.SetLabel(kEncodings[state.range(0)]);
    // Throughput counts the encoded bytes, so a compressed file shows a lower rate for the same
    // parse time. Compare encodings by time.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    state.counters["file_MB"] = double(file.size()) / 1e6;
}

void BM_ParseX20kEncoded(benchmark::State& state) { ParseEncoded(state, BigXFile()); }
BENCHMARK(BM_ParseX20kEncoded)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The demo level the build generated, in each encoding.
void BM_ParseLevel(benchmark::State& state) {
    static const std::string text = [] {
        std::ifstream in(TARNIX_DIST_DIR "/Meshes/Tempio/Caverne.x", std::ios::binary);
        std::ostringstream o;
        o << in.rdbuf();
        return o.str();
    }();
    // A file that can't be opened also ends up as an empty string, so this one test covers both
    // cases.
    if (text.empty()) {
        state.SkipWithError("no generated level in " TARNIX_DIST_DIR);
        return;
    }
    ParseEncoded(state, text);
}
BENCHMARK(BM_ParseLevel)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
