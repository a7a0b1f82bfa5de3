// Report downloads over a real temporary folder: the free-name rules, the reservation of the
// chosen name, and the hook's decisions.

#include "src/report_downloads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tessamo {
namespace {

namespace fs = std::filesystem;
using platform::DownloadEvent;
using platform::DownloadFinished;
using platform::DownloadRequested;
using platform::url::Url;

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessamo-downloads-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  void create_file(const std::string& name, const std::string& content = "taken") const {
    std::ofstream(path(name), std::ios::binary) << content;
  }

  static std::string read_file(const std::string& file) {
    std::string content(fs::file_size(file), '\0');
    std::ifstream(file, std::ios::binary)
        .read(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
  }

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_))
      out.insert(entry.path().filename().string());
    return out;
  }

  std::string folder_;
};

// --- unique_destination

struct UniqueCase {
  const char* what;
  std::vector<std::string> files;  // present before; a trailing '/' makes a directory
  std::string name;
  std::string expected;
};

class UniqueDestination : public TempFolder {};

TEST_F(UniqueDestination, Table) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<UniqueCase> cases = {
      {"free", {}, "Report 2024.pdf", "Report 2024.pdf"},
      {"taken", {"Report 2024.pdf"}, "Report 2024.pdf", "Report 2024 (2).pdf"},
      {"(2) taken too",
       {"Report 2024.pdf", "Report 2024 (2).pdf"},
       "Report 2024.pdf",
       "Report 2024 (3).pdf"},
      {"a gap is used", {"R.pdf", "R (3).pdf"}, "R.pdf", "R (2).pdf"},
      {"(1) is not a candidate", {"R.pdf", "R (2).pdf"}, "R.pdf", "R (3).pdf"},
      {"no dot", {"report"}, "report", "report (2)"},
      {"dot first", {".pdf"}, ".pdf", ".pdf (2)"},
      {"two dots", {"a.tar.gz"}, "a.tar.gz", "a.tar (2).gz"},
      {"trailing dot", {"name."}, "name.", "name (2)."},
      {"dot-file with suffix", {".config.json"}, ".config.json", ".config (2).json"},
      {"a directory of that name", {"Report.pdf/"}, "Report.pdf", "Report (2).pdf"},
      {"names differ in case only", {"report.pdf"}, "Report.pdf", "Report.pdf"},
      {"UTF-8 kept",
       {"Befund für Müller.pdf"},
       "Befund für Müller.pdf",
       "Befund für Müller (2).pdf"},
      {"invalid UTF-8, free: the bytes as they are", {}, "\xff\xfe.pdf", "\xff\xfe.pdf"},
      {"invalid UTF-8, split: U+FFFD", {"\xff\xfe.pdf"}, "\xff\xfe.pdf", fffd + fffd + " (2).pdf"},
      {"a cut-off sequence is one U+FFFD",
       {"caf\xe2\x82.p\xc3"},
       "caf\xe2\x82.p\xc3",
       "caf" + fffd + " (2).p" + fffd},
      {"an encoded surrogate is three",
       {"a\xed\xa0\x80.pdf"},
       "a\xed\xa0\x80.pdf",
       "a" + fffd + fffd + fffd + " (2).pdf"},
  };
  for (const UniqueCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    for (const std::string& f : c.files) {
      if (f.ends_with('/'))
        fs::create_directory(path(f.substr(0, f.size() - 1)));
      else
        create_file(f);
    }
    const auto before = names();
    EXPECT_EQ(unique_destination(path(c.name)), path(c.expected));
    EXPECT_EQ(names(), before) << "unique_destination only looks";
  }
}

TEST_F(UniqueDestination, ASymbolicLinkIsAnEntryEvenPointingNowhere) {
  ASSERT_EQ(::symlink((folder_ + "/missing/target.pdf").c_str(), path("link.pdf").c_str()), 0);
  EXPECT_EQ(unique_destination(path("link.pdf")), path("link (2).pdf"));
}

TEST_F(UniqueDestination, AProbeThatFailsCountsAsFree) {
  // A folder that does not exist: every probe fails, so the name is used as it is.
  EXPECT_EQ(unique_destination(folder_ + "/gone/Report.pdf"), folder_ + "/gone/Report.pdf");
}

TEST_F(UniqueDestination, ManyCollisions) {
  create_file("Report.pdf");
  for (int n = 2; n <= 300; ++n)
    create_file("Report (" + std::to_string(n) + ").pdf");
  EXPECT_EQ(unique_destination(path("Report.pdf")), path("Report (301).pdf"));
}

