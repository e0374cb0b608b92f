// A run saved at frame N and loaded at the start of another run (tarnix-replay --load)
// goes on exactly as the first run did after N: every trace field, and with
// --render gl every picture to the byte. The scripted playthrough gives the moments:
// before the wave, a bullet in flight, mid-dive, and the death sequence. A load by the
// bound key in the middle of a run (during a death, which it undoes) does the same.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "platform/sound/wave.h"
#include "support/replay_folder.h"
#include "support/trace_json.h"

namespace {

const std::string kPlaythrough = std::string(TARNIX_SOURCE_DIR) + "/tests/playthrough/playthrough.txt";

struct Moment {
    const char* name;
    long frame;
    bool (*holds)(const TraceValue& f);
};
bool AnyBullet(const TraceValue& f) {
    for (const TraceValue& p : f["bulletPos"].items())
        if (p[0].num() != 0 || p[1].num() != 0 || p[2].num() != 0) return true;
    return false;
}
const Moment kMoments[] = {
    {"before the wave", 200,
     [](const TraceValue& f) { return f["enemies"].size() == 0 && !f["enemiesActive"].flag(); }},
    {"a bullet in flight", 456, [](const TraceValue& f) { return AnyBullet(f) && f["enemies"].size() == 2; }},
    {"mid-dive", 1000,
     [](const TraceValue& f) { return f["bulletTimeActive"].flag() && f["diveFrame"].integer() > 0; }},
    {"dying", 2950,
     [](const TraceValue& f) { return f["deathFrames"].integer() > 20 && f["playerHealth"].integer() <= 0; }},
};

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A trace line without what is the run's own: its frame number and, in a run's first
// line, the settings files' values.
std::string State(std::string line) {
    const size_t comma = line.find(',');
    line.erase(1, comma);
    for (const char* block : {",\"settings\":{", ",\"keyBindings\":{"}) {
        const size_t at = line.find(block);
        if (at != std::string::npos) line.erase(at, line.find('}', at) + 1 - at);
    }
    return line;
}

// Where two lines first differ, with some of each around it.
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const size_t from = i > 60 ? i - 60 : 0;
    return "\n  first run: ..." + a.substr(from, 140) + "\n  loaded:    ..." + b.substr(from, 140);
}

struct ScriptEvent {
    long frame;
    std::string command;   // "down 200", "mouse 3 0", "button 0 down"
};

std::vector<ScriptEvent> ReadScript(const std::string& path) {
    std::vector<ScriptEvent> events;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        long frame;
        if (!(words >> frame)) continue;
        std::string rest;
        std::getline(words, rest);
        events.push_back({frame, rest.substr(rest.find_first_not_of(' '))});
    }
    return events;
}

// What is held down after the events up to and including `frame`.
std::set<std::string> HeldAfter(const std::vector<ScriptEvent>& events, long frame) {
    std::set<std::string> held;   // "key 200", "button 0"
    for (const ScriptEvent& e : events) {
        if (e.frame > frame) break;
        std::istringstream w(e.command);
        std::string verb;
        w >> verb;
        if (verb == "down" || verb == "up")
            for (std::string code; w >> code;)
                verb == "down" ? (void)held.insert("key " + code) : (void)held.erase("key " + code);
        if (verb == "button") {
            std::string b, state;
            w >> b >> state;
            state == "down" ? (void)held.insert("button " + b) : (void)held.erase("button " + b);
        }
    }
    return held;
}

// The events of `head` up to `until`, then from frame `at` on the input `tail` gives
// after `from`: what is held then is pressed (and what else is held let go), and every
// later event moves to its frame counted from `at`.
std::string Continue(const std::vector<ScriptEvent>& head, long until, const std::vector<ScriptEvent>& tail,
                     long from, long at) {
    std::ostringstream out;
    for (const ScriptEvent& e : head)
        if (e.frame <= until) out << e.frame << ' ' << e.command << '\n';
    const std::set<std::string> there = HeldAfter(head, until), wanted = HeldAfter(tail, from);
    auto line = [&](const std::string& held, bool down) {
        if (held.rfind("key ", 0) == 0) out << at << (down ? " down " : " up ") << held.substr(4) << '\n';
        else out << at << " button " << held.substr(7) << (down ? " down" : " up") << '\n';
    };
    for (const std::string& h : there)
        if (!wanted.count(h)) line(h, false);
    for (const std::string& h : wanted)
        if (!there.count(h)) line(h, true);
    for (const ScriptEvent& e : tail)
        if (e.frame > from) out << (e.frame - from - 1 + at) << ' ' << e.command << '\n';
    return out.str();
}

