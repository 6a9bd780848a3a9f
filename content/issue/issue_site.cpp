/*
 * Builds the files of an issue's web site in memory, as paths with their bytes, and writes nothing
 * to disk. issueSite is the whole path: issueSiteFiles makes the issue's own files from the image,
 * the runtime's files are put before them, and addInstallPieces comes last because its service
 * worker lists and digests what is there by then. The icons are cut from the image's header
 * picture and written as PNGs by a small encoder of its own, and the page and the manifest are
 * templates with the issue's title and description set in.
 */
#include "content/issue/issue_site.h"

#include <algorithm>
#include <cstdio>

#include "content/edition/text_edition.h"
#include "content/issue/issue_file.h"
#include "content/issue/issue_screens.h"
#include "magazine/load_image.h"

namespace {
// The shift goes 24, 16, 8, 0, so the highest byte comes first, as PNG and the Adler-32 of a zlib
// stream want it: 96 becomes 00 00 00 60.
void putU32Big(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A PNG chunk is length, type, data and CRC. The length counts the data alone, while the CRC
// covers type and data, hence `start` is taken after the length is written. `type` must have four
// characters.
void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  putU32Big(png, static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  putU32Big(png, crc32Of(png.data() + start, png.size() - start));
}

// An apostrophe is left as it is, so an attribute value made with this must stand in double
// quotes, as in issuePage.
std::string htmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// At most `limit` bytes, cut at a space and not inside a UTF-8 character, with "..." when cut.
std::string shortened(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  // Three bytes are kept for the dots: with a limit of 200 the last space at or before byte 197 is
  // taken, and the result has at most 200 bytes. `limit` must be at least 3.
  size_t cut = text.rfind(' ', limit - 3);
  // A space in the first half would throw away too much of the text, so the cut is then made
  // inside a word, stepping back over UTF-8 continuation bytes (10xxxxxx) to the start of a
  // character.
  if (cut == std::string::npos || cut < limit / 2) {
    cut = limit - 3;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  return text.substr(0, cut) + "...";
}

std::string base64(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, read as four digits of six; bytes past the end count as 0 and
    // their digits become "=". The single byte 0x4D gives n = 0x4D0000, digits 19 and 16, and so
    // "TQ==".
    const uint32_t n = uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// Unlike a full JSON escape, control characters turn into spaces, so a title stays on one line.
// The quotes around the value are not added: setJsonString keeps those of the template.
std::string jsonEscaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20) out += ' ';
    else out += static_cast<char>(c);
  }
  return out;
}

// The manifest with `key`'s string value (the first "key": "...") set to `value`.
void setJsonString(std::string& json, const std::string& key, const std::string& value) {
  // The key is sought with both its quotes, so "name" does not match inside "short_name". A key
  // that is not there is not added, and the manifest stays as it was.
  const size_t k = json.find("\"" + key + "\"");
  if (k == std::string::npos) return;
  const size_t open = json.find('"', json.find(':', k + key.size() + 2) + 1);
  if (open == std::string::npos) return;
  // The search for the closing quote steps over a backslash together with the character after it,
  // so an escaped quote does not end the value. A value that never closes leaves the manifest
  // unchanged.
  size_t close = open + 1;
  while (close < json.size() && json[close] != '"') close += json[close] == '\\' ? 2 : 1;
  if (close >= json.size()) return;
  json.replace(open + 1, close - open - 1, jsonEscaped(value));
}

std::string readme(const std::string& title) {
  return title + " - the web edition\n"
         "\n"
         "This folder is a complete web site: the magazine (index.html), its text edition\n"
         "(text/index.html) and a page for making an issue of your own (make.html). Nothing in\n"
         "it is fetched from anywhere else, and it needs nothing on the server but files.\n"
         "\n"
         "To put it online, copy the whole folder, as it is, to any web server or static host:\n"
         "  - your own server: copy it into the folder your server serves (for example with\n"
         "    rsync -a SITE/ you@host:/var/www/html/magazine/), then open .../magazine/;\n"
         "  - a static host (a project's pages, a bucket): upload every file, keeping text/.\n"
         "The server must send quovel.wasm as application/wasm, as current servers do.\n"
         "\n"
         "To try it on your own machine first:\n"
         "  python3 -m http.server 8000 --bind 127.0.0.1 --directory SITE\n"
         "and open http://127.0.0.1:8000/ (opening index.html as a file does not work: the\n"
         "browser lets a page read its issue only from a web server).\n"
         "\n"
         "quovel.js and quovel.wasm are the same for every issue; quovel.issue is this issue.\n"
         "Several issues can share one copy of the runtime: index.html?issue=other.issue reads\n"
         "another issue file of the same site. A link to a page of the magazine is the page's\n"
         "address with its place after the #, as the address bar shows while reading.\n";
}
}  // namespace

