/*
 * Builds one document from the load image and writes it as Markdown, HTML or both; the first step
 * that fails ends the export with false.
 */
#include "host/app/text_export.h"

#include <filesystem>

#include "content/edition/text_edition.h"
#include "host/files/files.h"

namespace {
bool writeWhole(const std::string& path, const std::string& text, std::string& error) {
  return files::writeWhole(path, text, error);
}
}  // namespace

bool exportTextEdition(const unsigned char* image, uint32_t imageBytes, const std::string& markdownPath,
                       const std::string& htmlDirectory, std::string& error) {
  EditionDocument document;
  if (!buildTextEdition(image, imageBytes, document, error)) return false;
  // An empty path skips its format. The Markdown goes first, so it stays on disk if the HTML then
  // fails.
  if (!markdownPath.empty() && !writeWhole(markdownPath, editionMarkdown(document), error)) return false;
  if (!htmlDirectory.empty()) {
    if (!files::prepareFolder(htmlDirectory, false, "--export-html", error)) return false;
    std::error_code ec;
    // In the web edition's site the page sits in text/ beside the magazine's own page: its headings
    // then link to the same places in the magazine.
    std::filesystem::path folder = std::filesystem::absolute(htmlDirectory, ec).lexically_normal();
    // "site/text/" ends in an empty file name; dropping it gives "site/text", so the next
    // parent_path yields "site".
    if (!folder.has_filename()) folder = folder.parent_path();
    std::filesystem::path site = folder.parent_path();
    // Both files must exist; with ec, a missing one gives false instead of throwing, and the link
    // base stays empty.
    bool magazineBeside = std::filesystem::is_regular_file(site / "index.html", ec) &&
                          std::filesystem::is_regular_file(site / "quovel.js", ec);
    if (!writeWhole(htmlDirectory + "/index.html", editionHtml(document, magazineBeside ? "../index.html" : ""), error))
      return false;
  }
  return true;
}
