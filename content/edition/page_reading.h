// How the text edition reads one page: the page's lines of code page 437 characters (as Unicode)
// turned into headings, paragraphs, lists and tables. The rules are in page_reading.cpp.
#pragma once
#include <string>
#include <vector>

#include "content/edition/edition_document.h"

// `lines` as the page shows them, at most `width` characters each. Headings found on the page get
// `headingLevel`; tables get `caption`.
void readPage(const std::vector<std::u32string>& lines, int width, int headingLevel, const std::string& caption,
              EditionDocument& out);

// A UTF-8 line as a page line (a malformed byte reads as the replacement character), trailing
// blanks gone.
std::u32string editionLine(const std::string& utf8);

// A line's words as the edition reads them (line art gone, letter spacing closed, dot leaders as
// a colon, spaces single).
std::string lineWords(const std::u32string& line);

bool isLineArt(char32_t c);
