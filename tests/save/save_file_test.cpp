// The save file: what a load gives back, the refusals and the failed write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>
#include "game/save/snapshot.h"
#include "save/save_fixture.h"
#include "support/child_process.h"

namespace fs = std::filesystem;

namespace {
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

ContentFile& Entry(Snapshot& s, const std::string& path) {
    for (ContentFile& f : s.content.files)
        if (f.path == path) return f;
    ADD_FAILURE() << path << " is not in the save's content";
    return s.content.files.at(0);
}

// The file again after `change` has edited what it holds, with a checksum that fits.
std::string Reencoded(Game& g, const std::string& bytes, const std::function<void(Snapshot&)>& change) {
    Snapshot s = Capture(g);
    std::string why;
    EXPECT_EQ(DecodeSave(bytes, s, why), LoadRefusal::None) << why;
    change(s);
    return EncodeSnapshot(s);
}
}   // namespace

// Saved, played on (other moves, shots, the other weapon), loaded: the game is the one
// that was saved, to the byte of its re-encoding, meshes and device lights included.
TEST_F(SaveTest, ALoadGivesBackExactlyTheStateThatWasSaved) {
    Start();
    PlayABit();
    const SaveOutcome saved = SaveGameTo(g(), SavePath());
    ASSERT_TRUE(saved.ok) << saved.detail;
    EXPECT_EQ(saved.message, "Partita salvata");
    const std::string bytes = ReadFile(SavePath());
    const float x = g().player.playerX;

    t.input.KeyDown(frame, 203);
    t.input.Mouse(frame + 2, -90, 30, 0);
    t.input.Button(frame + 4, 0, true);
    t.input.KeyDown(frame + 6, 3);
    t.input.KeyUp(frame + 8, 3);
    t.input.Button(frame + 8, 2, true);
    Frames(40);
    ASSERT_NE(EncodeSave(g()), bytes);

    const SaveOutcome loaded = LoadGameFrom(g(), SavePath());
    ASSERT_TRUE(loaded.ok) << loaded.detail;
    EXPECT_EQ(loaded.message, "Partita caricata");
    EXPECT_EQ(g().player.playerX, x);
    EXPECT_EQ(EncodeSave(g()), bytes);
}

// A pad held across the save, its look between whole counts and its weapon switch held:
// the loaded game turns on exactly as the saved one did.
TEST_F(SaveTest, APadHeldAcrossTheSaveGoesOnAsItWould) {
    Start();
    PlayABit();
    t.input.PadAxisTo(frame, PadAxis::RightX, 9000);   // about a quarter of a count a frame
    t.input.PadButtonAt(frame, PadButton::North, true);
    Frames(3);
    ASSERT_NE(g().input.padLookCarryX, 0.0);
    ASSERT_TRUE(SaveGameTo(g(), SavePath()).ok);
    auto play = [&] {
        std::vector<float> yaws;
        for (int i = 0; i < 30; ++i) {
            Frames(1);
            yaws.push_back(g().player.yaw);
        }
        return yaws;
    };
    const std::vector<float> first = play();
    ASSERT_TRUE(LoadGameFrom(g(), SavePath()).ok);
    EXPECT_EQ(play(), first);
    EXPECT_EQ(g().weapons.primaryWeapon, 1) << "the switch held from before the save picked the shotgun";
}

struct Refusal {
    const char* name;
    std::function<void(Game&, const std::string& path, const std::string& good)> make;
    LoadRefusal refusal;
    const char* screen;   // a part of the message on screen
    const char* detail;   // a part of the message on stderr
};

