// Key scripts' messages: every value they quote is readable and short, whatever the file holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/run/key_script.h"

TEST(KeyScript, MessagesQuoteValuesCutAndReadable) {
  const struct {
    std::string script;
    std::string message;  // "" when the script is fine
  } cases[] = {
      {"\xEF\xBB\xBF" "30:Enter", ""},
      {"# a comment\r30:Enter\r", ""},
      {std::string("30:En\0ter", 9), "key script: unknown key \"En\\0ter\""},
      {"\xEF\xBB\xBF" "\xEF\xBB\xBF" "30:Enter", "key script: \"\\uFEFF30\" is not a frame number"},
      {std::string(1 << 20, '7') + ":Enter", "key script: \"" + std::string(60, '7') + "…\" is not a frame number"},
      {"30:Enter:" + std::string(5000, 'p'), "key script: \"" + std::string(60, 'p') + "…\" is not press, release or tap"},
  };
  for (const auto& c : cases) {
    std::vector<KeyEvent> events;
    std::string error;
    const bool parsed = parseKeyScript(c.script, events, error);
    if (c.message.empty()) {
      EXPECT_TRUE(parsed) << error;
      EXPECT_EQ(events.size(), 2u);
      continue;
    }
    EXPECT_FALSE(parsed);
    EXPECT_EQ(error.substr(0, c.message.size()), c.message);
    EXPECT_LT(error.size(), 400u) << "a message is never as long as the value it quotes";
  }
}
