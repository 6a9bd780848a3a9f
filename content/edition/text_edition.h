// The text edition: the whole issue as one document in reading order (the information page, the
// editorial, each section's list and its entries under their own titles, the credits and
// greetings), with the pages' line art turned into structure a screen reader can read: headings,
// paragraphs, lists, tables and rules instead of box drawing and block graphics. It is read from
// a load image (magazine/load_image.h), so it describes exactly the issue a program carries, whichever
// way that image was built.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One piece of a document's structure.
struct EditionBlock {
  enum class Kind { Heading, Paragraph, List, Table, Rule };
  Kind kind = Kind::Paragraph;
  int level = 0;                   // Heading: 1-6
  std::vector<std::string> lines;  // Heading: its text; Paragraph: lines with a break between; List: items
  std::string caption;             // Table
  std::vector<std::string> header;              // Table: the column names
  std::vector<std::vector<std::string>> rows;   // Table
};
using EditionDocument = std::vector<EditionBlock>;

// The structure of one page: `lines` are UTF-8 lines of at most `width` characters, as the page
// shows them. Headings found on the page get `headingLevel`; tables get `caption`.
void analysePage(const std::vector<std::string>& lines, int width, int headingLevel, const std::string& caption,
                 EditionDocument& out);

// The whole issue from a load image of image::kImageBytes bytes; false with a message when the
// image is too short.
bool buildTextEdition(const unsigned char* image, uint32_t imageBytes, EditionDocument& out, std::string& error);

// The document as CommonMark (with pipe tables) and as one HTML5 page without scripts.
std::string editionMarkdown(const EditionDocument& document);
std::string editionHtml(const EditionDocument& document);
