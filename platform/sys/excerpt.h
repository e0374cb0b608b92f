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

// All of `text` with what is not printable ASCII escaped as \xNN, unquoted (quotes and
// backslashes as they are): for a path or name shown whole, such as a file name taken
// from a data file.
std::string Escaped(std::string_view text);
