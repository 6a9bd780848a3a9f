// What each of the magazine's screens says, for the web page to offer to screen readers as the
// reader goes (screens.json in the web site): the setup screen's menus and information page, the
// main menu's sections, each list's entries, and every screen of every text as the text edition
// reads the same pages (screenText in content/edition/text_edition.h).
//
// {"issue": ..., "setup": {"title", "menus": {"main": [...], ...}, "info": [blocks]},
//  "sections": [{"name", "title", "entries": [names] (a list)}],
//  "texts": {"editorial": [[block, ...] for each screen], "charts/1": [...], ...}}
// where a block is {"h": level, "t": text} | {"p": [lines]} | {"ul": [items]} |
// {"table": {"caption", "header", "rows"}} | {"hr": 1}.
#pragma once
#include <cstdint>
#include <string>

// The JSON of a load image of image::kImageBytes bytes; false with a message when it cannot be read.
bool screenTextJson(const unsigned char* image, uint32_t imageBytes, std::string& json, std::string& error);
