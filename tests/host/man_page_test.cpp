// The manual page (docs/quovel.6) describes every option the program's --help lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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
  std::stringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    // An option in the help stands at the start of a line, indented by two.
    if (line.rfind("  --", 0) != 0) continue;
    std::string name = line.substr(2, line.find(' ', 2) - 2);
    std::string inRoff;  // as the page writes it: every hyphen "\-"
    for (char c : name) inRoff += c == '-' ? std::string("\\-") : std::string(1, c);
    // An entry of its own: a .B, .BI or .BR line that begins with the option.
    bool found = false;
    for (const char* macro : {"\n.B ", "\n.BI ", "\n.BR "})
      for (size_t at = page.find(macro + inRoff); at != std::string::npos && !found;
           at = page.find(macro + inRoff, at + 1)) {
        char after = page[at + std::string(macro).size() + inRoff.size()];
        found = after == ' ' || after == '"' || after == ',' || after == '\n';
      }
    EXPECT_TRUE(found) << name << " has no entry in docs/quovel.6";
    ++options;
  }
  EXPECT_GT(options, 10) << help;
}
