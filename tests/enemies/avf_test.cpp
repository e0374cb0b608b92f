// The keyframe reader and the enemy preload.
#include <clocale>
#include <locale>
#include <sstream>
#include "enemies/enemy_fixture.h"
#include "game/frame/errors.h"

namespace {

// Each line ends in CR LF, the last one too, so the reader has to strip the CR before it takes a
// line as a number. The LineFeedOnly case covers the bare LF.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}
const std::string kRecordA = Lines({"1", "2", "3", "4", "5", "6", "7", "8"});
// These spellings cover sign, fraction and exponent: 1e2 must read as 100 and +3 as 3. The
// fractions are exact in binary, so kB can be compared with == and no tolerance.
const std::string kRecordB = Lines({"-1.5", "2.25", "0.125", "-0", "1e2", "+3", "0.5", "1"});
const MeshVertex kA{1, 2, 3, 4, 5, 6, 7, 8};
const MeshVertex kB{-1.5f, 2.25f, 0.125f, 0, 100, 3, 0.5f, 1};

struct AvfCase {
    const char* name;
    std::string text;
    std::vector<MeshVertex> records;
};

std::vector<AvfCase> Cases() {
    return {
        {"PlainRecords", kRecordA + kRecordB, {kA, kB}},
        {"LeadingSeparatorIsSkipped", Lines({"0123456"}) + kRecordA + kRecordB, {kA, kB}},
        {"SeparatorBetweenFrames", kRecordA + Lines({"0123456"}) + kRecordB, {kA, kB}},
        {"SecondSeparatorIsTheValue123456",
         Lines({"0123456", "0123456", "2", "3", "4", "5", "6", "7", "8"}),
         {{123456, 2, 3, 4, 5, 6, 7, 8}}},
        {"EmptyFile", "", {}},
        {"SeventeenLinesMakeThreeRecords", kRecordA + kRecordB + Lines({"9"}), {kA, kB, {9, 0, 0, 0, 0, 0, 0, 0}}},
        {"NonNumbersAndCommasAreZero",
         Lines({"x", "", "1,5", "2.5.1", "nan", "1e99", " 4 ", "7q"}),
         {{0, 0, 0, 0, 0, 0, 4, 0}}},
        {"LineFeedOnly", "1\n2\n3\n4\n5\n6\n7\n8\n", {kA}},
        {"NoFinalLineEnd", kRecordA.substr(0, kRecordA.size() - 2), {kA}},
        {"TrailingSeparatorCountsAsAZeroRecord", kRecordA + Lines({"0123456"}), {kA, {}}},
    };
}

// Plain == lets the -0 of kB match 0. A NaN matches nothing, so one let through from the line
// "nan" would fail the case.
bool Same(const MeshVertex& a, const MeshVertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.nx == b.nx && a.ny == b.ny && a.nz == b.nz &&
           a.tu == b.tu && a.tv == b.tv;
}

// The limit of 100 is far above the three records of the longest case, so it plays no part here.
// Count and size are both checked because they differ once the limit is reached. A failed ASSERT
// leaves only this helper, and the caller goes on with the next case.
void ExpectRecords(const AvfCase& c) {
    std::istringstream in(c.text);
    std::vector<MeshVertex> got;
    const int32_t count = ReadAvfRecords(in, 100, got);
    ASSERT_EQ(count, static_cast<int32_t>(c.records.size())) << c.name;
    ASSERT_EQ(got.size(), c.records.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], c.records[i])) << c.name << " record " << i;
}

// A decimal comma everywhere the process can be told about it.
struct CommaLocale {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    std::locale saved;
    // A copy, because a later setlocale call may overwrite the string that an earlier one
    // returned.
    std::string savedC;
    // The new locale owns the Comma facet and deletes it with its last reference.
    // std::locale::global returns the locale it replaces, which is how saved gets its value.
    CommaLocale() : saved(std::locale::global(std::locale(std::locale::classic(), new Comma))) {
        savedC = std::setlocale(LC_ALL, nullptr);
        // The C library keeps a locale of its own. setlocale returns null and changes nothing for
        // a name that is not installed, so the first installed one wins; with none, only the C++
        // side has the comma.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name)) break;
    }
    ~CommaLocale() {
        // Setting a named C++ locale sets the C locale as well, so the saved C string has to be
        // put back after it.
        std::locale::global(saved);
        std::setlocale(LC_ALL, savedC.c_str());
    }
};

}   // namespace

