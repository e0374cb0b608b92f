// Text-to-value conversion of the settings files. Locale independent: the files
// are the same bytes whatever language the user runs.
#include <charconv>
#include <cmath>
#include <string>
#include "game/settings/settings.h"
#include "platform/sys/excerpt.h"

static std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// A plain decimal number: optional sign, digits, optional fraction and exponent.
static bool ParseDecimal(const std::string& t, double& out) {
    if (t.empty()) return false;
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-') ++i;
    if (i >= t.size() || !(std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.')) return false;
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    const char* last = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(first, last, out, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        out = (t[0] == '-') ? -HUGE_VAL : HUGE_VAL;
        return ptr == last;
    }
    return ec == std::errc() && ptr == last && std::isfinite(out);
}

bool ConvertInteger(const std::string& text, int64_t lo, int64_t hi, int64_t& out, std::string& why) {
    std::string t = Trim(text);
    double d = 0;
    if (!ParseDecimal(t, d)) {
        why = "type mismatch: " + Excerpt(t) + " is not a number";
        return false;
    }
    double r = std::nearbyint(d);   // default rounding mode: halves to even
    if (!(r >= static_cast<double>(lo) && r <= static_cast<double>(hi))) {
        // A number that converts is printable; only a long one needs cutting.
        why = "overflow: " + (t.size() <= 40 ? t : Excerpt(t)) + " is not ";
        if (lo == 0 && hi == 255) why += "a byte (0 to 255)";
        else if (lo == -32768 && hi == 32767) why += "a 16-bit integer";
        else why += "in " + std::to_string(lo) + ".." + std::to_string(hi);
        return false;
    }
    out = static_cast<int64_t>(r);
    return true;
}

bool ConvertBoolean(const std::string& text, bool& out, std::string& why) {
    std::string t = Trim(text);
    std::string lower;
    for (char c : t) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true") {
        out = true;
        return true;
    }
    if (lower == "false") {
        out = false;
        return true;
    }
    double d = 0;
    if (!ParseDecimal(t, d)) {
        why = "type mismatch: " + Excerpt(t) + " is neither True, False nor a number";
        return false;
    }
    out = d != 0.0;
    return true;
}
