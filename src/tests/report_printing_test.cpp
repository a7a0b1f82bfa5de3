// Printing: the printed file's name made from a document's title, and the hook's decisions over
// a real temporary folder.

#include "src/report_printing.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/utf8.h"

namespace tessamo {
namespace {

namespace fs = std::filesystem;
using platform::PrintRequest;
using platform::WebviewRef;
using platform::url::Url;

TEST(PrintedFileName, Table) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string long_title(300, 'x');
  std::string accented;
  for (int i = 0; i < 150; ++i)
    accented += "\xC3\xA9";  // 300 bytes of "é"
  struct Case {
    std::string title;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Case 12 \xE2\x80\x94 wedge resection", "Case 12 \xE2\x80\x94 wedge resection.pdf"},
      {"report.pdf", "report.pdf"},
      {"Report.PDF", "Report.PDF"},
      {"report.pdf.html", "report.pdf.html.pdf"},
      {"", "Tessamo report.pdf"},
      {"   \t\n ", "Tessamo report.pdf"},
      {".", "Tessamo report.pdf"},
      {"..", "Tessamo report.pdf"},
      // One name, not a path; no hidden file.
      {"a/b", "a-b.pdf"},
      {"../../.bashrc", "-..-.bashrc.pdf"},
      {"/", "-.pdf"},
      {"..hidden", "hidden.pdf"},
      // Control characters and runs of spaces are one space; none at the ends.
      {"  line\nbreak\t\ttab\x7F end  ", "line break tab end.pdf"},
      {"nul\x01 inside", "nul inside.pdf"},
      // Text that is not UTF-8 is replaced as a decoder would.
      {"caf\xE9", "caf" + fffd + ".pdf"},
      // At most 200 bytes before the suffix, without cutting a character.
      {long_title, std::string(200, 'x') + ".pdf"},
      {accented, accented.substr(0, 200) + ".pdf"},
      {"x" + accented, "x" + accented.substr(0, 198) + ".pdf"},
  };
  for (const Case& c : cases) {
    const std::string name = printed_file_name(c.title);
    EXPECT_EQ(name, c.expected) << "title: " << c.title;
    EXPECT_EQ(platform::utf8::lossy(name), name) << "title: " << c.title;
  }
}

class PrintHook : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessamo-printing-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::optional<platform::PrintTarget> ask(const char* origin, std::string title) {
    auto hook = make_print_hook(*Url::parse("https://app.example.org/"), folder_);
    PrintRequest request{std::nullopt, WebviewRef{"main", "main"}, std::move(title)};
    if (origin)
      request.origin = *Url::parse(origin);
    return hook(request);
  }

  std::string folder_;
};

TEST_F(PrintHook, RefusesEveryDocumentNotOfTheSitesOrigin) {
  for (const char* origin :
       {"http://app.example.org", "https://app.example.org:8443", "https://evil.example.org",
        "https://app.example.org.evil.test", "data:text/html,x", "about:blank"}) {
    EXPECT_FALSE(ask(origin, "Report")) << origin;
  }
  EXPECT_FALSE(ask(nullptr, "Report"));
  EXPECT_TRUE(fs::is_empty(folder_));  // nothing was reserved for them
}

TEST_F(PrintHook, OffersAFreeFileAndHoldsOneWhenPrintingNeverAnExistingOne) {
  std::ofstream(folder_ + "/Case 12.pdf") << "an earlier report";
  auto first = ask("https://app.example.org", "Case 12");
  auto second = ask("https://app.example.org:443", "Case 12");
  ASSERT_TRUE(first && second);
  // Offered, not yet held: both dialogs offer the same free name.
  EXPECT_EQ(first->proposed, folder_ + "/Case 12 (2).pdf");
  EXPECT_EQ(second->proposed, folder_ + "/Case 12 (2).pdf");
  EXPECT_FALSE(fs::exists(first->proposed));
  // Printing holds the first free name at that moment.
  platform::PrintFile printed = first->reserve();
  EXPECT_EQ(printed.path, folder_ + "/Case 12 (2).pdf");
  EXPECT_TRUE(printed.reserved);
  EXPECT_EQ(fs::file_size(printed.path), 0u);
  platform::PrintFile then = second->reserve();
  EXPECT_EQ(then.path, folder_ + "/Case 12 (3).pdf");
  EXPECT_TRUE(then.reserved);
  EXPECT_EQ(fs::file_size(folder_ + "/Case 12.pdf"), std::string("an earlier report").size());
}

}  // namespace
}  // namespace tessamo
