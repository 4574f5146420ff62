#pragma once
// Texts a machine keeps from outside (program names, arguments, backends,
// stop lines) may be any bytes: a file name that is not UTF-8, a line cut
// in the middle of a character. They are kept as given, stored in a form
// JSON can always hold, and shown in a form every answer can print.
#include <cstddef>
#include <string>

namespace sim {

// True when `text` is whole UTF-8 (no stray, overlong or surrogate bytes).
bool is_utf8(const std::string& text);

// `text` cut to at most `most` bytes, never inside a character: a cut that
// would split one ends before it.
std::string cut_text(std::string text, size_t most);

// The stored form of a text that is not whole UTF-8: '%' as "%25", every
// byte that is not part of a character as "%HH" (two lower-case digits).
std::string escape_text(const std::string& text);
// Back from the stored form; false when `stored` is not one.
bool unescape_text(const std::string& stored, std::string& text);

// How an answer shows a text: whole UTF-8 as it is, each byte that is not
// part of a character as "\xHH".
std::string shown_text(const std::string& text);
// The same for a terminal's line: control characters too as "\xHH", so a
// told text cannot move the cursor or change the terminal.
std::string shown_line(const std::string& text);

}  // namespace sim
