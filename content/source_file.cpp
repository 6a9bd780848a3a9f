#include "content/source_file.h"

#include "host/files/files.h"

namespace {
// The reason in a message that names the path itself: "x is a FIFO, not a file" -> "is a FIFO,
// not a file"; "cannot read x (reason)" -> "cannot be read (reason)".
std::string withoutPath(const std::string& path, const std::string& message) {
  if (message.rfind(path + " ", 0) == 0) return message.substr(path.size() + 1);
  const std::string cannot = "cannot read " + path + " ";
  if (message.rfind(cannot, 0) == 0) return "cannot be read " + message.substr(cannot.size());
  return message;
}

SourceStatus status(files::ReadStatus s) {
  return s == files::ReadStatus::Read ? SourceStatus::Read
         : s == files::ReadStatus::Missing ? SourceStatus::Missing
                                           : SourceStatus::Failed;
}
}  // namespace

uint64_t sourceLimit(SourceKind kind) {
  switch (kind) {
    case SourceKind::Text: return 1024u << 10;    // a page source is some tens of KB
    case SourceKind::Votes: return 16384u << 10;  // some hundred thousand ballots
    case SourceKind::Picture: return 16u << 20;
    case SourceKind::Module: return 16u << 20;
  }
  return 0;
}

SourceStatus readSource(const std::string& path, SourceKind kind, std::string& content, std::string& why) {
  std::string error;
  SourceStatus s = status(files::readWhole(path, sourceLimit(kind), content, error));
  why = s == SourceStatus::Missing ? "missing" : withoutPath(path, error);
  return s;
}

SourceStatus checkSource(const std::string& path, SourceKind kind, std::string& why) {
  std::string error;
  SourceStatus s = status(files::checkInput(path, sourceLimit(kind), error));
  why = s == SourceStatus::Missing ? "missing" : withoutPath(path, error);
  return s;
}

bool sourceFileExists(const std::string& path) { return files::look(path).kind != files::Kind::Missing; }

bool readSourceFile(const std::string& path, std::string& content) {
  std::string why;
  return readSource(path, SourceKind::Text, content, why) == SourceStatus::Read;
}
