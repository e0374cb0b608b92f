// The keyframe text files: one number per line, eight lines per vertex record.
#include <charconv>
#include <cmath>
#include "game/enemies/enemies.h"

namespace {
constexpr const char* kFrameSeparator = "0123456";

bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}
}   // namespace

float ParseAvfNumber(const std::string& line) {
    const char* first = line.data();
    const char* last = first + line.size();
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    while (last > first && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\r')) --last;
    if (first < last && *first == '+') ++first;
    // from_chars never looks at the locale: a German desktop reads "0.5" as a half,
    // exactly as the files were written.
    float value = 0;
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end != last || first == last || !std::isfinite(value)) return 0.0f;
    return value;
}

int32_t ReadAvfRecords(std::istream& in, int32_t keep, std::vector<MeshVertex>& records) {
    int32_t count = 0;
    std::string line;
    float fields[8];
    while (ReadLine(in, line)) {
        bool more = true;
        if (line == kFrameSeparator) more = ReadLine(in, line);   // only one per record
        for (float& f : fields) f = 0.0f;
        if (more) fields[0] = ParseAvfNumber(line);
        for (int k = 1; k < 8 && more; ++k) {
            more = ReadLine(in, line);
            if (more) fields[k] = ParseAvfNumber(line);
        }
        if (count < keep)
            records.push_back(
                {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]});
        ++count;
        if (!more) break;
    }
    return count;
}