class SaveExactness : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(DistFolder() + "/Meshes/Enemy/Uriel.avf")) GTEST_SKIP() << "no demo content";
        events_ = ReadScript(kPlaythrough);
    }
    std::string Path(const std::string& name) const { return folder_.dir.path() + "/" + name; }
    std::string WriteScript(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name)) << text;
        return Path(name);
    }
    void Run(const std::string& args) {
        std::string out;
        ASSERT_EQ(folder_.Run(args, out), 0) << args << "\n" << out;
    }
    // `loaded` from its line 0 is `first` from line `offset` on, to the end of both.
    static void ExpectContinues(const std::vector<std::string>& first, size_t offset,
                                const std::vector<std::string>& loaded, const std::string& what) {
        for (size_t i = 0; i < loaded.size() && offset + i < first.size(); ++i) {
            const std::string a = State(first[offset + i]), b = State(loaded[i]);
            ASSERT_EQ(a, b) << what << ": frame " << i << " of the loaded run, " << offset + i << " of the first"
                            << FirstDifference(a, b);
        }
        EXPECT_EQ(loaded.size() + offset, first.size()) << what << ": the runs end apart";
    }

    ReplayFolder folder_;
    std::vector<ScriptEvent> events_;
};

}   // namespace

TEST_F(SaveExactness, ALoadedRunGoesOnFrameForFrame) {
    std::string saves;
    for (const Moment& m : kMoments)
        saves += " --save-at " + std::to_string(m.frame) + ":" + Path("m" + std::to_string(m.frame) + ".sav");
    Run("--frames 20000 --script " + kPlaythrough + " --trace " + Path("first.jsonl") + saves);
    const std::vector<std::string> first = Lines(Path("first.jsonl"));
    ASSERT_GT(first.size(), 3000u);
    for (const Moment& m : kMoments) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(m.holds(TraceValue::Parse(first[size_t(m.frame)])))
            << "the playthrough changed: pick the moment again";
        const std::string n = std::to_string(m.frame);
        const std::string script = WriteScript("s" + n + ".txt", Continue(events_, -1, events_, m.frame, 0));
        Run("--frames 20000 --load " + Path("m" + n + ".sav") + " --script " + script + " --trace " +
            Path("l" + n + ".jsonl"));
        ExpectContinues(first, size_t(m.frame) + 1, Lines(Path("l" + n + ".jsonl")), m.name);
    }
}

