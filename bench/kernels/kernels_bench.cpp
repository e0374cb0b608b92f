// Each transform kernel at 400 and 100,000 records against memcpy of the same
// bytes; Shadow against the plain linear edge search on closed meshes; Lerping
// at 400 records. The libraries are the built ones, called through the binding.
//
// Run: build/bench/kernels_bench   (TARNIX_DIST overrides the folder)
#include <benchmark/benchmark.h>
#include <cstdlib>
#include "tests/kernels/kernel_support.h"

namespace {

KernelLibraries& Lib() {
    static KernelLibraries lib([] {
        const char* d = std::getenv("TARNIX_DIST");
        return std::string(d ? d : TARNIX_DIST_DEFAULT);
    }());
    return lib;
}

std::vector<MeshVertex> Records(int64_t count) {
    std::vector<MeshVertex> v = kt::Pattern(size_t(count), 0.5f);
    for (auto& r : v) {   // keep values in a game-like range
        r.x = std::fmod(r.x, 2000.0f);
        r.z = std::fmod(r.z, 1500.0f);
    }
    return v;
}

void BM_Memcpy(benchmark::State& state) {
    const auto src = Records(state.range(0));
    auto dst = src;
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(MeshVertex));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(src.size() * sizeof(MeshVertex)));
}

// The game's call: in place, n is the last index.
void BM_RotN(benchmark::State& state) {
    auto v = Records(state.range(0));
    const Vector3 offset{1.0f, 0.0f, -1.0f};
    const int32_t n = int32_t(v.size()) - 1;
    for (auto _ : state) {
        Lib().RotN(v.data(), v.data(), &offset, 0.0f, 0.5f, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(v.size() * sizeof(MeshVertex)));
}

// Two arrays per call: twice the bytes of one memcpy of the same count.
void BM_RotA(benchmark::State& state) {
    auto a = Records(state.range(0)), b = Records(state.range(0));
    const int32_t n = int32_t(a.size()) - 1;
    for (auto _ : state) {
        Lib().RotA(a.data(), b.data(), a.data(), b.data(), 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(2 * a.size() * sizeof(MeshVertex)));
}

void BM_TraslaN(benchmark::State& state) {
    const auto src = Records(state.range(0));
    auto dst = src;
    const Vector3 offset{1.0f, 0.0f, -1.0f};
    const int32_t n = int32_t(src.size()) - 1;
    for (auto _ : state) {
        Lib().TraslaN(src.data(), dst.data(), &offset, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(src.size() * sizeof(MeshVertex)));
}

// Copies two frames of range(0) records: compare with memcpy of twice the count.
void BM_AVFGet(benchmark::State& state) {
    const auto store = Records(3 * state.range(0));
    auto current = Records(state.range(0)), next = current;
    const int32_t n = int32_t(current.size()) - 1;
    for (auto _ : state) {
        Lib().AVFGet(0, 1, n, store.data(), current.data(), next.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(2 * current.size() * sizeof(MeshVertex)));
}

void BM_Lerping(benchmark::State& state) {
    const auto a = Records(state.range(0)), b = Records(state.range(0));
    std::vector<MeshVertex> out(a.size());
    for (auto _ : state) {
        Lib().Lerping(a.data(), b.data(), out.data(), 0.3f, int32_t(a.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(a.size() * sizeof(MeshVertex)));
}

// Shadow meshes: a torus of range(0) rings by range(1) sides (2 x rings x sides
// triangles), range(2) 1 for a shuffled triangle order.
struct ShadowSetup {
    kt::TestMesh mesh;
    kt::ShadowBuffers buffers;
    Vector3 light{0.3f, -0.8f, 0.5f};
    explicit ShadowSetup(const benchmark::State& state) : mesh(Make(state)), buffers(mesh, 0) {}
    static kt::TestMesh Make(const benchmark::State& state) {
        const kt::TestMesh m = kt::BumpyTorus(int(state.range(0)), int(state.range(1)), 1);
        return state.range(2) ? kt::Shuffled(m, 2) : m;
    }
};

void BM_ShadowFast(benchmark::State& state) {
    ShadowSetup s(state);
    auto& m = s.mesh;
    auto& b = s.buffers;
    for (auto _ : state) {
        b.edgeCount = 0;
        Lib().Shadow(m.vertices.data(), &s.light, m.Triangles(), b.volume.data(), b.edges.data(), m.index0.data(),
                     m.index1.data(), m.index2.data(), b.corner0.data(), b.corner1.data(), b.corner2.data(),
                     &b.edgeCount);
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = m.Triangles();
    state.counters["edges"] = b.edgeCount;
}

void BM_ShadowLinear(benchmark::State& state) {
    ShadowSetup s(state);
    auto& m = s.mesh;
    auto& b = s.buffers;
    for (auto _ : state) {
        b.edgeCount = 0;
        kt::ReferenceShadow(m.vertices.data(), s.light, m.Triangles(), b.volume.data(), b.edges.data(),
                            m.index0.data(), m.index1.data(), m.index2.data(), b.corner0.data(), b.corner1.data(),
                            b.corner2.data(), &b.edgeCount);
        benchmark::ClobberMemory();
    }
    state.counters["triangles"] = m.Triangles();
    state.counters["edges"] = b.edgeCount;
}

}   // namespace

BENCHMARK(BM_Memcpy)->Arg(400)->Arg(800)->Arg(100000)->Arg(200000);
BENCHMARK(BM_RotN)->Arg(400)->Arg(100000);
BENCHMARK(BM_RotA)->Arg(400)->Arg(100000);
BENCHMARK(BM_TraslaN)->Arg(400)->Arg(100000);
BENCHMARK(BM_AVFGet)->Arg(400)->Arg(100000);
BENCHMARK(BM_Lerping)->Arg(400);
// 4 x 3 x 2 = 24 triangles; 25 x 20 x 2 = 1,000; 100 x 60 x 2 = 12,000.
void ShadowMeshes(benchmark::internal::Benchmark* b) {
    const std::vector<std::vector<int64_t>> meshes = {
        {4, 3, 0}, {25, 20, 0}, {25, 20, 1}, {100, 60, 0}, {100, 60, 1}};
    for (const auto& a : meshes) b->Args(a);
}
BENCHMARK(BM_ShadowFast)->Apply(ShadowMeshes);
BENCHMARK(BM_ShadowLinear)->Apply(ShadowMeshes);

BENCHMARK_MAIN();