namespace {
// The icon: the "Q" of the built-in logo's place in the header picture (columns 62-129, rows
// 9-104) in the middle of a 96 x 96 square, in the magazine's colours, its black see-through: the
// program's own desktop icon, cut from any issue's header the same way.
constexpr int kHeaderWidth = 640, kCutX = 62, kCutY = 9, kCutWidth = 68, kCutSize = kIconPixels;
// (96 - 68) / 2 = 14 see-through columns on each side of the cut; the cut is as high as the
// square, so there is no margin above or below.
constexpr int kMargin = (kCutSize - kCutWidth) / 2;

// The pixels start as zeros, which leaves the margins see-through, as the loop visits only the
// columns of the cut.
std::vector<uint8_t> issueIconFull(const std::vector<uint8_t>& img) {
  std::vector<uint8_t> rgba(static_cast<size_t>(kCutSize) * kCutSize * 4, 0);
  for (int y = 0; y < kCutSize; ++y)
    for (int x = kMargin; x < kMargin + kCutWidth; ++x) {
      // The picture is 640 pixels wide with two pixels to a byte, the left one in the high four
      // bits. The cut's first pixel is 9 * 640 + 62 = 5822, the high half of byte 2911.
      size_t p = static_cast<size_t>(kCutY + y) * kHeaderWidth + static_cast<size_t>(kCutX + x - kMargin);
      uint8_t pair = img[image::kHeaderPicture + p / 2];
      uint8_t colour = p % 2 ? pair & 0x0F : pair >> 4;
      uint8_t* out = &rgba[(static_cast<size_t>(y) * kCutSize + static_cast<size_t>(x)) * 4];
      for (int k = 0; k < 3; ++k) {
        // Palette entries are six-bit levels, widened to eight by repeating their top two bits
        // below: 63 becomes 255, 32 becomes 130 and 0 stays 0. A plain shift would end at 252.
        uint8_t six = img[image::kMagazinePalette + 3 * colour + k] & 0x3F;
        out[k] = static_cast<uint8_t>(six << 2 | six >> 4);
      }
      // Colour 0 is see-through by its index, whatever the palette shows for it; another index
      // stays opaque even if its colour is black.
      out[3] = colour == 0 ? 0 : 255;
    }
  return rgba;
}

// Halved, as the desktop's 48-pixel icon is: the colours of the opaque pixels of each 2 x 2 block
// averaged, the cover as alpha.
std::vector<uint8_t> halved(const std::vector<uint8_t>& big) {
  constexpr int kSmall = kCutSize / 2;
  std::vector<uint8_t> small(static_cast<size_t>(kSmall) * kSmall * 4);
  for (int y = 0; y < kSmall; ++y)
    for (int x = 0; x < kSmall; ++x) {
      int sum[3] = {0, 0, 0}, opaque = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* p = &big[(static_cast<size_t>(2 * y + dy) * kCutSize + static_cast<size_t>(2 * x + dx)) * 4];
          // See-through pixels stay out of the sum, or the edges of the letter would take on the
          // colour stored beneath them.
          if (!p[3]) continue;
          ++opaque;
          for (int k = 0; k < 3; ++k) sum[k] += p[k];
        }
      uint8_t* out = &small[(static_cast<size_t>(y) * kSmall + static_cast<size_t>(x)) * 4];
      // A block with no opaque pixel gets 0, which also avoids a division by zero.
      for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(opaque ? sum[k] / opaque : 0);
      // Cover in quarters of 255, rounded down: one opaque pixel gives 63, two 127, three 191,
      // four 255.
      out[3] = static_cast<uint8_t>(opaque * 255 / 4);
    }
  return small;
}

}  // namespace

// The image must be a full load image, as the header picture and the palette are read at fixed
// offsets; issueSiteFiles checks the size before it calls this.
std::vector<uint8_t> issueIconRgba(const std::vector<uint8_t>& image, bool half) {
  std::vector<uint8_t> big = issueIconFull(image);
  return half ? halved(big) : big;
}

