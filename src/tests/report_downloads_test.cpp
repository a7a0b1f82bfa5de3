// Report downloads over real temporary folders: the free-name rules, putting a whole report into
// a folder exclusively, and the hook's decisions from the engine's request to the saved file.

#include "src/report_downloads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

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

// Gives a test a new directory of its own, made before the body runs and deleted with its contents
// afterwards, so the tests work on real files without seeing each other's. Fixtures that override
// SetUp call this one first, because they build their subfolders under folder_.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessamo-downloads-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string and holds
    // the real folder name only after the call. The directory is made with access for its owner
    // alone.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // The stream is a temporary: it is flushed and closed at the end of the statement, so the
  // content is in the file when this returns. The default text only serves to occupy the name.
  void create_file(const std::string& name, const std::string& content = "taken") const {
    std::ofstream(path(name), std::ios::binary) << content;
  }

  // Sizes the buffer from the file's length and reads that many bytes in binary mode, so zero
  // bytes and line ends come back unchanged. A missing file makes fs::file_size throw, which
  // GoogleTest reports as a failure of the test.
  static std::string read_file(const std::string& file) {
    std::string content(fs::file_size(file), '\0');
    std::ifstream(file, std::ios::binary)
        .read(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
  }

  // Directories and dangling links are listed too. A set is used because the order of a directory
  // iteration is unspecified, and two listings have to compare equal whatever it was.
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
  // The loop strips the trailing '/' before it makes the directory, so "Report.pdf/" occupies the
  // plain name "Report.pdf".
  std::vector<std::string> files;  // present before; a trailing '/' makes a directory
  std::string name;
  std::string expected;
};

class UniqueDestination : public TempFolder {};

// The number goes before the last dot, unless that dot is the first character: "a.tar.gz" becomes
// "a.tar (2).gz", but ".pdf" becomes ".pdf (2)". Counting starts at 2 and takes the first free
// number, so with "R.pdf" and "R (3).pdf" present the answer is "R (2).pdf".
TEST_F(UniqueDestination, Table) {
  // U+FFFD in UTF-8. A free name keeps its invalid bytes; they are replaced when the name is split
  // to take a number. 0xFF and 0xFE can start no sequence, so they give two replacements, while E2
  // 82 is a valid start cut short and gives one. ED A0 80 encodes a surrogate, which UTF-8 forbids
  // from its second byte on, hence three.
  const std::string fffd = "\xEF\xBF\xBD";
  // The row with names that differ in case needs a case-sensitive file system, and the rows with
  // invalid UTF-8 need one that stores names as plain bytes. Both are usual on Linux.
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
    // Entries of the row before would take names in this one. The folder is made again at the same
    // path, so folder_ and path() stay valid.
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    for (const std::string& f : c.files) {
      if (f.ends_with('/'))
        fs::create_directory(path(f.substr(0, f.size() - 1)));
      else
        create_file(f);
    }
    // Taken after the row's files exist and compared again after the call. An implementation that
    // reserved the name by creating it would show here as an extra entry.
    const auto before = names();
    EXPECT_EQ(unique_destination(path(c.name)), path(c.expected));
    EXPECT_EQ(names(), before) << "unique_destination only looks";
  }
}

// The link's target was never made, so a check that follows links, as fs::exists does, would call
// the name free. The expected "link (2).pdf" needs a check that looks at the link itself.
TEST_F(UniqueDestination, ASymbolicLinkIsAnEntryEvenPointingNowhere) {
  ASSERT_EQ(::symlink((folder_ + "/missing/target.pdf").c_str(), path("link.pdf").c_str()), 0);
  EXPECT_EQ(unique_destination(path("link.pdf")), path("link (2).pdf"));
}

// If a failed probe counted as taken, every numbered name in this folder would fail in the same
// way and the search would find no free one. The path returned is therefore no promise that its
// folder exists.
TEST_F(UniqueDestination, AProbeThatFailsCountsAsFree) {
  // A folder that does not exist: every probe fails, so the name is used as it is.
  EXPECT_EQ(unique_destination(folder_ + "/gone/Report.pdf"), folder_ + "/gone/Report.pdf");
}

