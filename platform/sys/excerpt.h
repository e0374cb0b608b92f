// Quoting file content in a message: a short, printable excerpt, so a 10 MB line
// or a line of control characters cannot flood a terminal or a message box.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// At most `limit` characters of `text` in double quotes, anything not printable
// ASCII (and the quote and backslash) escaped as \xNN or \\; a cut text is
// followed by "... (N bytes)".
std::string Excerpt(std::string_view text, size_t limit = 40);
