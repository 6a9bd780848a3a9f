// The manual page (docs/quovel.6) describes every option the program's --help lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {
std::string helpText() {
  std::string out;
  std::FILE* p = popen("'" QUOVEL_BINARY_DIR "/quovel' --help", "r");
  if (!p) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}
}  // namespace

TEST(ManPage, DescribesEveryOptionOfHelp) {
  std::ifstream in(QUOVEL_SOURCE_DIR "/docs/quovel.6");
  ASSERT_TRUE(in) << "docs/quovel.6 is missing";
  std::stringstream ss;
  ss << in.rdbuf();
  std::string page = ss.str();
  std::string help = helpText();
  int options = 0;
  // An option in the help stands at the start of a line, indented by two.
  std::regex row(R"(\n  (--[a-z0-9-]+))");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), row); it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1];
    std::string inRoff;  // as the page writes it: every hyphen "\-"
    for (char c : name) inRoff += c == '-' ? std::string("\\-") : std::string(1, c);
    // An entry of its own: a .B or .BI line that begins with the option.
    std::regex entry("\n\\.(B|BI|BR) " + std::regex_replace(inRoff, std::regex(R"(\\)"), R"(\\)") + "([ \",]|\n)");
    EXPECT_TRUE(std::regex_search(page, entry)) << name << " has no entry in docs/quovel.6";
    ++options;
  }
  EXPECT_GT(options, 10) << help;
}
