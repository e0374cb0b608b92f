// tarnix-replay's sound end to end: the loopback recording of the demo level and the
// music positions of the trace.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <sstream>
#include "game/settings/settings.h"
#include "support/replay_folder.h"

namespace {
// Searches each line of the trace for its keys as plain text. The offset 16 is the length of the
// quoted musicPosition key with its colon, and 14 that of mediaLength, so a change in how the
// trace is spelled or spaced breaks both. Lines without a position are skipped, which makes the
// size of the result the number of frames that reported one. The length is left as the last such
// line gives it, and is untouched when no line has one.
std::vector<double> MusicPositions(const std::string& trace, int* mediaLength = nullptr) {
    std::vector<double> v;
    std::istringstream in(trace);
    for (std::string l; std::getline(in, l);) {
        size_t at = l.find("\"musicPosition\":");
        if (at == std::string::npos) continue;
        v.push_back(std::stod(l.substr(at + 16)));
        size_t len = l.find("\"mediaLength\":");
        if (mediaLength && len != std::string::npos) *mediaLength = std::stoi(l.substr(len + 14));
    }
    return v;
}

// Takes the bytes after a 44-byte header as 16-bit samples, left and right in turn. Input of 44
// bytes or fewer gives an empty vector, and an odd last byte is dropped. The copy goes through
// memcpy because a string's bytes need not be aligned for int16_t.
std::vector<int16_t> Samples(const std::string& wav) {
    std::vector<int16_t> s(wav.size() > 44 ? (wav.size() - 44) / 2 : 0);
    if (!s.empty()) std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
    return s;
}
}   // namespace

TEST(ReplayAudio, TheRecordingLastsTwentyMillisecondsAFrameAndIsTheSameEveryRun) {
    ReplayFolder f;
    std::string out;
    const std::string a = f.dir.path() + "/a.wav", b = f.dir.path() + "/b.wav";
    ASSERT_EQ(f.Run("--frames 100 --audio wave:" + a + " --trace " + f.dir.path() + "/wave.jsonl", out), 0) << out;
    ASSERT_EQ(f.Run("--frames 100 --audio wave:" + b, out), 0) << out;
    // No --audio here: this run supplies the trace to hold against the one written while
    // recording.
    ASSERT_EQ(f.Run("--frames 100 --trace " + f.dir.path() + "/none.jsonl", out), 0) << out;
    std::string wa = f.dir.Read("a.wav");
    // A frame of 20 ms at 44100 Hz is 882 samples, each of two channels of two bytes: 100 frames
    // make 352,800 bytes behind the 44 of the header.
    EXPECT_EQ(wa.size(), 44u + 100u * 882u * 4u);
    EXPECT_EQ(wa, f.dir.Read("b.wav"));
    EXPECT_EQ(wa.compare(0, 4, "RIFF"), 0);
    std::vector<int16_t> s = Samples(wa);
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 1000) << "the music plays";
    // With no sound device at all the music's position still follows the frames.
    int lenWave = -1, lenNone = -1;
    std::vector<double> wave = MusicPositions(f.dir.Read("wave.jsonl"), &lenWave);
    std::vector<double> none = MusicPositions(f.dir.Read("none.jsonl"), &lenNone);
    // Exact equality is meant: both runs must write the same numbers, not merely close ones.
    EXPECT_EQ(wave, none);
    ASSERT_EQ(wave.size(), 100u);
    EXPECT_EQ(wave[0], 0.0);
    // The position is read before the frame is played, so frame 0 reads 0.0 and frame 99 reads 99
    // * 0.02 = 1.98.
    EXPECT_NEAR(wave[99], 1.98, 1e-9);
    // Both lengths start at -1, so 75 also shows that the trace carried the field.
    EXPECT_EQ(lenWave, 75);
    EXPECT_EQ(lenNone, 75);
}

TEST(ReplayAudio, TheShippedMusicGoesBackToTwoTenthsOnceItsPositionRoundsToItsLength) {
    ReplayFolder f;
    std::string out;
    ASSERT_EQ(f.Run("--frames 3800 --trace " + f.dir.path() + "/t.jsonl", out), 0) << out;
    std::vector<double> pos = MusicPositions(f.dir.Read("t.jsonl"));
    ASSERT_EQ(pos.size(), 3800u);
    size_t jump = 0;   // the frame that read the end and went back
    // Stops at the first frame whose successor reads a smaller position. Without any jump the
    // index stays 0, and the assertion below ends the test before jump - 1 could wrap round.
    for (size_t i = 1; i + 1 < pos.size() && !jump; ++i)
        if (pos[i + 1] < pos[i]) jump = i;
    // 3726 frames of 0.02 s are 74.52 s, the first position past 74.5.
    ASSERT_EQ(jump, 3726u);
    EXPECT_NEAR(pos[jump - 1], 74.5, 1e-9) << "74.5 rounds to 74: not yet";
    EXPECT_NEAR(pos[jump], 74.52, 1e-9) << "74.52 rounds to the length, 75";
    // The frame after the jump reads 0.2 s plus the one frame played since.
    EXPECT_NEAR(pos[jump + 1], 0.22, 1e-9);
}

