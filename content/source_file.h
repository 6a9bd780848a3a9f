// Reading the content's source files, through the file layer: a source is a regular file (links
// followed), anything else is refused naming what it is ("a FIFO", "a device", "a folder"), and it
// is sized against a limit for its kind before it is read. "Missing" is only for a path where
// nothing is; any other reason a source cannot be read is named.
#pragma once
#include <cstdint>
#include <string>

// What a source is, for its limit: a text (pages, the font, the tune's text), the charts' votes,
// a picture, an S3M module.
enum class SourceKind { Text, Votes, Picture, Module };
uint64_t sourceLimit(SourceKind kind);

enum class SourceStatus { Read, Missing, Failed };
// Reads a whole source; Failed with `why` the reason without the path ("is a FIFO, not a file",
// "is larger than 1 MB", "cannot be read (Permission denied)"), Missing with why "missing".
SourceStatus readSource(const std::string& path, SourceKind kind, std::string& content, std::string& why);
// What readSource checks before reading, without opening the file.
SourceStatus checkSource(const std::string& path, SourceKind kind, std::string& why);

// Whether anything is at the path (a FIFO or a folder too: reading it then names what it is).
bool sourceFileExists(const std::string& path);
// Reads a whole text source; false when it cannot be read (it is missing, not a file, too large).
bool readSourceFile(const std::string& path, std::string& content);
