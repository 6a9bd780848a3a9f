// The files of an issue folder the build reads, and what it says of the rest: a folder with none
// of them is no issue (and the message says how to start one), and a file it will not use is named
// once, so that a maker never wonders why an edit shows nowhere.
#pragma once
#include <string>
#include <vector>

#include "content/diagnostics.h"

// Paths below the folder, as the build reads them: every text, the charts' sources, the pictures,
// labels, font, marker, palette and setup screen, the tune's song and instruments.
std::vector<std::string> issueSourceFiles();

// False, with one error, when `dir` holds none of the issue's files (nor a tune/ or an S3M module).
bool holdsAnIssue(const std::string& dir, Diagnostics& d);

// One warning for each file below `dir` the build does not use: a file of no source's name, a
// module beside tune/ (the tune is made from tune/), a typed chart beside charts/ (the charts are
// counted), a ninth advert. Hidden files and folders (".git") and editor backups ("x~") are
// passed over. `tuneFrom` is the source the build took the tune from (BuiltIssue::tuneFrom).
void noteUnusedFiles(const std::string& dir, const std::string& tuneFrom, Diagnostics& d);