TEST(AvfReader, ReadsEveryCaseOfTheFormat) {
    for (const AvfCase& c : Cases()) ExpectRecords(c);
}

TEST(AvfReader, ReadsTheSameUnderADecimalCommaLocale) {
    // Must come before the reads: a string stream takes the global locale when it is built, and
    // ExpectRecords builds its own inside this scope.
    CommaLocale comma;
    for (const AvfCase& c : Cases()) ExpectRecords(c);
    EXPECT_EQ(ParseAvfNumber("0.5"), 0.5f);
}

TEST(AvfReader, CountsRecordsPastWhatItKeeps) {
    std::istringstream in(kRecordA + kRecordB + kRecordA);
    std::vector<MeshVertex> got;
    // The third record is counted though only two are kept, so a caller can tell that a file was
    // too long and by how much.
    EXPECT_EQ(ReadAvfRecords(in, 2, got), 3);
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(EnemyTest, PreloadFillsTablesWithAClosingZeroRecordAndInstanceZerosCopy) {
    // With four card vertices and one extra record a frame takes five, so the counts are 45, 20
    // and 55. The table is sized by the kind's capacity, not by the file, and index n is the
    // closing zero record.
    Preload(9, 4, 11);
    const int frames[] = {9, 4, 11};
    for (uint8_t kind = 0; kind < kEnemyKinds; ++kind) {
        const EnemyTable& tab = Table(kind);
        const int32_t n = tab.keyframeRecordCount;
        EXPECT_EQ(n, frames[kind] * (kCardVertices + 1)) << int(kind);
        ASSERT_EQ(tab.keyframeTable.size(), size_t(KindInfo(kind).keyframeCapacity));
        EXPECT_TRUE(Same(tab.keyframeTable[n], MeshVertex{}));
        EXPECT_TRUE(Same(tab.keyframeTable[n - 1], MeshVertex{}));        // the frame's own extra record
        EXPECT_EQ(tab.keyframeTable[(kCardVertices + 1) * 2].tu, 2.0f);   // frame 2, vertex 0
        ASSERT_EQ(tab.instanceKeyframes[0].size(), tab.keyframeTable.size());
        EXPECT_TRUE(Same(tab.instanceKeyframes[0][0], tab.keyframeTable[0]));
        EXPECT_EQ(tab.instances[0].position.y, 200.0f);
        EXPECT_NE(tab.instanceMesh[0].mesh, tab.baseMesh.mesh);   // two loads, two meshes
        for (const MeshRecord* r : {&tab.instanceMesh[0], &tab.baseMesh}) {
            ASSERT_TRUE(r->mesh);
            ASSERT_EQ(r->materialCount, 2);
            for (const Material& m : r->materials) {
                EXPECT_EQ(m.ambient.r, m.diffuse.r);
                EXPECT_EQ(m.ambient.g, m.diffuse.g);
                EXPECT_EQ(m.ambient.b, m.diffuse.b);
                EXPECT_EQ(m.ambient.a, m.diffuse.a);
            }
        }
    }
}

static std::string OneRecord() {
    std::string r;
    for (int k = 0; k < 8; ++k) r += "1\r\n";
    return r;
}

// Runs lines + 1 times because the first pass takes off only the final line feed; each later pass
// removes one line's text, and the return puts the line feed back. With lines = 1, "a, b, c"
// becomes "a, b". The text needs more line feeds than lines, or rfind finds none and erase throws.
static std::string WithoutLastLines(std::string text, int lines) {
    for (int i = 0; i <= lines; ++i) text.erase(text.rfind('\n'));
    return text + "\n";
}

TEST_F(EnemyTest, StartUpStopsOnAFileTooBigTooShortMissingOrUnreadable) {
    // Runs the preload on the files as they stand and returns the error text. Only FatalError is
    // caught; an exception of another type ends the test as a failure.
    auto fatal = [&]() -> std::string {
        try {
            PrecaricaNemico(g);
        } catch (const FatalError& e) { return e.what(); }
        return "(no error)";
    };
    Preload();
    // Head holds 894 records with the zero record: 179 frames of five are 895.
    t.folder.Write("Meshes/Enemy/Head.avf", CardAvf(179));
    std::string e = fatal();
    EXPECT_NE(e.find("Head.avf"), std::string::npos) << e;
    EXPECT_NE(e.find("895"), std::string::npos) << e;
    EXPECT_NE(e.find("894"), std::string::npos) << e;
    t.folder.Write("Meshes/Enemy/Head.avf", CardAvf(178));   // 890 records fit
    EXPECT_EQ(fatal(), "(no error)");

    // Fewer keyframes than the kind's clips use (empty, cut short) would leave its
    // enemies collapsed at the origin; the message names the file and both counts.
    struct Short {
        const char* file;
        std::string avf;
        const char* got;
        const char* need;
    };
    // Ten Bones frames less 8 lines are 49 records, that is 9 whole frames of five, and are
    // refused as too few. Eleven frames less 8 lines are 54 records: the 10 whole frames suffice,
    // so the 4 left over are what is refused. Nine Uriel frames and one record more are 46.
    const Short shorts[] = {
        {"Uriel.avf", CardAvf(8), "8 whole", "need 9"},
        {"Head.avf", "", "0 whole", "need 4"},
        {"Bones.avf", CardAvf(9), "9 whole", "need 10"},
        {"Bones.avf", WithoutLastLines(CardAvf(10), 8), "9 whole", "need 10"},   // one record short
        // Enough keyframes, but a record short of whole ones, or one over.
        {"Bones.avf", WithoutLastLines(CardAvf(11), 8), "not a whole number", "cut short"},
        {"Uriel.avf", CardAvf(9) + OneRecord(), "not a whole number", "of 5 records"},
    };
    for (const Short& c : shorts) {
        // Starts each case anew, so that the bad file of the case before cannot be the one
        // reported.
        Preload();
        t.folder.Write(std::string("Meshes/Enemy/") + c.file, c.avf);
        e = fatal();
        const std::string kind = std::string(c.file).substr(0, std::string(c.file).find('.'));
        const std::string mesh = kind + (kind == "Head" ? "2.x" : "1.x");   // the kind's mesh is named too
        for (const std::string& part : {std::string(c.file), std::string(c.got), std::string(c.need), mesh})
            EXPECT_NE(e.find(part), std::string::npos) << c.file << " / " << part << ": " << e;
    }
    Preload(9, 4, 10);   // exactly what the clips use

    // A big file (a download cut off in a preallocated file: all zero bytes, no line
    // end) is refused by its size before anything of it is read.
    {
        // Growing the file this way fills it with zero bytes without writing them. The cast is
        // needed because 3 << 30 = 3221225472 does not fit a 32-bit int.
        std::filesystem::resize_file(t.folder.path() + "/Meshes/Enemy/Head.avf", uintmax_t(3) << 30);
        e = fatal();
        EXPECT_NE(e.find("Head.avf: 3221225472 bytes"), std::string::npos) << e;
        // Head gets a good file again, so the cases below can fail only over Bones.
        t.folder.Write("Meshes/Enemy/Head.avf", CardAvf(4));
    }

    // Each says what stands there instead of a keyframe file.
    const std::string bones = t.folder.path() + "/Meshes/Enemy/Bones.avf";
    const struct {
        std::function<void()> make;
        const char* why;
    } instead[] = {
        {[] {}, "Bones.avf: the keyframe file is missing"},
        {[&] { std::filesystem::create_directory(bones); },
         "Bones.avf: the keyframe file is a directory, not a file"},
        {[&] { std::filesystem::create_symlink(bones, bones); },
         "Bones.avf: the keyframe file cannot be opened (Too many levels of symbolic links)"},
        {[&] { std::filesystem::create_symlink("/dev/zero", bones); },
         "Bones.avf: the keyframe file is a character device, not a file"},
        {[&] { std::filesystem::create_symlink("Nowhere.avf", bones); },
         "Bones.avf: the keyframe file is a link to a file that does not exist"},
    };
    for (const auto& c : instead) {
        // remove_all deletes a link itself and not its target, so /dev/zero is left alone. It also
        // copes with a directory and with nothing being there.
        std::filesystem::remove_all(bones);
        c.make();
        e = fatal();
        EXPECT_NE(e.find(c.why), std::string::npos) << c.why << " -> " << e;
    }

    // Bones.avf is still the dangling link of the last case, so the error has to name Uriel's mesh
    // even with that second problem present.
    std::filesystem::remove(t.folder.path() + "/Meshes/Enemy/Uriel1.x");
    e = fatal();
    EXPECT_NE(e.find("Uriel1.x"), std::string::npos) << e;
}
