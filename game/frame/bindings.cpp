#include "game/frame/bindings.h"

#include <dlfcn.h>
#include "game/frame/errors.h"

// The libraries read these as plain runs of floats; the layouts must match.
static_assert(sizeof(MeshVertex) == 32);
static_assert(sizeof(Vector3) == 12);

namespace {

const char* const kFileNames[] = {"libYaw.so", "libOrient.so", "libNudge.so", "libAVF.so",
                                  "libShadowData.so", "libOmbra.so", "libLerp.so"};

using RotNFn = void (*)(MeshVertex*, MeshVertex*, const Vector3*, float, float, int32_t);
using RotAFn = void (*)(MeshVertex*, MeshVertex*, MeshVertex*, MeshVertex*, float, float, float, float, float,
                        int32_t);
using TraslaNFn = void (*)(const MeshVertex*, MeshVertex*, const Vector3*, int32_t);
using AVFGetFn = void (*)(int32_t, int32_t, int32_t, const MeshVertex*, MeshVertex*, MeshVertex*);
using GetDatiOmbraFn = void (*)(const MeshVertex*, int32_t, Vector3*, Vector3*, Vector3*, const int32_t*,
                                const int32_t*, const int32_t*);
using ShadowFn = void (*)(const MeshVertex*, const Vector3*, int32_t, Vector3*, int32_t*, const int32_t*,
                          const int32_t*, const int32_t*, const Vector3*, const Vector3*, const Vector3*,
                          int32_t*);
using LerpingFn = void (*)(const MeshVertex*, const MeshVertex*, MeshVertex*, float, int32_t);

template <typename Fn>
Fn As(void* symbol)
{
    return reinterpret_cast<Fn>(symbol);
}

std::string LastError()
{
    const char* e = dlerror();
    return e ? e : "unknown error";
}

} // namespace

KernelLibraries::KernelLibraries(std::string programFolder) : programFolder_(std::move(programFolder)) {}

KernelLibraries::~KernelLibraries()
{
    for (void* h : handles_)
        if (h)
            dlclose(h);
}

void* KernelLibraries::Bind(Library library, const char* exportName)
{
    // An absolute path: dlopen then looks nowhere else, whatever LD_LIBRARY_PATH or the working directory say.
    const std::string path = programFolder_ + "/" + kFileNames[library];
    if (programFolder_.empty() || programFolder_.front() != '/')
        throw FatalError("Cannot load " + path + " for " + exportName +
                         ": the program folder is not an absolute path");
    if (!handles_[library]) {
        handles_[library] = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handles_[library])
            throw FatalError("Cannot load " + path + " for " + exportName + ": " + LastError());
    }
    dlerror();
    void* symbol = dlsym(handles_[library], exportName);
    if (!symbol)
        throw FatalError("Cannot find " + std::string(exportName) + " in " + path + ": " + LastError());
    return symbol;
}

void KernelLibraries::RotN(MeshVertex* src, MeshVertex* dst, const Vector3* offset, float offsetY, float angle,
                           int32_t n)
{
    if (!rotN_)
        rotN_ = Bind(Yaw, "RotN");
    As<RotNFn>(rotN_)(src, dst, offset, offsetY, angle, n);
}

void KernelLibraries::RotA(MeshVertex* srcA, MeshVertex* srcB, MeshVertex* dstA, MeshVertex* dstB, float yawAngle,
                           float pitchAngle, float tx, float ty, float tz, int32_t n)
{
    if (!rotA_)
        rotA_ = Bind(Orient, "RotA");
    As<RotAFn>(rotA_)(srcA, srcB, dstA, dstB, yawAngle, pitchAngle, tx, ty, tz, n);
}

void KernelLibraries::TraslaN(const MeshVertex* src, MeshVertex* dst, const Vector3* offset, int32_t n)
{
    if (!traslaN_)
        traslaN_ = Bind(Nudge, "TraslaN");
    As<TraslaNFn>(traslaN_)(src, dst, offset, n);
}

void KernelLibraries::AVFGet(int32_t clipStart, int32_t frameOffset, int32_t n, const MeshVertex* store,
                             MeshVertex* current, MeshVertex* next)
{
    if (!avfGet_)
        avfGet_ = Bind(AVF, "AVFGet");
    As<AVFGetFn>(avfGet_)(clipStart, frameOffset, n, store, current, next);
}

void KernelLibraries::GetDatiOmbra(const MeshVertex* vertices, int32_t triangleCount, Vector3* corner0,
                                   Vector3* corner1, Vector3* corner2, const int32_t* index0,
                                   const int32_t* index1, const int32_t* index2)
{
    if (!getDatiOmbra_)
        getDatiOmbra_ = Bind(ShadowData, "GetDatiOmbra");
    As<GetDatiOmbraFn>(getDatiOmbra_)(vertices, triangleCount, corner0, corner1, corner2, index0, index1, index2);
}

void KernelLibraries::Shadow(const MeshVertex* vertices, const Vector3* light, int32_t triangleCount,
                             Vector3* volume, int32_t* edges, const int32_t* index0, const int32_t* index1,
                             const int32_t* index2, const Vector3* cornerA, const Vector3* cornerB,
                             const Vector3* cornerC, int32_t* edgeCount)
{
    if (!shadow_)
        shadow_ = Bind(Ombra, "Shadow");
    As<ShadowFn>(shadow_)(vertices, light, triangleCount, volume, edges, index0, index1, index2, cornerA, cornerB,
                          cornerC, edgeCount);
}

void KernelLibraries::Lerping(const MeshVertex* frameA, const MeshVertex* frameB, MeshVertex* out, float t,
                              int32_t n)
{
    if (!lerping_)
        lerping_ = Bind(Lerp, "Lerping");
    As<LerpingFn>(lerping_)(frameA, frameB, out, t, n);
}
