// UTF-8 and UTF-16 both ways, and the system's error texts.

#include "platform/windows/text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::windows {
namespace {

TEST(WindowsText, RoundTripsEveryPlane) {
  // The empty text takes the early return in both conversions; the last case needs four bytes in
  // UTF-8 and two units in UTF-16.
  const std::string cases[] = {"", "C:\\Users\\anna\\Downloads", "Befund für Frau Müller.pdf",
                               "報告 2024.pdf", "\xF0\x9F\xAB\x81 lung.pdf" /* U+1FAC1 */};
  for (const std::string& text : cases) {
    EXPECT_EQ(narrow(widen(text)), text) << text;
  }
  // 0x1FAC1 less 0x10000 is 0xFAC1: its upper ten bits, 0x3E, give D83E and its lower ten, 0x2C1,
  // give DEC1.
  EXPECT_EQ(widen("\xF0\x9F\xAB\x81"), std::wstring(L"\xD83E\xDEC1"));
}

TEST(WindowsText, ReplacesWhatCannotBeConverted) {
  EXPECT_EQ(widen("a\xFFz"), std::wstring(L"a\xFFFDz"));
  // EF BF BD is U+FFFD in UTF-8.
  EXPECT_EQ(narrow(std::wstring(L"a\xD800z")), "a\xEF\xBF\xBDz");
}

TEST(WindowsText, TellsTheSystemsErrorWithItsNumber) {
  const std::string text = system_error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_NE(text.find("(os error 2)"), std::string::npos) << text;
  // The system's wording depends on its language, so the test asks only that some text precedes
  // the number.
  EXPECT_GT(text.size(), std::string(" (os error 2)").size()) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), text);
}

}  // namespace
}  // namespace platform::windows
