// The game's binding: libraries by absolute path in the program folder, exports
// by exact name at the first call, and a FatalError naming both when either is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include "game/frame/errors.h"
#include "tests/kernels/kernel_support.h"

namespace fs = std::filesystem;

namespace {

struct TempFolder {
    fs::path path;
    TempFolder() {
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
const std::vector<ExportCase>& Exports() {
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

std::string FatalMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const FatalError& e) { return e.what(); }
    return "";
}

TEST(KernelBinding, EveryExportBindsFromTheProgramFolder) {
    KernelLibraries lib(kt::DistFolder());
    for (const ExportCase& c : Exports()) EXPECT_NO_THROW(c.call(lib)) << c.exportName;
}

TEST(KernelBinding, MissingLibraryIsFatalAndNamesItEvenWhenTheWorkingFolderHasIt) {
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

TEST(KernelBinding, MissingExportIsFatalAndNamesExportAndLibrary) {
    TempFolder folder;
    // A real library under the wrong name: it opens, but RotN is not in it.
    fs::create_symlink(fs::path(kt::DistFolder()) / "libOrient.so", folder.path / "libYaw.so");
    KernelLibraries lib(folder.path.string());
    const std::string message = FatalMessage([&] { Exports()[0].call(lib); });
    EXPECT_NE(message.find("RotN"), std::string::npos) << message;
    EXPECT_NE(message.find((folder.path / "libYaw.so").string()), std::string::npos) << message;
}

TEST(KernelBinding, RelativeProgramFolderIsRefused) {
    KernelLibraries lib("dist");
    EXPECT_NE(FatalMessage([&] { Exports()[0].call(lib); }).find("dist/libYaw.so"), std::string::npos);
}

TEST(KernelBinding, BindsOnceAtTheFirstCall) {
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

// A library file damaged as a cut-off download or a stray FIFO would leave it: each is
// refused by a FatalError naming the file, where dlopen itself died of SIGBUS on the
// larger library cut in half and blocked for good on the FIFO. (Cut only in its
// section headers, a library still loads and works: no case for that.)
TEST(KernelBinding, DamagedLibraryFileIsFatalAndNamesIt) {
    struct Damage {
        const char* name;
        std::function<void(const fs::path& from, const fs::path& to)> make;
        const char* expected;   // in the message, besides the file and the export
    };
    auto cut = [](double keep) {
        return [keep](const fs::path& from, const fs::path& to) {
            std::ifstream in(from, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            std::ofstream(to, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * keep));
        };
    };
    const Damage damages[] = {
        {"half", cut(0.5), ""},   // cut inside a segment, or before the headers end
        {"empty", cut(0), ""},
        {"FIFO", [](const fs::path&, const fs::path& to) { ASSERT_EQ(mkfifo(to.c_str(), 0600), 0); }, "FIFO"},
        {"directory", [](const fs::path&, const fs::path& to) { fs::create_directory(to); }, "directory"},
    };
    for (const Damage& d : damages)
        for (const ExportCase& c : Exports()) {
            TempFolder folder;
            d.make(fs::path(kt::DistFolder()) / c.fileName, folder.path / c.fileName);
            KernelLibraries lib(folder.path.string());
            const std::string message = FatalMessage([&] { c.call(lib); });
            EXPECT_NE(message.find((folder.path / c.fileName).string()), std::string::npos)
                << d.name << ": " << message;
            EXPECT_NE(message.find(c.exportName), std::string::npos) << d.name << ": " << message;
            EXPECT_NE(message.find(d.expected), std::string::npos) << d.name << ": " << message;
        }
}

}   // namespace
