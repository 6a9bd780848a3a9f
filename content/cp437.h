// Code page 437, the IBM PC character set, and Unicode.
#pragma once
#include <cstdint>
#include <string>

// The Unicode code point shown for each byte (01h-1Fh as the PC's picture characters, 7Fh as the
// house; 00h as U+0000, FFh as the no-break space).
char32_t cp437ToUnicode(uint8_t c);
// The byte for a code point, or -1 when code page 437 has no such character.
int unicodeToCp437(char32_t u);
std::string utf8Of(char32_t u);
// Decodes one UTF-8 character from s at i (advancing i); returns -1 on a malformed sequence.
int64_t decodeUtf8(const std::string& s, size_t& i);