// Every refusal names its reason, on screen in Italian and on stderr, and the game goes
// on exactly as it was.
TEST_F(SaveTest, ARefusedLoadSaysWhyAndLeavesTheGameUntouched) {
    Start();
    PlayABit();
    ASSERT_TRUE(SaveGameTo(g(), SavePath()).ok);
    const std::string good = ReadFile(SavePath());
    Frames(30);

    auto patchU32 = [](std::string b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
        return b;
    };
    const Refusal cases[] = {
        {"missing", [](Game&, const std::string& p, const std::string&) { fs::remove(p); }, LoadRefusal::Missing,
         "nessuna partita salvata", "there is no save"},
        {"a folder",
         [](Game&, const std::string& p, const std::string&) {
             fs::remove(p);
             fs::create_directory(p);
         },
         LoadRefusal::Unreadable, "file illeggibile", "directory"},
        {"empty", [](Game&, const std::string& p, const std::string&) { WriteFile(p, ""); }, LoadRefusal::Cut,
         "file incompleto", "empty"},
        {"cut in the header",
         [](Game&, const std::string& p, const std::string& b) { WriteFile(p, b.substr(0, 13)); },
         LoadRefusal::Cut, "file incompleto", "cut short"},
        {"cut in the body",
         [](Game&, const std::string& p, const std::string& b) { WriteFile(p, b.substr(0, b.size() / 2)); },
         LoadRefusal::Cut, "file incompleto", "cut short"},
        {"a byte changed",
         [](Game&, const std::string& p, const std::string& b) {
             std::string d = b;
             d[d.size() / 2] = static_cast<char>(d[d.size() / 2] ^ 0x10);
             WriteFile(p, d);
         },
         LoadRefusal::Corrupt, "file danneggiato", "checksum"},
        {"bytes after the end", [](Game&, const std::string& p, const std::string& b) { WriteFile(p, b + "xx"); },
         LoadRefusal::Corrupt, "file danneggiato", "2 bytes after the end"},
        {"not a save", [](Game&, const std::string& p, const std::string&) { WriteFile(p, "1024\r\n768\r\n"); },
         LoadRefusal::NotASave, "non \xC3\xA8 un salvataggio", "does not begin"},
        {"a newer format",
         [&](Game&, const std::string& p, const std::string& b) {
             WriteFile(p, patchU32(b, 8, kSaveFormatVersion + 1));
         },
         LoadRefusal::Newer, "versione pi\xC3\xB9 recente", "written in save format"},
        {"a section out of place",
         [&](Game& game, const std::string& p, const std::string& b) {
             // A frame that does not hold what its tag says, behind a checksum that fits.
             std::string d = Reencoded(game, b, [](Snapshot&) {});
             const size_t at = d.find("PLAY");
             d[at + 4] = static_cast<char>(d[at + 4] + 1);
             WriteFile(p, patchU32(d, 12, Crc32(d.data() + kSaveHeaderBytes, d.size() - kSaveHeaderBytes)));
         },
         LoadRefusal::Corrupt, "file danneggiato", "section PLAY"},
        {"another level",
         [](Game& game, const std::string& p, const std::string& b) {
             WriteFile(p, Reencoded(game, b, [](Snapshot& s) { Entry(s, "Meshes/Tempio/Caverne.x").size += 1; }));
         },
         LoadRefusal::ForeignContent, "altri dati di gioco (Meshes/Tempio/Caverne.x)",
         "Meshes/Tempio/Caverne.x differs"},
        {"other keyframes",
         [](Game& game, const std::string& p, const std::string& b) {
             WriteFile(p, Reencoded(game, b, [](Snapshot& s) { Entry(s, "Meshes/Enemy/Bones.avf").hash ^= 1; }));
         },
         LoadRefusal::ForeignContent, "(Meshes/Enemy/Bones.avf)", "Bones.avf differs: the same"},
        {"a mesh that does not fit",
         [](Game& game, const std::string& p, const std::string& b) {
             WriteFile(p, Reencoded(game, b, [](Snapshot& s) { s.world.meMesh.pop_back(); }));
         },
         LoadRefusal::ForeignContent, "altri dati di gioco", "the player's body has"},
        {"a sound that is no content",
         [](Game& game, const std::string& p, const std::string& b) {
             WriteFile(p, Reencoded(game, b, [](Snapshot& s) {
                           s.sound.weaponSound = "../Save/Tasti.txt";
                           s.sound.weaponPlaying = true;
                       }));
         },
         LoadRefusal::ForeignContent, "altri dati di gioco",
         "the shot sound ../Save/Tasti.txt is not one of this game's sounds"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(SavePath());
        WriteFile(SavePath(), good);
        c.make(g(), SavePath(), good);
        const std::string before = EncodeSave(g());
        const SaveOutcome o = LoadGameFrom(g(), SavePath());
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.refusal, c.refusal);
        EXPECT_EQ(o.message.rfind("Caricamento non riuscito: ", 0), 0u) << o.message;
        EXPECT_NE(o.message.find(c.screen), std::string::npos) << o.message;
        EXPECT_NE(o.detail.find(c.detail), std::string::npos) << o.detail;
        EXPECT_NE(o.detail.find(SavePath()), std::string::npos) << o.detail;
        EXPECT_EQ(EncodeSave(g()), before);
    }
}

