// The web page's addresses as its URL carries them: every address opens something, a malformed or
// missing one the nearest screen with a message; and the keys that are not the reader's.
#include <gtest/gtest.h>

#include "host/web/page_address.h"

namespace {
// Gives readPageAddress escaped addresses and checks what it opens, whether it calls the address
// exact, and the message when it does not. Even a refused address leaves a usable PageAddress
// behind, which is formatted back to text for the comparison. The second test drives a ReaderLink
// by hand, without running the program, to show which key events end its driving.
TEST(PageAddress, AnyAddressOpensTheNearestScreen) {
  struct Case {
    std::string escaped;
    bool exact;
    const char* opens;
    const char* says;  // part of the message
  };
  // Out of range numbers go to the nearest end: entry 9 of adverts opens entry 8, page 9 of
  // adverts/4 opens page 4. Entry 0 or a word opens the section's list instead.
  const Case cases[] = {
      {"adverts/3/2", true, "adverts/3/2", ""},
      {"adverts%2F3", true, "adverts/3/1", ""},
      {"%63harts", true, "charts", ""},
      {"charts/1%", false, "charts/1/1", "a % that is not followed by two hex digits"},
      {"%", false, "menu", "not followed by two hex digits"},
      {"%E0%A4%A", false, "menu", "not followed by two hex digits"},
      {"%E0%A4", false, "menu", "not UTF-8"},
      {"%zz", false, "menu", "not followed by two hex digits"},
      {"charts%00/99", false, "charts", "a NUL character"},
      {"credits%0A", false, "credits/1", "a control character"},
      {"adverts/9", false, "adverts/8/1", "no entry \"9\" in adverts (1-8)"},
      {"adverts/4/9", false, "adverts/4/4", "no page \"9\""},
      {"adverts/0", false, "adverts", "no entry \"0\""},
      {"messages/x/2", false, "messages", "no entry \"x\""},
      {"foo", false, "menu", "no section \"foo\""},
      {"", false, "menu", "is not SECTION"},
      {"editorial/2/3", false, "editorial/2", "has pages but no entries"},
      {std::string(300, 'a'), false, "menu", "longer than 200 characters"},
  };
  for (const Case& c : cases) {
    PageAddress a;
    std::string error;
    EXPECT_EQ(readPageAddress(c.escaped, a, error), c.exact) << c.escaped;
    EXPECT_EQ(formatPageAddress(a), c.opens) << c.escaped;
    if (c.exact) continue;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.escaped << ": " << error;
    // The message also says where the reader lands, so the expected wording follows from the
    // screen opened.
    EXPECT_NE(error.find(std::string("opening ") + (a.screen == PageAddress::Screen::Menu ? "the main menu" : "the nearest page")),
              std::string::npos) << error;
    EXPECT_LT(error.size(), 200u) << "the message quotes the address shortened";
    // The message must be printable ASCII whatever bytes the address held. The casts matter where
    // char is signed, as bytes from 0x80 up would be negative there.
    for (char ch : error) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7F) << error;
  }
}

TEST(ReaderLink, AReleaseTheReaderDidNotPressIsNobodysKey) {
  ReaderLink link;
  link.setTarget(PageAddress{});
  for (Key k : {Key::Enter, Key::CursorUp, Key::Esc}) link.queueKey(k, false);  // the page lost the focus
  EXPECT_TRUE(link.driving()) << "the link is followed on";
  link.queueKey(Key::CursorDown, true);
  EXPECT_FALSE(link.driving()) << "a press is the reader's";
  link.queueKey(Key::CursorDown, false);
  EXPECT_EQ(link.screen(), "setup/main/1");
}
}  // namespace