TEST(ReplayAudio, ShotsSoundUnlessThreeDWeaponSoundIsOffWhileTheFiresCrackleAlike) {
    ReplayFolder f;
    f.dir.Write("fire.txt", "10 button 0 down\n14 button 0 up\n");
    f.dir.Write("idle.txt", "# nothing\n");
    std::string out;
    // The assertion inside returns from the lambda only, so after a failed run the test goes on to
    // its next step.
    auto record = [&](const std::string& script, const std::string& wav) {
        ASSERT_EQ(f.Run("--frames 60 --script " + f.dir.path() + "/" + script + " --audio wave:" + f.dir.path() +
                            "/" + wav,
                        out),
                  0)
            << out;
    };
    record("fire.txt", "shot.wav");
    record("idle.txt", "idle.wav");
    // Written only after the first two recordings, so those run without this file. The third
    // differs from the first in nothing but the setting.
    GameSettings quiet = DefaultGameSettings();
    quiet.audio3DDisabled = true;
    WriteGameSettingsFile(GameSettingsPath(f.dir.path()), quiet);
    record("fire.txt", "quiet.wav");
    std::vector<int16_t> shot = Samples(f.dir.Read("shot.wav")), idle = Samples(f.dir.Read("idle.wav"));
    // The loop below indexes both recordings by the length of one.
    ASSERT_EQ(shot.size(), idle.size());
    // The fires and the music sound the same in every run: without a shot sound the
    // recording is the idle one to the sample.
    EXPECT_TRUE(f.dir.Read("quiet.wav") == f.dir.Read("idle.wav"));
    // The shot adds its sound in both ears, louder on the right, from the frame it is fired.
    double extraRight = 0, extraLeft = 0;
    // The first sample pair where the right ears differ by more than 100. 0 stands for none found,
    // and then the check for frame 10 fails.
    size_t first = 0;
    for (size_t i = 0; i < shot.size() / 2; ++i) {
        // Even indices are the left ear, odd ones the right. Subtracting the idle run removes
        // music and fires, which leaves the shot alone.
        double r = double(shot[2 * i + 1]) - idle[2 * i + 1], l = double(shot[2 * i]) - idle[2 * i];
        extraRight += r * r;
        extraLeft += l * l;
        if (!first && std::fabs(r) > 100) first = i;
    }
    // These are sums of squares, so the bounds are on energy: the left ear must get more than a
    // twentieth and less than half of what the right gets.
    EXPECT_GT(extraRight, 2 * extraLeft);
    EXPECT_GT(extraLeft, extraRight / 20) << "the left ear hears the shot too";
    // Dividing by 882 turns a sample index into a frame. The button goes down at frame 10, and the
    // sound may begin up to two frames later.
    EXPECT_GE(first / 882, 10u);
    EXPECT_LE(first / 882, 12u);
}

TEST(ReplayAudio, MissingMusicPlaysOnWithANoticeAndAMissingShotSoundStopsStartUp) {
    ReplayFolder f;
    // Sounds is built anew with links to Armi and Obj only, so the music's folder is absent while
    // the shots and fires can still be read.
    std::filesystem::remove(std::filesystem::path(f.dir.path()) / "Sounds");
    std::filesystem::create_directories(std::filesystem::path(f.dir.path()) / "Sounds");
    for (const char* sub : {"Armi", "Obj"})
        std::filesystem::create_directory_symlink(std::filesystem::path(DistFolder()) / "Sounds" / sub,
                                                  std::filesystem::path(f.dir.path()) / "Sounds" / sub);
    std::string out;
    ASSERT_EQ(
        f.Run("--frames 5 --audio wave:" + f.dir.path() + "/m.wav --trace " + f.dir.path() + "/t.jsonl", out), 0)
        << out;
    EXPECT_NE(out.find("Main.mp3"), std::string::npos) << out;
    EXPECT_NE(out.find("the game runs without music"), std::string::npos) << out;
    // Each of the five frames still reports a position although no music was opened.
    EXPECT_EQ(MusicPositions(f.dir.Read("t.jsonl")).size(), 5u);

    // This removes the link made above, not the folder it points to. Shotgun.wav is then out of
    // reach, which has to end the run with a non-zero status, unlike missing music.
    std::filesystem::remove(std::filesystem::path(f.dir.path()) / "Sounds" / "Armi");
    // Emptied so that no text of the first run can answer the search below.
    out.clear();
    EXPECT_NE(f.Run("--frames 5", out), 0);
    EXPECT_NE(out.find("Sounds/Armi/Shotgun.wav"), std::string::npos) << out;
}

