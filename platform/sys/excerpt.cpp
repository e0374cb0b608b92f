/*
 * Quotes text for a message; the limit counts bytes taken from the text, not characters written,
 * and an escaped byte can take four.
 */
#include "platform/sys/excerpt.h"

#include <cstdio>

std::string Excerpt(std::string_view text, size_t limit) {
    std::string out = "\"";
    const size_t shown = text.size() < limit ? text.size() : limit;
    for (size_t i = 0; i < shown; ++i) {
        // Without the cast a byte such as 0xFF could be negative and widen to more than two hex
        // digits.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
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
    out += '"';
    if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}
