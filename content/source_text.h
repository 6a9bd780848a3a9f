// The text of a source file as its lines, the same for every kind of text source (the pages, the
// charts, the tune, the font, the palette, the setup screen).
#pragma once
#include <string>
#include <vector>

// The lines of a file: a UTF-8 byte order mark at the start is skipped; "\n", "\r\n" and a lone
// "\r" (old Macintosh editors) each end a line; a final line end ends the last line.
std::vector<std::string> splitLines(const std::string& content);

// The column (from 1, in characters) of the first byte of `line` that does not begin a valid
// UTF-8 character (an overlong form, a surrogate, a stray continuation byte, a cut sequence), or
// 0 when the whole line is valid UTF-8.
int invalidUtf8Column(const std::string& line);
