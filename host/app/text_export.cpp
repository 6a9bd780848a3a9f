#include "host/app/text_export.h"

#include <filesystem>
#include <fstream>

#include "content/edition/text_edition.h"

namespace {
bool writeWhole(const std::string& path, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) return error = "cannot write " + path, false;
  return true;
}
}  // namespace

bool exportTextEdition(const unsigned char* image, uint32_t imageBytes, const std::string& markdownPath,
                       const std::string& htmlDirectory, std::string& error) {
  EditionDocument document;
  if (!buildTextEdition(image, imageBytes, document, error)) return false;
  if (!markdownPath.empty() && !writeWhole(markdownPath, editionMarkdown(document), error)) return false;
  if (!htmlDirectory.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(htmlDirectory, ec);
    if (ec || !std::filesystem::is_directory(htmlDirectory)) return error = "cannot create the folder " + htmlDirectory, false;
    // In the web edition's site the page sits in text/ beside the magazine's own page: its headings
    // then link to the same places in the magazine.
    std::filesystem::path folder = std::filesystem::absolute(htmlDirectory, ec).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    std::filesystem::path site = folder.parent_path();
    bool magazineBeside = std::filesystem::is_regular_file(site / "index.html", ec) &&
                          std::filesystem::is_regular_file(site / "quovel.js", ec);
    if (!writeWhole(htmlDirectory + "/index.html", editionHtml(document, magazineBeside ? "../index.html" : ""), error))
      return false;
  }
  return true;
}