// "Report.pdf" and the numbers 2 to 300 are occupied without a gap, so the search has to pass
// through all of them and into three digits before it finds 301.
TEST_F(UniqueDestination, ManyCollisions) {
  create_file("Report.pdf");
  for (int n = 2; n <= 300; ++n)
    create_file("Report (" + std::to_string(n) + ").pdf");
  EXPECT_EQ(unique_destination(path("Report.pdf")), path("Report (301).pdf"));
}

// --- report_file_name

TEST(ReportFileName, Table) {
  // The text after the last '/' decides. "/home/u/Downloads/" has nothing there, and "." and ".."
  // name directories, so these fall back to the default name. "..." is an ordinary file name on
  // Linux and is kept.
  const struct {
    const char* proposed;
    const char* name;
  } cases[] = {
      {"/home/u/Downloads/Report 2024.pdf", "Report 2024.pdf"},
      {"/tmp/elsewhere/r.pdf", "r.pdf"},
      {"Report.pdf", "Report.pdf"},
      {"/home/u/Downloads/report", "report"},
      {"/home/u/Downloads/a:b*?.pdf", "a:b*?.pdf"},  // name characters on Linux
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

// --- publish_report

class Publish : public TempFolder {
 protected:
  // The two folders are siblings under one temporary folder and so share a file system. The
  // copying needed between file systems is tested further down by calling the files functions
  // directly.
  void SetUp() override {
    TempFolder::SetUp();
    staging_ = folder_ + "/staging";
    downloads_ = folder_ + "/Downloads";
    fs::create_directory(staging_);
    fs::create_directory(downloads_);
  }

  // A whole report in the staging folder, as the engine leaves it.
  std::string staged(const std::string& content, const std::string& name = "Report.pdf") {
    // The running number keeps reports of one name apart in the staging folder, as in
    // "1-Report.pdf" and "2-Report.pdf". It also makes the staged name differ from the wanted one,
    // so a publisher that took the name from its source would fail the tests.
    std::string path = staging_ + "/" + std::to_string(++staged_count_) + "-" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::set<std::string> downloads() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(downloads_))
      out.insert(entry.path().filename().string());
    return out;
  }

  std::string staging_;
  std::string downloads_;
  int staged_count_ = 0;
};

// The older files hold "older: " and their own name, the new report holds the name it asked for.
// An overwritten or mixed-up file is thus seen in its bytes, even where the list of names looks
// right.
TEST_F(Publish, UnderItsNameOrTheNextFreeOneNeverOverAnything) {
  const struct {
    const char* what;
    std::vector<std::string> present;  // a trailing '/' makes a directory
    std::string name;
    std::string expected;
  } cases[] = {
      {"free", {}, "Report 2024.pdf", "Report 2024.pdf"},
      {"taken", {"Report 2024.pdf"}, "Report 2024.pdf", "Report 2024 (2).pdf"},
      {"a gap is used", {"R.pdf", "R (3).pdf"}, "R.pdf", "R (2).pdf"},
      {"a directory of that name", {"R.pdf/"}, "R.pdf", "R (2).pdf"},
      {"no dot", {"report"}, "report", "report (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(downloads_);
    fs::create_directory(downloads_);
    for (const std::string& f : c.present) {
      if (f.ends_with('/'))
        fs::create_directory(downloads_ + "/" + f.substr(0, f.size() - 1));
      else
        std::ofstream(downloads_ + "/" + f) << "older: " << f;
    }
    const std::string source = staged("new report of " + c.name);
    Published published = publish_report(source, downloads_, c.name);
    // Fatal, because the path and the moved file are only worth checking after a success; the
    // outcome's detail goes into the failure message.
    ASSERT_TRUE(published.outcome) << published.outcome.detail;
    EXPECT_EQ(published.path, downloads_ + "/" + c.expected);
    EXPECT_EQ(read_file(published.path), "new report of " + c.name);
    EXPECT_FALSE(fs::exists(source)) << "the staged file is moved, not copied";
    for (const std::string& f : c.present) {
      // Entries marked with '/' are directories and have no content for read_file to return.
      if (!f.ends_with('/')) {
        EXPECT_EQ(read_file(downloads_ + "/" + f), "older: " + f);
      }
    }
    // The entries from before plus the one report. With "R.pdf" and "R (3).pdf" present that makes
    // three; a temporary file left behind would make four.
    EXPECT_EQ(downloads().size(), c.present.size() + 1) << "nothing else appears";
  }
}

// Neither "home" nor "user" exists yet, so three levels have to be made in one call, the last with
// a name outside ASCII.
TEST_F(Publish, AMissingFolderIsMadeWithTheFoldersAboveIt) {
  const std::string folder = folder_ + "/home/user/Téléchargements";
  Published published = publish_report(staged("report"), folder, "Report.pdf");
  ASSERT_TRUE(published.outcome) << published.outcome.detail;
  EXPECT_EQ(published.path, folder + "/Report.pdf");
  EXPECT_EQ(read_file(published.path), "report");
  // Only the owner's bits are compared, because what group and others get depends on the umask the
  // tests run under.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::owner_all, fs::perms::owner_all);
}

TEST_F(Publish, AFolderThatCannotBeThereKeepsTheReportWhereItWas) {
  // A file where the folder should be: it cannot be made, and nothing is written anywhere.
  std::ofstream(folder_ + "/not a folder") << "a file";
  const std::string source = staged("report");
  Published published = publish_report(source, folder_ + "/not a folder", "Report.pdf");
  EXPECT_EQ(published.outcome.problem, files::Problem::missing);
  EXPECT_TRUE(published.path.empty());
  EXPECT_EQ(read_file(source), "report");
  EXPECT_EQ(read_file(folder_ + "/not a folder"), "a file");

  // Here the plain file stands one level higher, so a parent is what cannot be made. The same
  // source is passed again, which works because the refusal before left it in place.
  published = publish_report(source, folder_ + "/not a folder/below", "Report.pdf");
  EXPECT_EQ(published.outcome.problem, files::Problem::missing);
  EXPECT_EQ(read_file(source), "report");
}

TEST_F(Publish, RacingPublishersNeverShareAName) {
  // Threads here stand for other shells (or other programs) putting files of the same name into
  // the same folder at once: only the exclusive placement keeps them apart.
  constexpr int kThreads = 8, kEach = 40;
  // Everything is staged before the first thread starts: staged() counts up staged_count_ without
  // a lock.
  std::vector<std::vector<std::string>> sources(kThreads);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i)
      sources[t].push_back(staged("report " + std::to_string(t) + "/" + std::to_string(i)));
  // Sized up front so that each thread appends to its own element and the outer vector does not
  // change while they run. This is why no lock is needed.
  std::vector<std::vector<Published>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. The
    // vectors captured by reference outlive the threads, which are joined below before any result
    // is read.
    threads.emplace_back([&, t] {
      for (const std::string& source : sources[t])
        results[t].push_back(publish_report(source, downloads_, "Same.pdf"));
    });
  }
  for (auto& th : threads)
    th.join();
  std::set<std::string> contents;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      ASSERT_TRUE(results[t][i].outcome) << results[t][i].outcome.detail;
      EXPECT_EQ(read_file(results[t][i].path),
                "report " + std::to_string(t) + "/" + std::to_string(i));
      contents.insert(read_file(results[t][i].path));
    }
  }
  // The 8 threads publish 40 reports each, all with different text, so 320 different contents must
  // be readable. Two publishers sharing a name would leave fewer.
  EXPECT_EQ(contents.size(), size_t{kThreads * kEach}) << "a name was given twice";
  // The names have no gap either: "Same.pdf" and the numbers 2 to 320 make exactly 320 entries,
  // with no temporary file among them.
  std::set<std::string> expected = {"Same.pdf"};
  for (int n = 2; n <= kThreads * kEach; ++n)
    expected.insert("Same (" + std::to_string(n) + ").pdf");
  EXPECT_EQ(downloads(), expected);
}

