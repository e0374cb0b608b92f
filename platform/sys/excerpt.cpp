/*
 * Makes arbitrary bytes printable as ASCII for messages, writing the rest as \xNN; Excerpt also
 * quotes and shortens, while Escaped keeps the full length.
 */
#include "platform/sys/excerpt.h"

#include <cstdio>

namespace {
std::string Escape(std::string_view text, bool quoted) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (quoted && (c == '"' || c == '\\')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}
}   // namespace

// The limit counts input bytes, before escaping, so the result can be longer: "abcdef" with limit
// 4 gives "abcd" in quotes, then "... (6 bytes)".
std::string Excerpt(std::string_view text, size_t limit) {
    const size_t shown = text.size() < limit ? text.size() : limit;
    std::string out = "\"";
    out += Escape(text.substr(0, shown), true);
    out += '"';
    if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string Escaped(std::string_view text) { return Escape(text, false); }