TEST(ReplayAudio, TheTorchKeySilencesItsFireAndRelightingResumesTheCrackleWhereItStopped) {
    ReplayFolder f;
    // Walk up to torch 0 looking at it, then P (25) at frame 40 and again at 120.
    const std::string walk = "0 mouse -320 0\n1 down 200\n36 up 200\n";
    // The three scripts share the walk and differ only in their key presses. Any difference
    // between two recordings therefore comes from the torch.
    f.dir.Write("lit.txt", walk);
    f.dir.Write("out.txt", walk + "40 down 25\n42 up 25\n");
    f.dir.Write("relit.txt", walk + "40 down 25\n42 up 25\n120 down 25\n122 up 25\n");
    std::string out;
    for (const char* run : {"lit", "out", "relit"})
        ASSERT_EQ(f.Run(std::string("--frames 200 --script ") + f.dir.path() + "/" + run + ".txt --audio wave:" +
                            f.dir.path() + "/" + run + ".wav --trace " + f.dir.path() + "/" + run + ".jsonl",
                        out),
                  0)
            << out;
    std::istringstream trace(f.dir.Read("relit.jsonl"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(trace, l);) lines.push_back(l);
    // Guards the fixed indices below. There is one line per frame, so lines[41] is the frame after
    // the first press and lines[121] the one after the second.
    ASSERT_EQ(lines.size(), 200u);
    ASSERT_NE(lines[41].find("\"torchOut\":[true,false]"), std::string::npos) << "the walk must end at torch 0";
    ASSERT_NE(lines[121].find("\"torchOut\":[false,false]"), std::string::npos);
    std::vector<int16_t> lit = Samples(f.dir.Read("lit.wav")), dark = Samples(f.dir.Read("out.wav")),
                         relit = Samples(f.dir.Read("relit.wav"));
    // Counted in single values, not pairs: 882 for each of the two channels.
    const size_t frame = 2 * 882;
    ASSERT_EQ(relit.size(), 200 * frame);
    auto slice = [&](const std::vector<int16_t>& v, size_t from, size_t to) {
        return std::vector<int16_t>(v.begin() + long(from * frame), v.begin() + long(to * frame));
    };
    EXPECT_EQ(slice(relit, 0, 40), slice(lit, 0, 40));
    EXPECT_EQ(slice(relit, 40, 120), slice(dark, 40, 120)) << "out: the same as never relit";
    EXPECT_NE(slice(lit, 40, 120), slice(dark, 40, 120)) << "putting it out is heard";
    // What fire 0 adds from frame 40 when it was never put out, against what it adds
    // from frame 120 when relit: the same crackle, from where it stopped.
    double heard = 0, mismatch = 0;
    // 70 frames keep both windows inside their stretch: 40 to 110 ends before the relighting at
    // 120, and 120 to 190 before the end at 200.
    for (size_t i = 0; i < 70 * frame; ++i) {
        // The run with the torch out holds the same music and the other sounds at the same moment,
        // so the difference is what fire 0 adds. This allows windows 80 frames apart to be
        // compared although the music has moved on between them.
        double before = double(lit[40 * frame + i]) - dark[40 * frame + i];
        double resumed = double(relit[120 * frame + i]) - dark[120 * frame + i];
        heard += before * before;
        mismatch += (resumed - before) * (resumed - before);
    }
    // Checked first because the next line divides by this energy: the crackle must be clearly
    // present for a small mismatch to mean anything.
    EXPECT_GT(std::sqrt(heard / double(70 * frame)), 200.0);
    // The root of the energy ratio: the resumed crackle may differ from the uninterrupted one by
    // less than 5 percent of its level. A crackle restarted from its beginning would not line up.
    EXPECT_LT(std::sqrt(mismatch / heard), 0.05);
}
