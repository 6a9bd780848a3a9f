// The text edition's document: headings, paragraphs, lists, tables and rules.
#pragma once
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
  std::string anchor;   // Heading of a section or an entry: a name to link to ("charts-2"), or empty
  std::string address;  // the same heading's place in the magazine ("charts/2", as the web page's
                        // addresses), or empty where the magazine has no address for it
};
using EditionDocument = std::vector<EditionBlock>;
