/*
 * Writes a session's settings, keys and content list as script lines, reads the settings lines
 * back, and reports how a recording differs from the running game. SettingsWord and
 * AddRecordedSettings are inverses: one folds a file's text into a single word, the other unfolds
 * it for the ordinary settings parsers. The parsed values gather in a RecordedWith, which
 * RecordingDifferences then compares with the Game field by field.
 */
#include "game/frame/recorded_with.h"

#include <cstdint>
#include "game/frame/game.h"

namespace {

// One compared setting: the name used in messages and a getter that reads it as an int. The
// getters are captureless lambdas, which convert to plain function pointers, so the tables need no
// storage beyond the pointers.
template <typename T>
struct Field {
    const char* name;
    int (*get)(const T&);
};

// The names the trace gives them.
const Field<GameSettings> kSettingsFields[] = {
    {"widthOffset", [](const GameSettings& s) { return int(s.widthOffset); }},
    {"heightOffset", [](const GameSettings& s) { return int(s.heightOffset); }},
    {"colorDepth32", [](const GameSettings& s) { return int(s.colorDepth32); }},
    {"hardwareDevice", [](const GameSettings& s) { return int(s.hardwareDevice); }},
    {"antialiasing", [](const GameSettings& s) { return int(s.antialiasing); }},
    {"viewDistance", [](const GameSettings& s) { return int(s.viewDistance); }},
    {"audioQuality", [](const GameSettings& s) { return int(s.audioQuality); }},
    {"effectsDisabled", [](const GameSettings& s) { return int(s.effectsDisabled); }},
    {"audio3DDisabled", [](const GameSettings& s) { return int(s.audio3DDisabled); }},
    {"volumetricShadows", [](const GameSettings& s) { return int(s.volumetricShadows); }},
};

// Only fields listed here are compared, so a key binding added to KeyBindings needs a row or its
// difference goes unreported. Row order is the order in the message.
const Field<KeyBindings> kKeyFields[] = {
    {"forwardKey", [](const KeyBindings& k) { return int(k.forwardKey); }},
    {"backKey", [](const KeyBindings& k) { return int(k.backKey); }},
    {"strafeLeftKey", [](const KeyBindings& k) { return int(k.strafeLeftKey); }},
    {"strafeRightKey", [](const KeyBindings& k) { return int(k.strafeRightKey); }},
    {"jumpKey", [](const KeyBindings& k) { return int(k.jumpKey); }},
    {"pauseKey", [](const KeyBindings& k) { return int(k.pauseKey); }},
    {"fireRightButton", [](const KeyBindings& k) { return int(k.fireRightButton); }},
    {"fireLeftButton", [](const KeyBindings& k) { return int(k.fireLeftButton); }},
    {"bulletTimeButton", [](const KeyBindings& k) { return int(k.bulletTimeButton); }},
    {"saveGameKey", [](const KeyBindings& k) { return int(k.saveGameKey); }},
    {"loadGameKey", [](const KeyBindings& k) { return int(k.loadGameKey); }},
};

// "forwardKey is 208, recorded 200 and backKey is 200, recorded 208", or "".
template <typename T, size_t N>
std::string FieldDifferences(const Field<T> (&fields)[N], const T& recorded, const T& now) {
    // Both values have the same type, so swapping the arguments would still compile but would
    // exchange "is" and "recorded" in the text.
    std::string text;
    for (const Field<T>& f : fields) {
        const int r = f.get(recorded), n = f.get(now);
        if (r == n) continue;
        if (!text.empty()) text += " and ";
        text += std::string(f.name) + " is " + std::to_string(n) + ", recorded " + std::to_string(r);
    }
    return text;
}

// The file's lines, trimmed, joined by '|' (which no value holds): one word that reads
// as the file, "200|208|203|...".
std::string SettingsWord(const std::string& fileText) {
    std::string word, line;
    // Ends the current line. A blank line after the first value still adds its '|', so the values
    // behind it keep their line positions: "200\n\n203" gives "200||203".
    auto flush = [&] {
        const size_t a = line.find_first_not_of(" \t"), b = line.find_last_not_of(" \t");
        if (!word.empty()) word += '|';
        if (a != std::string::npos) word += line.substr(a, b - a + 1);
        line.clear();
    };
    for (char c : fileText) {
        if (c == '\r') continue;
        if (c == '\n') flush();
        else line += c;
    }
    // A last line without a newline still counts; text that ends in a newline adds no empty value
    // here.
    if (!line.empty()) flush();
    return word;
}

}   // namespace

// Reads the settings and content list as they stand at the call, so files loaded afterwards are
// not in the lines.
std::string RecordedWithLines(const Game& g) {
    std::string lines = "# What the session was played with: the settings, and each data file loaded.\n";
    lines += std::string("0 settings ") + kRecordedSettingsName + " " +
             SettingsWord(FormatGameSettings(g.settings)) + "\n";
    lines += std::string("0 settings ") + kRecordedKeysName + " " + SettingsWord(FormatKeyBindings(g.keys)) + "\n";
    for (const ContentFile& f : g.content.files) lines += "0 content " + FormatContentFile(f) + "\n";
    return lines;
}

bool AddRecordedSettings(RecordedWith& r, const std::string& name, const std::string& word, std::string& why) {
    std::string text;
    // Undoes SettingsWord: "200|208" becomes "200\r\n208\r\n", the line form the parsers take.
    for (char c : word) text += c == '|' ? std::string("\r\n") : std::string(1, c);
    text += "\r\n";
    // The parsers report bad values by throwing, before the assignment happens, so a failed line
    // leaves `r` as it was. A repeated name replaces the earlier values.
    try {
        if (name == kRecordedSettingsName) r.settings = ParseGameSettings(text, "the recorded " + name);
        else if (name == kRecordedKeysName) r.keys = ParseKeyBindings(text, "the recorded " + name);
        else {
            why = "settings names " + std::string(kRecordedSettingsName) + " or " + kRecordedKeysName;
            return false;
        }
    } catch (const SettingsError& e) {
        why = e.what();
        return false;
    }
    return true;
}

std::vector<std::string> RecordingDifferences(const Game& g, const RecordedWith& r) {
    std::vector<std::string> out;
    const std::string& player = g.platform.paths.playerFolder;
    // An empty difference means agreement and adds no sentence.
    auto note = [&](const std::string& what, const std::string& difference) {
        if (!difference.empty()) out.push_back(what + " is not what the recording was made with: " + difference);
    };
    // Parts the recording did not carry are skipped, not reported as different. The paths shown
    // are this machine's, not the fixed names in the recording.
    if (r.settings) note(GameSettingsPath(player), FieldDifferences(kSettingsFields, *r.settings, g.settings));
    if (r.keys) note(KeyBindingsPath(player), FieldDifferences(kKeyFields, *r.keys, g.keys));
    if (r.content)
        note("the content in " + g.platform.paths.contentFolder, DescribeContentDifference(*r.content, g.content));
    return out;
}
