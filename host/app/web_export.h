// --export-web OUT: a complete static web site of the issue the program runs (built in, or built
// from --issue DIR), made from the installed web runtime with no compiler: the runtime's files,
// the issue file, the page, the icon, the text edition and a README.txt (content/issue/issue_site.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Where the runtime is for a program whose data folder (the one that holds "quovel#1.exe": the
// build folder, or share/games/quovel/ in an install) is dataFolder: its web/ folder.
std::string webRuntimeFolder(const std::string& dataFolder);

enum class ExportResult { Written, Failed, Refused };  // Refused: OUT is not a new or empty folder

struct BuiltIssue;
// The command: the site of `built` (or, when null, of the built-in issue with the program file in
// dataFolder) in out, its messages on standard error; the exit status (0, 1, or 2 when out is
// not a new or empty folder).
int exportWebCommand(const std::string& out, const BuiltIssue* built, const std::string& dataFolder);

ExportResult exportWebSite(const std::string& runtimeFolder, const std::vector<uint8_t>& image,
                           const std::vector<uint8_t>& programFile, const std::string& out, std::string& error);
