/*
 * Loads the native maths libraries on demand and forwards typed calls to them. Each kernel method
 * asks Bind for its export the first time it runs, keeps the address and calls through it from
 * then on. Bind opens a library once, after LibraryFileProblem has looked at the file, and the
 * handle stays open until the destructor. A library that cannot be loaded, or that lacks its
 * export, therefore shows up as a FatalError at the first call that needs it, not at construction.
 */
#include "game/frame/bindings.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "game/frame/errors.h"

// The libraries read these as plain runs of floats; the layouts must match.
static_assert(sizeof(MeshVertex) == 32);
static_assert(sizeof(Vector3) == 12);

namespace {

// Indexed by the Library value given to Bind, so the order must follow that enum: a name out of
// place opens the wrong file.
const char* const kFileNames[] = {"libYaw.so",        "libOrient.so", "libNudge.so", "libAVF.so",
                                  "libShadowData.so", "libOmbra.so",  "libLerp.so"};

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

// The cast checks nothing. Each alias above must match its export's parameters exactly, or the
// call compiles and passes garbage.
template <typename Fn>
Fn As(void* symbol) {
    return reinterpret_cast<Fn>(symbol);
}

// dlerror gives null when no error is pending, and a std::string must not be built from null.
// Reading the message also clears it.
std::string LastError() {
    const char* e = dlerror();
    return e ? e : "unknown error";
}

// What makes a library file unsafe to hand to dlopen, or "" when nothing does. The
// loader maps each segment by the sizes the file claims: a file cut short still maps,
// and the program dies of SIGBUS when the loader touches the missing pages. A FIFO
// would block dlopen for good. Anything else wrong (no such file, not ELF) dlopen
// reports well itself.
std::string LibraryFileProblem(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "";
    if (S_ISDIR(st.st_mode)) return "it is a directory, not a library file";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file (a FIFO or a device), so it cannot be a library";
    // O_NONBLOCK keeps the open from hanging should the path have turned into a FIFO since the
    // stat.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "";
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // Tests the range by subtraction, because offset + n could wrap; offset <= size comes first so
    // that size - offset cannot. A short read counts as a failure.
    auto readAt = [&](void* out, size_t n, uint64_t offset) {
        return offset <= size && n <= size - offset && pread(fd, out, n, static_cast<off_t>(offset)) == ssize_t(n);
    };
    // Sticks at the maximum instead of wrapping: a wrapped sum would look small and pass the size
    // test below.
    auto end = [](uint64_t offset, uint64_t length) {
        return offset > UINT64_MAX - length ? UINT64_MAX : offset + length;
    };
    std::string problem;
    Elf64_Ehdr eh{};
    if (readAt(&eh, sizeof eh, 0) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
        eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_phentsize == sizeof(Elf64_Phdr)) {
        // The header table itself must fit first: 9 headers of 56 bytes at offset 64 need 568
        // bytes.
        uint64_t needed = end(eh.e_phoff, uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr));
        // Stops once the need exceeds the size, since the verdict cannot change after that.
        for (uint16_t i = 0; i < eh.e_phnum && needed <= size; ++i) {
            Elf64_Phdr ph{};
            if (!readAt(&ph, sizeof ph, eh.e_phoff + uint64_t(i) * sizeof ph)) break;
            // Counts p_filesz, not p_memsz: the extra memory is zero-filled and takes no bytes in
            // the file. A segment at offset 8192 with 768 bytes needs a file of 8960.
            if (ph.p_type == PT_LOAD) needed = std::max(needed, end(ph.p_offset, ph.p_filesz));
        }
        if (needed > size)
            problem = "the file is cut short (" + std::to_string(size) + " bytes; its headers ask for " +
                      std::to_string(needed) + ")";
    }
    close(fd);
    return problem;
}

}   // namespace

KernelLibraries::KernelLibraries(std::string programFolder) : programFolder_(std::move(programFolder)) {}

// Closing may unmap the code, so no kernel address taken from this object may be called
// afterwards.
KernelLibraries::~KernelLibraries() {
    for (void* h : handles_)
        if (h) dlclose(h);
}