// --- the copies, across file systems

// Files may grow to `limit` bytes only while this lives: a write beyond fails as on a full
// disk, without needing one.
class FileSizeLimit {
 public:
  // Lowers the soft limit only. The hard limit stays as it was, so the destructor can raise the
  // soft one again without privileges. The limit holds for the whole process, not just for the
  // calling thread.
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the copying code can report.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    lower.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(Publish, CopiesAreExclusiveAndWhole) {
  // 300 KiB is well above the 64 KiB limit set below, so the copies made under it break off after
  // part of the data.
  const std::string big(300 * 1024, 'r');
  const std::string source = staged(big);
  ::chmod(source.c_str(), 0640);

  // Exclusively under a name: never over a file, a dangling symbolic link included.
  std::ofstream(downloads_ + "/Taken.pdf") << "older";
  // The link points nowhere. A check that follows it would find no file and call the name free, so
  // Problem::taken is only right if the link counts as an entry.
  ASSERT_EQ(::symlink("/nowhere/at/all", (downloads_ + "/Link.pdf").c_str()), 0);
  EXPECT_EQ(files::copy_exclusively(source, downloads_ + "/Taken.pdf").problem,
            files::Problem::taken);
  EXPECT_EQ(files::copy_exclusively(source, downloads_ + "/Link.pdf").problem,
            files::Problem::taken);
  EXPECT_EQ(read_file(downloads_ + "/Taken.pdf"), "older");
  ASSERT_TRUE(files::copy_exclusively(source, downloads_ + "/Copy.pdf"));
  EXPECT_EQ(read_file(downloads_ + "/Copy.pdf"), big);
  EXPECT_EQ(read_file(source), big) << "a copy leaves its source";

  // A hidden copy in the folder, with the source's permissions.
  files::HiddenCopy hidden = files::copy_to_hidden(source, downloads_, kHiddenCopyPrefix);
  ASSERT_TRUE(hidden.outcome) << hidden.outcome.detail;
  EXPECT_TRUE(fs::path(hidden.path).filename().string().starts_with("."));
  // A copy in the destination's own folder is on the same file system, so it can take its final
  // name by a rename in one step.
  EXPECT_EQ(fs::path(hidden.path).parent_path(), fs::path(downloads_));
  EXPECT_EQ(read_file(hidden.path), big);
  // This is the 0640 given to the source above. The comparison is exact, so an extra bit fails as
  // much as a missing one.
  EXPECT_EQ(fs::status(hidden.path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Removed before the listing below is taken, which must hold only Taken.pdf, Link.pdf and
  // Copy.pdf.
  fs::remove(hidden.path);

  // A copy that cannot be finished leaves nothing behind.
  const auto before = downloads();
  {
    // The inner block ends the limit before the checks that follow it.
    FileSizeLimit limit(64 * 1024);
    // Which problem is reported is left open. The test only requires that the three ways of
    // copying fail and name the same one.
    files::Outcome cut = files::copy_exclusively(source, downloads_ + "/Cut.pdf");
    EXPECT_FALSE(cut);
    EXPECT_EQ(files::copy_to_hidden(source, downloads_, kHiddenCopyPrefix).outcome.problem,
              cut.problem);
    EXPECT_EQ(files::copy_replacing(source, downloads_ + "/Taken.pdf", kHiddenCopyPrefix).problem,
              cut.problem);
  }
  EXPECT_EQ(downloads(), before);
  EXPECT_EQ(read_file(downloads_ + "/Taken.pdf"), "older");
}

// One source serves all three calls, so copy_replacing has to leave it in place. The listing of
// exactly two names shows that no hidden copy stays behind. Unlike publish_report, it does not
// make a missing folder but answers Problem::missing.
TEST_F(Publish, CopyReplacingReplacesAsAWhole) {
  std::ofstream(downloads_ + "/Chosen.pdf") << "older";
  const std::string source = staged("the report");
  ASSERT_TRUE(files::copy_replacing(source, downloads_ + "/Chosen.pdf", kHiddenCopyPrefix));
  EXPECT_EQ(read_file(downloads_ + "/Chosen.pdf"), "the report");
  ASSERT_TRUE(files::copy_replacing(source, downloads_ + "/New.pdf", kHiddenCopyPrefix));
  EXPECT_EQ(downloads(), (std::set<std::string>{"Chosen.pdf", "New.pdf"}));
  EXPECT_EQ(files::copy_replacing(source, folder_ + "/gone/New.pdf", kHiddenCopyPrefix).problem,
            files::Problem::missing);
}

// --- the hook

class DownloadHook : public TempFolder {
 protected:
  // The first root does not exist, so the hook has to go on to the second. The Downloads folder is
  // deliberately not made, which lets the tests see when the hook creates it.
  void SetUp() override {
    TempFolder::SetUp();
    runtime_ = folder_ + "/runtime";
    downloads_ = folder_ + "/Downloads";
    fs::create_directory(runtime_);
    make_hook({folder_ + "/no such root", runtime_});
  }

  // Tries the staging roots in the order given; an empty downloads argument means the fixture's
  // own folder. Calling it again replaces the hook, and reports that could not be saved are
  // collected in unsaved_.
  void make_hook(std::vector<std::string> roots, std::string downloads = "") {
    hook_ = make_download_hook(*Url::parse("https://app.tessamo.ai/"),
                               downloads.empty() ? downloads_ : downloads, std::move(roots),
                               [this](UnsavedReport report) { unsaved_.push_back(report); });
  }

  struct Outcome {
    bool allowed;
    std::string destination;
  };

  // The hook answers by changing the event in place, so the destination is read back from the
  // variant after the call. For a refused download it is still the proposal.
  Outcome request(const std::string& url, const std::string& proposed, const char* label = "main") {
    auto parsed = Url::parse(url);
    EXPECT_TRUE(parsed.ok()) << url;
    DownloadEvent event = DownloadRequested{*parsed, proposed};
    bool allowed = hook_({label, label}, event);
    return {allowed, std::get<DownloadRequested>(event).destination};
  }

  // The engine writes the report where the hook said, and finishes.
  void engine_writes(const std::string& destination, const std::string& content) {
    std::ofstream(destination, std::ios::binary) << content;
  }
  // The hook returns true for a finished notice whether or not the download succeeded, so that
  // result says nothing about what became of the file.
  void finish(const std::string& path, bool success, std::string error = "") {
    DownloadEvent event = DownloadFinished{*Url::parse(kReport), path, success, std::move(error)};
    EXPECT_TRUE(hook_({"main", "main"}, event));
  }
  std::string download(const std::string& proposed, const std::string& content) {
    Outcome o = request(kReport, proposed);
    EXPECT_TRUE(o.allowed);
    engine_writes(o.destination, content);
    finish(o.destination, true);
    return o.destination;
  }

  // A folder that does not exist counts as empty here instead of throwing, since some tests look
  // before anything has been made.
  std::set<std::string> entries(const std::string& folder) const {
    std::set<std::string> out;
    if (fs::exists(folder))
      for (const auto& entry : fs::directory_iterator(folder))
        out.insert(entry.path().filename().string());
    return out;
  }

  static constexpr const char* kReport =
      "blob:https://app.tessamo.ai/0f4e3a1c-5d2b-4c8e-9a71-2b6d0e9f1c33";
  std::string runtime_;
  std::string downloads_;
  platform::DownloadHook hook_;
  std::vector<UnsavedReport> unsaved_;
};

TEST_F(DownloadHook, TheEngineWritesIntoAPrivateFolderAndTheWholeReportLandsInDownloads) {
  Outcome first = request(kReport, "/home/u/Downloads/Report 2024.pdf");
  ASSERT_TRUE(first.allowed);
  // A file of the report's name in a new folder of its own in the first usable root.
  const fs::path staged(first.destination);
  EXPECT_EQ(staged.filename(), "Report 2024.pdf");
  // The layout is root, then a "tessamo-report-" folder, then the file, so the root is two levels
  // above the destination.
  EXPECT_EQ(staged.parent_path().parent_path(), fs::path(runtime_));
  EXPECT_TRUE(staged.parent_path().filename().string().starts_with("tessamo-report-"));
  EXPECT_EQ(fs::status(staged.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(staged)) << "the engine makes the file";
  EXPECT_FALSE(fs::exists(downloads_)) << "nothing in Downloads before the report is whole";

  engine_writes(first.destination, "first");
  finish(first.destination, true);
  EXPECT_EQ(read_file(downloads_ + "/Report 2024.pdf"), "first");
  EXPECT_TRUE(entries(runtime_).empty()) << "the staging folder goes";

  // The second report is staged under the same plain name, in a folder of its own. The "(2)" is
  // added only when it is put into Downloads.
  download("/home/u/Downloads/Report 2024.pdf", "second");
  EXPECT_EQ(read_file(downloads_ + "/Report 2024 (2).pdf"), "second");
  EXPECT_EQ(read_file(downloads_ + "/Report 2024.pdf"), "first");
  EXPECT_TRUE(unsaved_.empty());
}

// The second request finishes first and gets the plain name. Names are thus given out in the order
// of finishing, and a request reserves nothing in Downloads.
TEST_F(DownloadHook, TwoDownloadsOfOneNameStagedAtOnceGetTwoNames) {
  Outcome a = request(kReport, "/d/Same.pdf");
  Outcome b = request(kReport, "/d/Same.pdf");
  EXPECT_NE(fs::path(a.destination).parent_path(), fs::path(b.destination).parent_path());
  engine_writes(a.destination, "a");
  engine_writes(b.destination, "b");
  finish(b.destination, true);
  finish(a.destination, true);
  EXPECT_EQ(read_file(downloads_ + "/Same.pdf"), "b");
  EXPECT_EQ(read_file(downloads_ + "/Same (2).pdf"), "a");
}

TEST_F(DownloadHook, OnlyTheLastComponentOfTheProposalCounts) {
  download("/somewhere/else/entirely/r.pdf", "1");
  download("/home/u/Downloads/", "2");
  download("", "3");
  download("/home/u/Downloads/..", "4");
  download("../../escape.pdf", "5");
  // Three of the five proposals end in no usable name and share the default one, numbered up to 3.
  // "../../escape.pdf" keeps only its last part, and the listing after this one shows that nothing
  // was made beside the two folders.
  EXPECT_EQ(entries(downloads_),
            (std::set<std::string>{"r.pdf", "Tessamo report.pdf", "Tessamo report (2).pdf",
                                   "Tessamo report (3).pdf", "escape.pdf"}));
  EXPECT_EQ(entries(folder_), (std::set<std::string>{"runtime", "Downloads"}));
}

// A blob address is allowed if the origin inside it has the scheme, host and port of the site;
// ":443" is the default for https and changes nothing. The site's own https address is refused,
// because it is not a blob.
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
    // An allowed request leaves its staging folder behind, as no finish follows here. Emptying the
    // root keeps it from being taken for the leftover of a refused one.
    fs::remove_all(runtime_);
    fs::create_directory(runtime_);
    const std::string proposed = "/home/u/Downloads/Report.pdf";
    Outcome o = request(c.url, proposed);
    EXPECT_EQ(o.allowed, c.allowed) << c.url;
    if (!c.allowed) {
      EXPECT_EQ(o.destination, proposed) << c.url;
      EXPECT_TRUE(entries(runtime_).empty()) << c.url << ": a refused download left a folder";
    }
  }
  EXPECT_FALSE(fs::exists(downloads_));
  EXPECT_TRUE(unsaved_.empty()) << "refusals are silent";
}

TEST_F(DownloadHook, TheWebViewDoesNotMatter) {
  EXPECT_TRUE(request(kReport, "/d/a.pdf", "quick").allowed);
  EXPECT_FALSE(request("https://app.tessamo.ai/a.pdf", "/d/a.pdf", "quick").allowed);
}

TEST_F(DownloadHook, AReportThatCannotGoIntoDownloadsStaysStagedAndIsHandedOn) {
  std::ofstream(downloads_) << "a file where the folder should be";
  Outcome o = request(kReport, "/d/Report.pdf");
  engine_writes(o.destination, "the report");
  finish(o.destination, true);
  ASSERT_EQ(unsaved_.size(), 1u);
  const UnsavedReport& report = unsaved_[0];
  EXPECT_EQ(report.name, "Report.pdf");
  EXPECT_EQ(report.folder, downloads_);
  // The path the engine wrote to is handed on unchanged, so the receiver can still save the report
  // from there.
  EXPECT_EQ(report.staged, o.destination);
  EXPECT_EQ(report.reason, "the folder is missing and could not be created");
  EXPECT_EQ(report.webview, "main");
  EXPECT_EQ(read_file(o.destination), "the report") << "kept for the user to decide";
}

TEST_F(DownloadHook, AFailedDownloadLeavesNothingAndIsHandedOn) {
  Outcome o = request(kReport, "/d/Report.pdf");
  engine_writes(o.destination, "the first half");
  finish(o.destination, false, "Error writing to file: No space left on device");
  EXPECT_TRUE(entries(runtime_).empty());
  EXPECT_FALSE(fs::exists(downloads_));
  ASSERT_EQ(unsaved_.size(), 1u);
  EXPECT_EQ(unsaved_[0].name, "Report.pdf");
  // No staged path is given, because the partial file has been deleted and there is nothing left
  // to save.
  EXPECT_FALSE(unsaved_[0].staged);
  EXPECT_EQ(unsaved_[0].reason,
            "the system reported \u201c"
            "Error writing to file: No space left on device\u201d");
}

TEST_F(DownloadHook, FinishedNoticesOfFilesNotStagedHereTouchNothing) {
  fs::create_directory(downloads_);
  std::ofstream(downloads_ + "/Report.pdf") << "kept";
  fs::create_directory(runtime_ + "/someone-else");
  std::ofstream(runtime_ + "/someone-else/Report.pdf") << "kept too";
  // Both results matter: a success must not move a file that is not the hook's, and a failure must
  // not delete it. The three paths are one outside the roots, one under a root in a folder without
  // the prefix, and one with the prefix but under no root.
  for (bool success : {true, false}) {
    finish(downloads_ + "/Report.pdf", success);
    finish(runtime_ + "/someone-else/Report.pdf", success);
    finish(folder_ + "/tessamo-report-abc/Report.pdf", success);  // not under a staging root
  }
  EXPECT_EQ(read_file(downloads_ + "/Report.pdf"), "kept");
  EXPECT_EQ(read_file(runtime_ + "/someone-else/Report.pdf"), "kept too");
  EXPECT_EQ(entries(downloads_), std::set<std::string>{"Report.pdf"});
  EXPECT_TRUE(unsaved_.empty());
}

// The report is handed on at the request itself: the download is refused, so no finished notice
// will come for it.
TEST_F(DownloadHook, NoStagingFolderAnywhere) {
  make_hook({folder_ + "/gone", folder_ + "/also gone"});
  Outcome o = request(kReport, "/d/Report.pdf");
  EXPECT_FALSE(o.allowed);
  ASSERT_EQ(unsaved_.size(), 1u);
  EXPECT_EQ(unsaved_[0].name, "Report.pdf");
  EXPECT_FALSE(unsaved_[0].staged);
  EXPECT_EQ(unsaved_[0].reason, "there is no folder to receive it in");
}

}  // namespace
}  // namespace tessamo