// `rgba` must hold width * height * 4 bytes, row after row from the top.
std::vector<uint8_t> storedPng(int width, int height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putU32Big(header, static_cast<uint32_t>(width));
  putU32Big(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, not interlaced
  chunk(png, "IHDR", header);
  // The rows, each after its filter byte (0, none), as stored deflate blocks of at most 65,535 bytes.
  std::vector<uint8_t> raw;
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + static_cast<long>(y * row), rgba.begin() + static_cast<long>((y + 1) * row));
  }
  // The zlib header: deflate with a 32 KB window and no preset dictionary. The two bytes read as
  // one number must be a multiple of 31, so neither can be changed alone.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  // The test stands at the end so that even empty data gets its one final block, without which the
  // stream would not be complete.
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    // Bit 0 marks the last block and the next two bits, 0, a stored one. The remaining bits pad to
    // the byte boundary where the length starts, so a whole byte can be written.
    z.push_back(at + n == raw.size() ? 1 : 0);
    // The length and its complement, low byte first, unlike the PNG's own numbers. The 96-pixel
    // icon has 96 * 385 = 36,960 raw bytes (0x9060), one block starting 60 90 9F 6F.
    z.insert(z.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;  // Adler-32 of the raw bytes
  for (uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  putU32Big(z, b << 16 | a);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  return png;
}

// The title is set in any case. The description stays empty when the edition cannot be built or
// has no paragraph with lines, and the error text is dropped, as issueSiteFiles reports the same
// failure itself.
void issueTitle(const std::vector<uint8_t>& image, std::string& title, std::string& description) {
  title = editionTitle(image.data(), static_cast<uint32_t>(image.size()));
  description.clear();
  EditionDocument document;
  std::string error;
  if (!buildTextEdition(image.data(), static_cast<uint32_t>(image.size()), document, error)) return;
  // The first paragraph: the information page's opening words.
  for (const EditionBlock& b : document)
    if (b.kind == EditionBlock::Kind::Paragraph && !b.lines.empty()) {
      std::string text;
      for (const std::string& l : b.lines) text += (text.empty() ? "" : " ") + l;
      description = shortened(text, 200);
      return;
    }
}

std::string issuePage(const std::string& pageTemplate, const std::string& title, const std::string& description) {
  std::string page = pageTemplate;
  const std::string head = "<meta name=\"description\" content=\"" + htmlEscaped(description) + "\">\n" +
                           "<link rel=\"icon\" href=\"" + issue_site::kIconName + "\" sizes=\"48x48\" type=\"image/png\">\n" +
                           "<link rel=\"icon\" href=\"" + issue_site::kLargeIconName + "\" sizes=\"96x96\" type=\"image/png\">\n";
  // A description and icons the page had are the issue's now.
  for (const char* tag : {"<meta name=\"description\"", "<link rel=\"icon\""}) {
    // An erased tag brings the following text to `d`, so the search goes on from the same place.
    // The tag ends at the first ">", which htmlEscaped keeps out of a description written here, so
    // a page made once can be used as a template again.
    for (size_t d = page.find(tag); d != std::string::npos; d = page.find(tag, d)) {
      const size_t end = page.find('>', d);
      if (end == std::string::npos) break;
      // The line break after the tag goes too, or each use of the page as a template would leave
      // empty lines.
      page.erase(d, end + 1 - d + (end + 1 < page.size() && page[end + 1] == '\n'));
    }
  }
  size_t open = page.find("<title>"), close = page.find("</title>");
  if (open != std::string::npos && close != std::string::npos && close > open) {
    // 7 is the length of "<title>". The end is looked up again afterwards because the new title
    // may be longer or shorter; the escaped title itself cannot contain "</title>".
    page.replace(open + 7, close - open - 7, htmlEscaped(title));
    close = page.find("</title>") + 8;
    if (close < page.size() && page[close] == '\n') ++close;
    page.insert(close, head);
  } else if (size_t h = page.find("<head>"); h != std::string::npos) {
    page.insert(h + 6, "\n<title>" + htmlEscaped(title) + "</title>\n" + head);
  }
  return page;
}

// Call this once the other files are in `files`: the worker keeps what it finds there. The
// manifest and the scalable icon are added first, so that they are kept as well.
void addInstallPieces(std::vector<SiteFile>& files, const std::string& manifestTemplate,
                      const std::string& serviceWorkerTemplate, const std::string& title, const std::string& description) {
  auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  if (!manifestTemplate.empty()) {
    std::string manifest = manifestTemplate;
    setJsonString(manifest, "name", title);
    setJsonString(manifest, "short_name", title);
    setJsonString(manifest, "description", description);
    files.push_back({issue_site::kManifest, text(manifest)});
    // Loops over a copy, since push_back inside the loop may move the vector's elements. Without a
    // large icon in the list no scalable one is made.
    for (const SiteFile& f : std::vector<SiteFile>(files))
      if (f.path == issue_site::kLargeIconName)
        files.push_back({issue_site::kScalableIcon,
                         text("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 96 96\" width=\"96\" height=\"96\">"
                              "<image width=\"96\" height=\"96\" style=\"image-rendering:pixelated\" href=\"data:image/png;base64," +
                              base64(f.bytes) + "\"/></svg>\n")});
  }
  if (!serviceWorkerTemplate.empty()) {
    // Every file of the site in byte order, and a digest of them all (64-bit FNV-1a, in hex).
    std::vector<const SiteFile*> kept;
    // These pointers hold only until `files` grows, so the worker is appended after their last
    // use.
    for (const SiteFile& f : files) kept.push_back(&f);
    std::sort(kept.begin(), kept.end(), [](const SiteFile* a, const SiteFile* b) { return a->path < b->path; });
    uint64_t digest = 0xCBF29CE484222325ull;
    std::string list;
    for (const SiteFile* f : kept) {
      // Exclusive-or first, then multiply, wrapping at 64 bits. Only the bytes are digested, in
      // the order of the sorted paths, so the order in which files were added does not change the
      // version.
      for (uint8_t c : f->bytes) digest = (digest ^ c) * 0x100000001B3ull;
      list += "'" + f->path + "', ";
    }
    // The folder addresses under which the two pages can also be opened are no file's path, so
    // they are added by hand. They follow the ", " that the loop leaves at the end.
    list += "'./', 'text/'";
    char version[17];
    std::snprintf(version, sizeof version, "%016llx", static_cast<unsigned long long>(digest));
    std::string worker = serviceWorkerTemplate;
    // A worker already made for a site (the maker's page reads its own site's): its template again.
    auto unfill = [&worker](const std::string& start, const std::string& end, const std::string& placeholder) {
      // Puts the placeholder between `start` and the next `end`, keeping both. If either is
      // missing, the worker stays as it is.
      const size_t a = worker.find(start);
      const size_t b = a == std::string::npos ? a : worker.find(end, a + start.size());
      if (b != std::string::npos) worker.replace(a + start.size(), b - a - start.size(), placeholder);
    };
    if (worker.find("@FILES@") == std::string::npos) unfill("const FILES = [", "];", "@FILES@");
    if (worker.find("@VERSION@") == std::string::npos) unfill("const VERSION = '", "'", "@VERSION@");
    // The search goes on behind the inserted list, so that text just put in is never searched for
    // the placeholder again.
    for (size_t at = worker.find("@FILES@"); at != std::string::npos; at = worker.find("@FILES@", at + list.size()))
      worker.replace(at, 7, list);
    for (size_t at = worker.find("@VERSION@"); at != std::string::npos; at = worker.find("@VERSION@", at + 16))
      worker.replace(at, 9, version);
    // Added after the list and the digest are made, so the worker neither lists itself nor depends
    // on its own version.
    files.push_back({issue_site::kServiceWorker, text(worker)});
  }
}

bool issueSiteFiles(const std::vector<uint8_t>& image, const std::vector<uint8_t>& programFile,
                    const std::string& pageTemplate, std::vector<SiteFile>& files, std::string& error) {
  EditionDocument document;
  if (image.size() != image::kImageBytes) return error = "not an issue's load image", false;
  // Tried before `files` is cleared, so an image that gives no text edition leaves the caller's
  // list untouched. The document is used again for text/index.html at the end.
  if (!buildTextEdition(image.data(), static_cast<uint32_t>(image.size()), document, error)) return false;
  std::string title, description;
  issueTitle(image, title, description);
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  files.clear();
  files.push_back({issue_site::kPageTemplate, text(issuePage(pageTemplate, title, description))});
  files.push_back({issue_file::kFileName, issueFileBytes(image, programFile)});
  const std::vector<uint8_t> icon = issueIconRgba(image, false);
  files.push_back({issue_site::kIconName, storedPng(kIconPixels / 2, kIconPixels / 2, issueIconRgba(image, true))});
  files.push_back({issue_site::kLargeIconName, storedPng(kIconPixels, kIconPixels, icon)});
  files.push_back({issue_site::kReadmeName, text(readme(title))});
  std::string screens;
  // A failure here comes when `files` is already partly filled, so the list counts only after
  // true; issueSite collects it in a vector of its own for that reason.
  if (!screenTextJson(image.data(), static_cast<uint32_t>(image.size()), screens, error)) return false;
  files.push_back({issue_site::kScreenText, text(screens)});
  // The text edition beside the magazine's page: its headings link to their places in the magazine.
  files.push_back({issue_site::kTextEdition, text(editionHtml(document, "../" + std::string(issue_site::kPageTemplate)))});
  return true;
}

bool issueSite(const SiteRuntime& runtime, const std::vector<uint8_t>& image, const std::vector<uint8_t>& programFile,
               std::vector<SiteFile>& site, std::string& error) {
  std::vector<SiteFile> own;
  if (!issueSiteFiles(image, programFile, runtime.page, own, error)) return false;
  // Replaced only after the issue's own files have succeeded, so a failure leaves the caller's
  // `site` as it was.
  site = runtime.files;
  site.insert(site.end(), own.begin(), own.end());
  std::string title, description;
  issueTitle(image, title, description);
  addInstallPieces(site, runtime.manifest, runtime.serviceWorker, title, description);
  return true;
}