// F5 mid-dive writes the same file as --save-at; a later run, dying, presses F8 and goes
// on from the dive exactly as the first run did.
TEST_F(SaveExactness, TheLoadKeyBringsADyingPlayerBackIntoTheSavedRun) {
    const long saved = 1000, dying = 2950;
    std::vector<ScriptEvent> withF5 = events_;
    withF5.push_back({saved, "down 63"});
    withF5.push_back({saved + 1, "up 63"});
    std::stable_sort(withF5.begin(), withF5.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    const std::string a = WriteScript("a.txt", Continue(withF5, 1 << 30, withF5, 1 << 30, 0));
    Run("--frames 20000 --script " + a + " --trace " + Path("a.jsonl") + " --save-at " + std::to_string(saved) +
        ":" + Path("at.sav"));
    const std::string quick = folder_.dir.path() + "/Save/QuickSave.sav";
    ASSERT_EQ(ReadAll(quick), ReadAll(Path("at.sav"))) << "the key's save and --save-at's differ";

    std::vector<ScriptEvent> b = withF5;
    b.push_back({dying, "down 66"});
    b.push_back({dying + 1, "up 66"});
    std::stable_sort(b.begin(), b.end(),
                     [](const ScriptEvent& x, const ScriptEvent& y) { return x.frame < y.frame; });
    const std::string script = WriteScript("b.txt", Continue(b, dying, withF5, saved, dying + 1));
    Run("--frames 20000 --script " + script + " --trace " + Path("b.jsonl"));
    const std::vector<std::string> first = Lines(Path("a.jsonl")), loaded = Lines(Path("b.jsonl"));
    ASSERT_GT(loaded.size(), size_t(dying) + 1);
    ASSERT_LT(TraceValue::Parse(loaded[size_t(dying) - 1])["playerHealth"].integer(), 1);
    ASSERT_GT(TraceValue::Parse(loaded[size_t(dying)])["playerHealth"].integer(), 0);
    ExpectContinues(first, size_t(saved), std::vector<std::string>(loaded.begin() + dying, loaded.end()), "F8");
}

// The same with the pictures. The first moment is drawn from the level's start; the
// later ones from a save 30 frames before them (made headless, which saves the same
// bytes), so the GL runs stay short: each draws up to its moment, saves there and draws
// on, and a load of that save draws the same frames to the byte.
TEST_F(SaveExactness, ALoadedRunDrawsTheSamePictures) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const long lead = 30;
    std::string saves;
    for (const Moment& m : kMoments)
        saves +=
            " --save-at " + std::to_string(m.frame - lead) + ":" + Path("h" + std::to_string(m.frame) + ".sav");
    Run("--frames " + std::to_string(kMoments[3].frame) + " --script " + kPlaythrough + saves);
    const long after[] = {1, 3};
    for (const Moment& m : kMoments) {
        SCOPED_TRACE(m.name);
        const std::string n = std::to_string(m.frame);
        const bool fromStart = &m == &kMoments[0];
        const long start = fromStart ? 0 : m.frame - lead + 1;   // the first run's frame 0
        std::string args = "--render gl --frames " + std::to_string(m.frame - start + 4) + " --script " +
                           WriteScript("x" + n + ".txt", Continue(events_, -1, events_, start - 1, 0)) +
                           " --save-at " + std::to_string(m.frame - start) + ":" + Path("g" + n + ".sav");
        if (!fromStart) args += " --load " + Path("h" + n + ".sav");
        for (long k : after)
            args += " --screenshot " + std::to_string(m.frame - start + k) + ":" +
                    Path("first-" + std::to_string(m.frame + k) + ".png");
        Run(args);
        std::string loadArgs = "--render gl --frames 4 --load " + Path("g" + n + ".sav") + " --script " +
                               WriteScript("g" + n + ".txt", Continue(events_, -1, events_, m.frame, 0));
        for (long k : after)
            loadArgs += " --screenshot " + std::to_string(k - 1) + ":" +
                        Path("loaded-" + std::to_string(m.frame + k) + ".png");
        Run(loadArgs);
        for (long k : after) {
            const std::string f = std::to_string(m.frame + k);
            const std::string a = ReadAll(Path("first-" + f + ".png")), b = ReadAll(Path("loaded-" + f + ".png"));
            ASSERT_FALSE(a.empty());
            EXPECT_TRUE(a == b) << "frame " << f << " differs after the load";
        }
    }
}

// And the sound: a save just after a shot, with the shot still sounding, the fires
// crackling and the music on. After the first two frames, in which OpenAL Soft's mixer
// fades in the sources it starts, the loaded run's recording is the first run's to
// within one step of a sample.
TEST_F(SaveExactness, ALoadedRunSoundsTheSame) {
    const Moment& m = kMoments[1];
    const std::string n = std::to_string(m.frame);
    Run("--frames " + std::to_string(m.frame + 60) + " --script " + kPlaythrough + " --save-at " + n + ":" +
        Path("a.sav") + " --audio wave:" + Path("first.wav") + " --trace " + Path("first.jsonl"));
    const std::vector<std::string> first = Lines(Path("first.jsonl"));
    ASSERT_GT(first.size(), size_t(m.frame));
    ASSERT_NE(first[size_t(m.frame)].find("\"fireCycleActive\":true"), std::string::npos)
        << "no shot just before the save";
    Run("--frames 59 --load " + Path("a.sav") + " --audio wave:" + Path("loaded.wav") + " --script " +
        WriteScript("a.txt", Continue(events_, -1, events_, m.frame, 0)));
    const Wave a = LoadWave(Path("first.wav")), b = LoadWave(Path("loaded.wav"));
    const size_t frameSamples = 882 * 2;   // 20 ms of 44,100 Hz stereo
    const size_t from = size_t(m.frame) * frameSamples;
    ASSERT_EQ(a.samples.size(), from + b.samples.size());
    int loudest = 0, worst = 0;
    for (size_t i = 2 * frameSamples; i < b.samples.size(); ++i) {
        loudest = std::max(loudest, std::abs(int(a.samples[from + i])));
        worst = std::max(worst, std::abs(int(a.samples[from + i]) - int(b.samples[i])));
    }
    EXPECT_GT(loudest, 4000);
    EXPECT_LE(worst, 1);
}