void* KernelLibraries::Bind(Library library, const char* exportName) {
    // An absolute path: dlopen then looks nowhere else, whatever LD_LIBRARY_PATH or the working directory say.
    const std::string path = programFolder_ + "/" + kFileNames[library];
    // The empty folder needs its own test: the path would become "/libYaw.so", which is absolute
    // but points at the root directory.
    if (programFolder_.empty() || programFolder_.front() != '/')
        throw FatalError("Cannot load " + path + " for " + exportName +
                         ": the program folder is not an absolute path");
    if (!handles_[library]) {
        const std::string problem = LibraryFileProblem(path);
        if (!problem.empty()) throw FatalError("Cannot load " + path + " for " + exportName + ": " + problem);
        // RTLD_NOW resolves the library's function symbols here, so an unresolved one fails with a
        // message instead of in the middle of a frame.
        handles_[library] = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handles_[library])
            throw FatalError("Cannot load " + path + " for " + exportName + ": " + LastError());
    }
    // Drops any older error, so that LastError below speaks of this lookup.
    dlerror();
    void* symbol = dlsym(handles_[library], exportName);
    if (!symbol) throw FatalError("Cannot find " + std::string(exportName) + " in " + path + ": " + LastError());
    return symbol;
}

// If Bind throws, the cached pointer stays null and the next call tries again. The other kernel
// methods follow the same pattern.
void KernelLibraries::RotN(MeshVertex* src, MeshVertex* dst, const Vector3* offset, float offsetY, float angle,
                           int32_t n) {
    if (!rotN_) rotN_ = Bind(Yaw, "RotN");
    As<RotNFn>(rotN_)(src, dst, offset, offsetY, angle, n);
}

void KernelLibraries::RotA(MeshVertex* srcA, MeshVertex* srcB, MeshVertex* dstA, MeshVertex* dstB, float yawAngle,
                           float pitchAngle, float tx, float ty, float tz, int32_t n) {
    if (!rotA_) rotA_ = Bind(Orient, "RotA");
    As<RotAFn>(rotA_)(srcA, srcB, dstA, dstB, yawAngle, pitchAngle, tx, ty, tz, n);
}

void KernelLibraries::TraslaN(const MeshVertex* src, MeshVertex* dst, const Vector3* offset, int32_t n) {
    if (!traslaN_) traslaN_ = Bind(Nudge, "TraslaN");
    As<TraslaNFn>(traslaN_)(src, dst, offset, n);
}

void KernelLibraries::AVFGet(int32_t clipStart, int32_t frameOffset, int32_t n, const MeshVertex* store,
                             MeshVertex* current, MeshVertex* next) {
    if (!avfGet_) avfGet_ = Bind(AVF, "AVFGet");
    As<AVFGetFn>(avfGet_)(clipStart, frameOffset, n, store, current, next);
}

void KernelLibraries::GetDatiOmbra(const MeshVertex* vertices, int32_t triangleCount, Vector3* corner0,
                                   Vector3* corner1, Vector3* corner2, const int32_t* index0,
                                   const int32_t* index1, const int32_t* index2) {
    if (!getDatiOmbra_) getDatiOmbra_ = Bind(ShadowData, "GetDatiOmbra");
    As<GetDatiOmbraFn>(getDatiOmbra_)(vertices, triangleCount, corner0, corner1, corner2, index0, index1, index2);
}

void KernelLibraries::Shadow(const MeshVertex* vertices, const Vector3* light, int32_t triangleCount,
                             Vector3* volume, int32_t* edges, const int32_t* index0, const int32_t* index1,
                             const int32_t* index2, const Vector3* cornerA, const Vector3* cornerB,
                             const Vector3* cornerC, int32_t* edgeCount) {
    if (!shadow_) shadow_ = Bind(Ombra, "Shadow");
    As<ShadowFn>(shadow_)(vertices, light, triangleCount, volume, edges, index0, index1, index2, cornerA, cornerB,
                          cornerC, edgeCount);
}

// The pointers and n reach the library as given, so the caller answers for buffers large enough
// for n records.
void KernelLibraries::Lerping(const MeshVertex* frameA, const MeshVertex* frameB, MeshVertex* out, float t,
                              int32_t n) {
    if (!lerping_) lerping_ = Bind(Lerp, "Lerping");
    As<LerpingFn>(lerping_)(frameA, frameB, out, t, n);
}