// --- reserve_unique_destination

class Reservation : public TempFolder {};

TEST_F(Reservation, CreatesTheChosenFileEmpty) {
  create_file("Report.pdf", "the first report");
  ReservedDestination chosen = reserve_unique_destination(path("Report.pdf"));
  EXPECT_TRUE(chosen.reserved);
  EXPECT_EQ(chosen.path, path("Report (2).pdf"));
  EXPECT_EQ(fs::file_size(chosen.path), 0u);
  EXPECT_EQ(read_file(path("Report.pdf")), "the first report");
}

TEST_F(Reservation, TwoDecisionsBeforeAnyWriteGetTwoNames) {
  ReservedDestination a = reserve_unique_destination(path("Report.pdf"));
  ReservedDestination b = reserve_unique_destination(path("Report.pdf"));
  EXPECT_EQ(a.path, path("Report.pdf"));
  EXPECT_EQ(b.path, path("Report (2).pdf"));
  EXPECT_TRUE(a.reserved && b.reserved);
}

TEST_F(Reservation, RacingCallersNeverShareAName) {
  // Threads here stand for other programs (or other shells) choosing names in the same
  // folder: only the exclusive creation keeps them apart.
  constexpr int kThreads = 8, kEach = 40;
  std::vector<std::vector<std::string>> chosen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        ReservedDestination r = reserve_unique_destination(path("Same.pdf"));
        if (r.reserved)
          chosen[t].push_back(r.path);
      }
    });
  }
  for (auto& th : threads)
    th.join();
  std::set<std::string> all;
  size_t total = 0;
  for (const auto& list : chosen) {
    total += list.size();
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(total, size_t{kThreads * kEach});
  EXPECT_EQ(all.size(), total) << "a name was given twice";
  std::set<std::string> expected = {path("Same.pdf")};
  for (int n = 2; n <= kThreads * kEach; ++n)
    expected.insert(path("Same (" + std::to_string(n) + ").pdf"));
  EXPECT_EQ(all, expected);
}

TEST_F(Reservation, AFolderThatCannotHoldTheFileGivesTheProbedName) {
  ReservedDestination r = reserve_unique_destination(folder_ + "/gone/Report.pdf");
  EXPECT_FALSE(r.reserved);
  EXPECT_EQ(r.path, folder_ + "/gone/Report.pdf");
}

// --- report_file_name

TEST(ReportFileName, Table) {
  const struct {
    const char* proposed;
    const char* name;
  } cases[] = {
      {"/home/u/Downloads/Report 2024.pdf", "Report 2024.pdf"},
      {"/tmp/elsewhere/r.pdf", "r.pdf"},
      {"Report.pdf", "Report.pdf"},
      {"/home/u/Downloads/report", "report"},
      {"/home/u/Downloads/a:b*?.pdf", "a:b*?.pdf"},  // unchanged: no cleaning
      {"/home/u/Downloads/x\\y.pdf", "x\\y.pdf"},    // a backslash is a name character here
      {"", "Tessamo report.pdf"},
      {"/", "Tessamo report.pdf"},
      {"/home/u/Downloads/", "Tessamo report.pdf"},
      {"/home/u/Downloads/.", "Tessamo report.pdf"},
      {"/home/u/Downloads/..", "Tessamo report.pdf"},
      {"..", "Tessamo report.pdf"},
      {"/home/u/Downloads/...", "..."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(report_file_name(c.proposed), c.name) << c.proposed;
}

// --- the hook

class DownloadHook : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    downloads_ = std::make_unique<ReportDownloads>(*Url::parse("https://app.tessamo.ai/"), folder_);
  }

  struct Outcome {
    bool allowed;
    std::string destination;
    bool reserved;
  };

  Outcome request(const std::string& url, const std::string& proposed, const char* label = "main") {
    auto parsed = Url::parse(url);
    EXPECT_TRUE(parsed.ok()) << url;
    DownloadEvent event = DownloadRequested{*parsed, proposed, false};
    bool allowed = downloads_->handle_download({label, label}, event);
    const auto& r = std::get<DownloadRequested>(event);
    return {allowed, r.destination, r.destination_reserved};
  }

  std::unique_ptr<ReportDownloads> downloads_;
};

