// Printing: the printed file's name made from a page's title, and the hook's decisions over real
// temporary folders, from the request to the file in Downloads.

#include "src/report_printing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/base/utf8.h"

namespace tessamo {
namespace {

namespace fs = std::filesystem;
using platform::PrintEvent;
using platform::PrintFinished;
using platform::PrintRequested;
using platform::PrintToFile;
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
#ifdef _WIN32
      {"a\\b", "a-b.pdf"},  // a folder separator there too
      // What Windows forbids or reads as a device: ':' would write a hidden stream of "Case".
      {"Case: 12", "Case- 12.pdf"},
      {"a<b>c\"d|e?f*g", "a-b-c-d-e-f-g.pdf"},
      {"CON", "CON-.pdf"},
      {"nul.PDF", "nul-.PDF"},
#else
      {"a\\b", "a\\b.pdf"},
      {"Case: 12", "Case: 12.pdf"},
      {"a<b>c\"d|e?f*g", "a<b>c\"d|e?f*g.pdf"},
      {"CON", "CON.pdf"},
      {"nul.PDF", "nul.PDF"},
#endif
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
    // A folder of this test's own: created here, so nobody else's.
    std::random_device random;
    do {
      folder_ =
          (fs::temp_directory_path() / ("tessamo-printing-" + std::to_string(random()))).string();
    } while (!fs::create_directory(folder_));
    downloads_ = folder_ + "/Downloads";
    runtime_ = folder_ + "/runtime";
    fs::create_directory(downloads_);
    fs::create_directory(runtime_);
    hook_ = make_print_hook(*Url::parse("https://app.example.org/"), downloads_, {runtime_},
                            [this](UnsavedReport report) { unsaved_.push_back(report); });
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The file offered for a print(); none when the document may not print.
  std::optional<std::string> request(const char* origin, std::string title) {
    PrintEvent event = PrintRequested{std::nullopt, std::move(title), {}};
    if (origin)
      std::get<PrintRequested>(event).origin = *Url::parse(origin);
    if (!hook_({"main", "main"}, event))
      return std::nullopt;
    return std::get<PrintRequested>(event).offered;
  }
  // Where the engine writes when the user prints to the file offered.
  std::string to_file(const std::string& offered) {
    PrintEvent event = PrintToFile{offered, {}};
    EXPECT_TRUE(hook_({"main", "main"}, event));
    return std::get<PrintToFile>(event).destination;
  }
  void finish(const std::string& path, bool success, std::string error = "") {
    PrintEvent event = PrintFinished{path, success, std::move(error)};
    hook_({"main", "main"}, event);
  }
  std::set<std::string> entries(const std::string& folder) const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
      out.insert(entry.path().filename().string());
    return out;
  }
  static std::string read_file(const std::string& path) {
    std::string content(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary)
        .read(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
  }

  std::string folder_, downloads_, runtime_;
  platform::PrintHook hook_;
  std::vector<UnsavedReport> unsaved_;
};

TEST_F(PrintHook, RefusesEveryDocumentNotOfTheSitesOrigin) {
  for (const char* origin :
       {"http://app.example.org", "https://app.example.org:8443", "https://evil.example.org",
        "https://app.example.org.evil.test", "data:text/html,x", "about:blank"}) {
    EXPECT_FALSE(request(origin, "Report")) << origin;
  }
  EXPECT_FALSE(request(nullptr, "Report"));
}

TEST_F(PrintHook, APagePrintedToTheFileOfferedLandsInDownloadsLikeAReport) {
  std::ofstream(downloads_ + "/Case 12.pdf") << "an earlier report";
  // Offered by the name free now; nothing is made yet.
  auto offered = request("https://app.example.org:443", "Case 12");
  ASSERT_TRUE(offered);
  EXPECT_EQ(*offered, downloads_ + "/Case 12 (2).pdf");
  EXPECT_EQ(entries(downloads_), (std::set<std::string>{"Case 12.pdf"}));

  // The engine writes into a staging folder of its own, outside Downloads.
  const std::string destination = to_file(*offered);
  EXPECT_EQ(fs::path(destination).filename(), "Case 12 (2).pdf");
  EXPECT_EQ(fs::path(destination).parent_path().parent_path(), fs::path(runtime_));
  EXPECT_FALSE(fs::exists(destination));
  // Meanwhile something takes the name offered: the whole page goes under the next free one.
  std::ofstream(*offered) << "taken meanwhile";
  std::ofstream(destination) << "%PDF the page";
  finish(destination, true);
  EXPECT_EQ(read_file(downloads_ + "/Case 12 (2) (2).pdf"), "%PDF the page");
  EXPECT_EQ(read_file(downloads_ + "/Case 12.pdf"), "an earlier report");
  EXPECT_EQ(read_file(*offered), "taken meanwhile");
  EXPECT_TRUE(entries(runtime_).empty()) << "the staging folder goes";
  EXPECT_TRUE(unsaved_.empty());
}

// A title with a ':' (a stream of another file on Windows) or a device's name (nothing written
// at all) lands as a visible file of the name the user was offered.
TEST_F(PrintHook, ATitleTheSystemWouldMisreadLandsAsAVisibleFileOfTheOfferedName) {
  struct Case {
    const char* title;
    const char* name;
  };
  const Case cases[] = {
#ifdef _WIN32
      {"Case: 14", "Case- 14.pdf"},
      {"Aux", "Aux-.pdf"},
#else
      {"Case: 14", "Case: 14.pdf"},
      {"Aux", "Aux.pdf"},
#endif
  };
  for (const Case& c : cases) {
    auto offered = request("https://app.example.org", c.title);
    ASSERT_TRUE(offered) << c.title;
    EXPECT_EQ(*offered, downloads_ + "/" + c.name);
    const std::string destination = to_file(*offered);
    EXPECT_EQ(fs::path(destination).filename(), c.name);
    std::ofstream(destination) << "%PDF " << c.title;
    finish(destination, true);
    EXPECT_EQ(entries(downloads_), (std::set<std::string>{c.name})) << c.title;
    EXPECT_EQ(read_file(downloads_ + "/" + c.name), std::string("%PDF ") + c.title);
    fs::remove(downloads_ + "/" + c.name);
  }
  EXPECT_TRUE(entries(runtime_).empty());
  EXPECT_TRUE(unsaved_.empty());
}

TEST_F(PrintHook, AFailedPrintLeavesNothingAndTheUserIsTold) {
  auto offered = request("https://app.example.org", "Case 13");
  ASSERT_TRUE(offered);
  const std::string destination = to_file(*offered);
  std::ofstream(destination) << "%PDF half";
  finish(destination, false, "the printer went away");
  EXPECT_TRUE(entries(downloads_).empty());
  EXPECT_TRUE(entries(runtime_).empty());
  ASSERT_EQ(unsaved_.size(), 1u);
  EXPECT_EQ(unsaved_[0].name, "Case 13.pdf");
  EXPECT_FALSE(unsaved_[0].staged);
}

}  // namespace
}  // namespace tessamo
