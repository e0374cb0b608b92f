// The game's binding: libraries by absolute path in the program folder, exports
// by exact name at the first call, and a FatalError naming both when either is missing.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include "game/frame/errors.h"
#include "tests/kernels/kernel_support.h"

namespace fs = std::filesystem;

namespace {

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        std::string t = (fs::temp_directory_path() / "tarnix-bind-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempFolder() { fs::remove_all(path); }
};

struct ExportCase {
    const char* exportName;
    const char* fileName;
    std::function<void(KernelLibraries&)> call;
};

// Every export with arguments that touch nothing (a negative or zero count).
const std::vector<ExportCase>& Exports()
{
    static MeshVertex v[2] = {};
    static Vector3 p[2] = {};
    static int32_t i[2] = {}, count = 0;
    static const std::vector<ExportCase> cases = {
        {"RotN", "libYaw.so", [](KernelLibraries& k) { k.RotN(v, v, p, 0, 0, -1); }},
        {"RotA", "libOrient.so", [](KernelLibraries& k) { k.RotA(v, v, v, v, 0, 0, 0, 0, 0, -1); }},
        {"TraslaN", "libNudge.so", [](KernelLibraries& k) { k.TraslaN(v, v, p, -1); }},
        {"AVFGet", "libAVF.so", [](KernelLibraries& k) { k.AVFGet(0, 0, -1, v, v, v); }},
        {"GetDatiOmbra", "libShadowData.so", [](KernelLibraries& k) { k.GetDatiOmbra(v, 0, p, p, p, i, i, i); }},
        {"Shadow", "libOmbra.so", [](KernelLibraries& k) { k.Shadow(v, p, 0, p, i, i, i, i, p, p, p, &count); }},
        {"Lerping", "libLerp.so", [](KernelLibraries& k) { k.Lerping(v, v, v, 0, 0); }},
    };
    return cases;
}

std::string FatalMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const FatalError& e) {
        return e.what();
    }
    return "";
}

TEST(KernelBinding, EveryExportBindsFromTheProgramFolder)
{
    KernelLibraries lib(kt::DistFolder());
    for (const ExportCase& c : Exports())
        EXPECT_NO_THROW(c.call(lib)) << c.exportName;
}

TEST(KernelBinding, MissingLibraryIsFatalAndNamesItEvenWhenTheWorkingFolderHasIt)
{
    TempFolder empty;
    // The working folder holds every library; the binding must not look there.
    const fs::path before = fs::current_path();
    fs::current_path(kt::DistFolder());
    for (const ExportCase& c : Exports()) {
        KernelLibraries lib(empty.path.string());
        const std::string message = FatalMessage([&] { c.call(lib); });
        EXPECT_NE(message.find((empty.path / c.fileName).string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.exportName), std::string::npos) << message;
    }
    fs::current_path(before);
}

TEST(KernelBinding, MissingExportIsFatalAndNamesExportAndLibrary)
{
    TempFolder folder;
    // A real library under the wrong name: it opens, but RotN is not in it.
    fs::create_symlink(fs::path(kt::DistFolder()) / "libOrient.so", folder.path / "libYaw.so");
    KernelLibraries lib(folder.path.string());
    const std::string message = FatalMessage([&] { Exports()[0].call(lib); });
    EXPECT_NE(message.find("RotN"), std::string::npos) << message;
    EXPECT_NE(message.find((folder.path / "libYaw.so").string()), std::string::npos) << message;
}

TEST(KernelBinding, RelativeProgramFolderIsRefused)
{
    KernelLibraries lib("dist");
    EXPECT_NE(FatalMessage([&] { Exports()[0].call(lib); }).find("dist/libYaw.so"), std::string::npos);
}

TEST(KernelBinding, BindsOnceAtTheFirstCall)
{
    TempFolder folder;
    fs::copy_file(fs::path(kt::DistFolder()) / "libYaw.so", folder.path / "libYaw.so");
    KernelLibraries lib(folder.path.string());
    std::vector<MeshVertex> v(1);
    v[0].x = 1;
    const Vector3 offset{};
    lib.RotN(v.data(), v.data(), &offset, 0, 0, 0);
    // Gone from disk after binding: later calls use the pointer already held.
    fs::remove(folder.path / "libYaw.so");
    EXPECT_NO_THROW(lib.RotN(v.data(), v.data(), &offset, 0, 0, 0));
    EXPECT_EQ(v[0].x, 1.0f);
}

} // namespace
