// --new-issue DIR: a starter issue that builds and runs at once, for a scener to make their own
// from: a short example text in every place (with the pages each place must have), the list
// pages, the Charts' rules page, a votes file with a handful of ballots and the last count, the
// pictures and labels as indexed PNGs with their palettes set up, the font, the marker, the
// palette, the setup screen's rows and information page, a short tune's source, and a README
// saying what each file is, its limits and how to see the result. It never writes into a folder
// that holds anything.
#pragma once
#include <string>

bool writeStarterIssue(const std::string& dir, std::string& error);

// What to do next, said after the starter is written: read its README, then run it, with the
// program named as it was started ("build/quovel", "quovel") and the folder as given.
std::string starterHint(const std::string& program, const std::string& dir);