// A save into a folder that cannot be written fails, says so, and the earlier save and
// the folder are as they were. Run where file permissions apply.
TEST_F(SaveTest, ASaveThatCannotBeWrittenKeepsTheEarlierOne) {
    Start();
    PlayABit();
    ASSERT_TRUE(SaveGameTo(g(), SavePath()).ok);
    const std::string earlier = ReadFile(SavePath());
    Frames(20);
    const std::string folderPath = QuickSaveFolder(t.platform);
    fs::permissions(folder.dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folderPath, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const ChildRun run = RunUnprivileged([&] {
        const SaveOutcome o = SaveGameTo(g(), SavePath());
        return (o.ok ? "saved|" : "failed|") + o.message + "|" + o.detail;
    });
    fs::permissions(folderPath, fs::perms::owner_all);
    if (!run.started) GTEST_SKIP() << "cannot run a child without root's rights";
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_NE(run.output.find("failed|Salvataggio non riuscito: cartella non scrivibile|"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("an earlier save there is kept"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(SavePath()), earlier);
    for (const auto& entry : fs::directory_iterator(folderPath))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

namespace {
// Small saves of a game with nothing loaded, a few arrays filled in: the save reader's
// fuzz corpus (tests/fuzz/corpus/save).
std::map<std::string, std::string> SaveCorpus() {
    Platform platform;
    Game bare(platform);
    Snapshot s = Capture(bare);
    std::map<std::string, std::string> corpus;
    corpus["bare.sav"] = EncodeSnapshot(s);
    s.content.files = {{"Meshes/Tempio/Caverne.x", 120, 0x1234}, {"Meshes/Enemy/Bones.avf", 0, 0}};
    s.world.meMesh.assign(3, MeshVertex{1, 2, 3, 0, 1, 0, 0.5f, 0.25f});
    Snapshot::EnemyKindFields& bones = s.enemies.kinds[2];
    bones.enemyCount = 1;
    bones.hasMesh[0] = bones.hasKeyframes[0] = true;
    bones.meshVertices[0].assign(2, MeshVertex{-1, 0, 4, 1, 0, 0, 0, 1});
    corpus["meshes.sav"] = EncodeSnapshot(s);
    s.weapons.weaponName = "THOMPSON";
    s.weapons.restMesh[2].assign(2, MeshVertex{});
    s.weapons.recoilMesh[2].assign(2, MeshVertex{});
    s.player.playerHealth = -5;
    corpus["weapons.sav"] = EncodeSnapshot(s);
    return corpus;
}
}   // namespace

// The corpus is saves of the format as it is: TARNIX_WRITE_SAVE_CORPUS=1 writes it anew
// after a change of the format.
TEST(SaveCorpus, IsTheCurrentFormat) {
    const std::string dir = std::string(TARNIX_SOURCE_DIR) + "/tests/fuzz/corpus/save/";
    for (const auto& [name, bytes] : SaveCorpus()) {
        if (std::getenv("TARNIX_WRITE_SAVE_CORPUS")) {
            fs::create_directories(dir);
            WriteFile(dir + name, bytes);
        }
        EXPECT_TRUE(ReadFile(dir + name) == bytes) << name << " is not what the format writes today";
        Snapshot s;
        std::string why;
        EXPECT_EQ(DecodeSave(bytes, s, why), LoadRefusal::None) << name << ": " << why;
    }
}