constexpr const char* kReport = "blob:https://app.tessamo.ai/0f4e3a1c-5d2b-4c8e-9a71-2b6d0e9f1c33";

TEST_F(DownloadHook, AReportOfTheSiteGoesToTheFolderUnderAFreeName) {
  Outcome first = request(kReport, "/home/u/Downloads/Report 2024.pdf");
  EXPECT_TRUE(first.allowed);
  EXPECT_EQ(first.destination, path("Report 2024.pdf"));
  EXPECT_TRUE(first.reserved);
  EXPECT_TRUE(fs::is_regular_file(first.destination));
  EXPECT_EQ(fs::file_size(first.destination), 0u);

  // Decided before anything was written into the first: still a name of its own.
  Outcome second = request(kReport, "/home/u/Downloads/Report 2024.pdf");
  EXPECT_EQ(second.destination, path("Report 2024 (2).pdf"));
  EXPECT_TRUE(second.reserved);
}

TEST_F(DownloadHook, OnlyTheLastComponentOfTheProposalCounts) {
  EXPECT_EQ(request(kReport, "/somewhere/else/entirely/r.pdf").destination, path("r.pdf"));
  EXPECT_EQ(request(kReport, "/home/u/Downloads/").destination, path("Tessamo report.pdf"));
  EXPECT_EQ(request(kReport, "").destination, path("Tessamo report (2).pdf"));
  EXPECT_EQ(request(kReport, "/home/u/Downloads/..").destination, path("Tessamo report (3).pdf"));
  EXPECT_EQ(names(), (std::set<std::string>{"r.pdf", "Tessamo report.pdf", "Tessamo report (2).pdf",
                                            "Tessamo report (3).pdf"}));
}

TEST_F(DownloadHook, WhichAddressesMayDownload) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {kReport, true},
      {"blob:https://app.tessamo.ai:443/id", true},
      {"BLOB:https://app.tessamo.ai/id", true},
      {"blob:about:blank", true},  // the creating page is an about: page
      {"https://app.tessamo.ai/report.pdf", false},
      {"http://app.tessamo.ai/report.pdf", false},
      {"data:application/pdf;base64,JVBERi0=", false},
      {"file:///home/u/report.pdf", false},
      {"blob:null/0f4e3a1c", false},  // made by a page with an opaque origin
      {"blob:0f4e3a1c", false},
      {"blob:https://evil.example/id", false},
      {"blob:http://app.tessamo.ai/id", false},
      {"blob:https://app.tessamo.ai:8443/id", false},
      {"blob:https://eu.app.tessamo.ai/id", false},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    const std::string proposed = "/home/u/Downloads/Report.pdf";
    Outcome o = request(c.url, proposed);
    EXPECT_EQ(o.allowed, c.allowed) << c.url;
    if (!c.allowed) {
      EXPECT_EQ(o.destination, proposed) << c.url;
      EXPECT_FALSE(o.reserved) << c.url;
      EXPECT_TRUE(names().empty()) << c.url << ": a refused download left a file";
    }
  }
}

TEST_F(DownloadHook, TheWebViewDoesNotMatter) {
  EXPECT_TRUE(request(kReport, "/d/a.pdf", "quick").allowed);
  EXPECT_FALSE(request("https://app.tessamo.ai/a.pdf", "/d/a.pdf", "quick").allowed);
}

TEST_F(DownloadHook, FinishedNoticesChangeNothing) {
  create_file("Report.pdf", "kept");
  for (bool success : {true, false}) {
    DownloadEvent event = DownloadFinished{*Url::parse(kReport), path("Report.pdf"), success};
    EXPECT_TRUE(downloads_->handle_download({"main", "main"}, event));
    const auto& f = std::get<DownloadFinished>(event);
    EXPECT_EQ(f.path, path("Report.pdf"));
    EXPECT_EQ(f.success, success);
  }
  EXPECT_EQ(names(), std::set<std::string>{"Report.pdf"});
}

TEST_F(DownloadHook, AsTheHookThatSetUpInstalls) {
  platform::DownloadHook hook =
      make_download_hook(*Url::parse("https://app.tessamo.ai/"), folder_ + "/");
  DownloadEvent event = DownloadRequested{*Url::parse(kReport), "/x/Report.pdf", false};
  EXPECT_TRUE(hook({"main", "main"}, event));
  EXPECT_EQ(std::get<DownloadRequested>(event).destination, path("Report.pdf"));
}

}  // namespace
}  // namespace tessamo
