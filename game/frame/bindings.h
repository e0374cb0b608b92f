// The game's side of the kernel libraries and the outside blend library: each
// export is bound by its exact name at its first call, from a library opened by
// absolute path inside the program folder (never through a search path or the
// working directory). A missing library or export is a FatalError naming both.
#pragma once
#include <cstdint>
#include <string>
#include "platform/gfx/types.h"

class KernelLibraries {
public:
    explicit KernelLibraries(std::string programFolder);
    ~KernelLibraries();
    KernelLibraries(const KernelLibraries&) = delete;
    KernelLibraries& operator=(const KernelLibraries&) = delete;

    // Yaw: n is the last index (records 0..n).
    void RotN(MeshVertex* src, MeshVertex* dst, const Vector3* offset, float offsetY, float angle, int32_t n);
    // Orient.
    void RotA(MeshVertex* srcA, MeshVertex* srcB, MeshVertex* dstA, MeshVertex* dstB, float yawAngle,
              float pitchAngle, float tx, float ty, float tz, int32_t n);
    // Nudge: delivered with the others; the game itself never calls it.
    void TraslaN(const MeshVertex* src, MeshVertex* dst, const Vector3* offset, int32_t n);
    // AVF.
    void AVFGet(int32_t clipStart, int32_t frameOffset, int32_t n, const MeshVertex* store, MeshVertex* current,
                MeshVertex* next);
    // ShadowData: triangleCount is a true count.
    void GetDatiOmbra(const MeshVertex* vertices, int32_t triangleCount, Vector3* corner0, Vector3* corner1,
                      Vector3* corner2, const int32_t* index0, const int32_t* index1, const int32_t* index2);
    // Ombra: edges holds pairs of vertex indices; edgeCount is read and written.
    void Shadow(const MeshVertex* vertices, const Vector3* light, int32_t triangleCount, Vector3* volume,
                int32_t* edges, const int32_t* index0, const int32_t* index1, const int32_t* index2,
                const Vector3* cornerA, const Vector3* cornerB, const Vector3* cornerC, int32_t* edgeCount);
    // Lerp (outside library): blends records 0..n-1.
    void Lerping(const MeshVertex* frameA, const MeshVertex* frameB, MeshVertex* out, float t, int32_t n);

private:
    enum Library { Yaw, Orient, Nudge, AVF, ShadowData, Ombra, Lerp, LibraryCount };

    void* Bind(Library library, const char* exportName);

    std::string programFolder_;
    void* handles_[LibraryCount] = {};
    void* rotN_ = nullptr;
    void* rotA_ = nullptr;
    void* traslaN_ = nullptr;
    void* avfGet_ = nullptr;
    void* getDatiOmbra_ = nullptr;
    void* shadow_ = nullptr;
    void* lerping_ = nullptr;
};
