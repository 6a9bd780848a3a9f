// A static web site of one issue: the web runtime (the same for every issue, copied as it is), the
// issue file, the issue's text edition, a README.txt on serving it, an icon cut from the issue's
// header picture at two sizes, and the page index.html made from the runtime's page with the issue's own title
// and description. Made here from the two parts of an issue, so that the program's --export-web and
// the maker's page in the browser write the same site.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace issue_site {
// The runtime's files a site carries as they are, and the page it carries made from index.html.
constexpr const char* kRuntimeFiles[] = {"quovel.js", "quovel.wasm", "make.html", "maker.js", "make.js", "make.wasm",
                                          "starter.zip"};
constexpr char kPageTemplate[] = "index.html";
constexpr char kIconName[] = "quovel-48.png";        // the icons, as the desktop's are named
constexpr char kLargeIconName[] = "quovel-96.png";
constexpr char kReadmeName[] = "README.txt";
constexpr char kTextEdition[] = "text/index.html";
constexpr char kScreenText[] = "screens.json";         // what each screen says (issue_screens.h)
constexpr char kManifest[] = "manifest.webmanifest";  // templates, where the runtime has them
constexpr char kServiceWorker[] = "sw.js";
constexpr char kScalableIcon[] = "quovel.svg";
}  // namespace issue_site

// The issue's icon as RGBA pixels: the "Q" of the logo's place in its header picture in the middle
// of a square of kIconPixels, in the magazine's colours, its black see-through; `half`, the square
// at half the size, each 2 x 2 block's opaque colours averaged and its cover as alpha. The
// program's own desktop icon is the built-in issue's.
constexpr int kIconPixels = 96;
std::vector<uint8_t> issueIconRgba(const std::vector<uint8_t>& image, bool half);

struct SiteFile {
  std::string path;  // relative to the site's folder ("text/index.html")
  std::vector<uint8_t> bytes;
};

// The files of a site made from the issue's two parts, but the runtime's own files (kRuntimeFiles):
// index.html (from the runtime's page `pageTemplate`), quovel.issue, the icons quovel-48.png and
// quovel-96.png, README.txt, screens.json and text/index.html. False with a message when the image is not an issue's.
bool issueSiteFiles(const std::vector<uint8_t>& image, const std::vector<uint8_t>& programFile,
                    const std::string& pageTemplate, std::vector<SiteFile>& files, std::string& error);

// What a site takes from the web runtime: the files it carries as they are (those of
// kRuntimeFiles the runtime has), the page it makes index.html from, and the templates of the
// install pieces (empty where the runtime has none).
struct SiteRuntime {
  std::vector<SiteFile> files;
  std::string page, manifest, serviceWorker;
};

// The whole site of an issue: the runtime's files, the issue's own (issueSiteFiles) and the
// install pieces (addInstallPieces). False with a message when the image is not an issue's.
bool issueSite(const SiteRuntime& runtime, const std::vector<uint8_t>& image, const std::vector<uint8_t>& programFile,
               std::vector<SiteFile>& site, std::string& error);

// Where the runtime carries them, the offline and install pieces of a site, made for the issue:
// from the manifest (manifest.webmanifest) one with the issue's name and description, and its icon
// at any size (quovel.svg, the 96-pixel icon kept sharp); from the service worker (sw.js, with
// "@FILES@" and "@VERSION@" in it) one that keeps every file of the site, its version a digest of
// them all. An empty template: that piece is left out.
void addInstallPieces(std::vector<SiteFile>& files, const std::string& manifestTemplate,
                      const std::string& serviceWorkerTemplate, const std::string& title, const std::string& description);

// The issue's title (the text edition's: the name its information page opens with) and a line that
// describes it (the edition's first paragraph, that page's opening words, at most 200 characters).
void issueTitle(const std::vector<uint8_t>& image, std::string& title, std::string& description);

// The page with the issue's title in <title>, its description and its icon.
std::string issuePage(const std::string& pageTemplate, const std::string& title, const std::string& description);

// A PNG of 8-bit RGBA pixels, its data stored without compression (no library needed).
std::vector<uint8_t> storedPng(int width, int height, const std::vector<uint8_t>& rgba);
