// Measures, each against a baseline in the same run:
// - one navigation decision: parsing the target address and asking the `navigation` plug-in's
//   hook (what the back-end does for every navigation of a web view), against parsing the
//   address alone (Url::parse), over a mix of addresses a page navigates to;
// - unique_destination for a name with 1,000 existing collisions ("R.pdf", "R (2).pdf" ...
//   "R (1001).pdf" present), against one bare lstat per candidate on paths built beforehand;
// - publish_report into the same folder (a whole staged report put under the first free name,
//   exclusively, as the hook does when the engine has finished), against the same lstat loop
//   plus one hard link and one unlink.
// Each figure is the median of many timed runs; the published file is removed between runs.
//
// usage: guard_bench <output json>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/url/url.h"
#include "src/navigation_guard.h"
#include "src/report_downloads.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::url::Url;
namespace fs = std::filesystem;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double nanos(Clock::duration d) {
  return std::chrono::duration<double, std::nano>(d).count();
}

// Keeps the optimiser from dropping work whose result is otherwise unused.
volatile unsigned long sink = 0;

const std::vector<std::string> kTargets = {
    "https://app.tessamo.ai/",
    "https://app.tessamo.ai/reports/2024/12?draft=1#summary",
    "https://app.tessamo.ai/cases/8f3a2c1e-77b1-4d0e-9f2a-1c3b5d7e9f01/report?tab=findings",
    "https://APP.TESSAMO.AI:443/quick",
    "about:blank",
    "about:srcdoc",
    "blob:https://app.tessamo.ai/5c1d0c5e-3a6b-4c7e-9a43-0f7d2c1e8b11",
    "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=abc&state=xyz",
    "https://www.ncbi.nlm.nih.gov/pmc/articles/PMC1234567/",
    "http://app.tessamo.ai/",
    "https://eu.app.tessamo.ai/",
    "data:text/html,<p>x</p>",
};

struct Figures {
  double ours;
  double baseline;
};

// Nanoseconds per decision over the whole mix, median of `runs` loops of `loops` passes.
Figures navigation_decision(int runs, int loops) {
  const Url site = *Url::parse("https://app.tessamo.ai/");
  auto plugin = tessamo::make_navigation_plugin(site);
  const platform::WebviewRef view{"main", "main"};
  const double decisions = static_cast<double>(loops) * static_cast<double>(kTargets.size());
  std::vector<double> ours, baseline;
  for (int r = 0; r < runs; ++r) {
    auto begin = Clock::now();
    for (int i = 0; i < loops; ++i) {
      for (const std::string& text : kTargets) {
        auto target = Url::parse(text);
        sink = sink + (target && plugin->on_navigation(view, *target) ? 1 : 0);
      }
    }
    ours.push_back(nanos(Clock::now() - begin) / decisions);

    begin = Clock::now();
    for (int i = 0; i < loops; ++i) {
      for (const std::string& text : kTargets) {
        auto target = Url::parse(text);
        sink = sink + (target ? target->href_ref().size() : 0);
      }
    }
    baseline.push_back(nanos(Clock::now() - begin) / decisions);
  }
  return {median(ours), median(baseline)};
}

struct Collisions {
  fs::path folder;
  std::string request;                  // the name asked for
  std::vector<std::string> candidates;  // every path the search looks at, in order
  std::string free;                     // the first free one
};

Collisions make_collisions(int count) {
  std::string pattern = (fs::temp_directory_path() / "tessamo-guard-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  Collisions c;
  c.folder = pattern;
  c.request = (c.folder / "Report 2024.pdf").string();
  c.candidates.push_back(c.request);
  for (int n = 2; n <= count + 1; ++n)
    c.candidates.push_back((c.folder / ("Report 2024 (" + std::to_string(n) + ").pdf")).string());
  for (const std::string& p : c.candidates)
    std::ofstream(p) << "x";
  c.free = (c.folder / ("Report 2024 (" + std::to_string(count + 2) + ").pdf")).string();
  return c;
}

// Microseconds per search.
Figures unique_destination_figures(const Collisions& c, int runs) {
  std::vector<double> ours, baseline;
  for (int r = 0; r < runs; ++r) {
    auto begin = Clock::now();
    std::string chosen = tessamo::unique_destination(c.request);
    ours.push_back(nanos(Clock::now() - begin) / 1000.0);
    if (chosen != c.free) {
      std::fprintf(stderr, "unexpected choice %s\n", chosen.c_str());
      std::exit(1);
    }

    begin = Clock::now();
    struct stat st;
    for (const std::string& p : c.candidates)
      sink = sink + (::lstat(p.c_str(), &st) == 0 ? 1 : 0);
    sink = sink + (::lstat(c.free.c_str(), &st) == 0 ? 1 : 0);
    baseline.push_back(nanos(Clock::now() - begin) / 1000.0);
  }
  return {median(ours), median(baseline)};
}

Figures publish_figures(const Collisions& c, int runs) {
  const std::string staged = (c.folder / ".staged report").string();
  std::vector<double> ours, baseline;
  for (int r = 0; r < runs; ++r) {
    std::ofstream(staged) << "report";
    const std::string name = fs::path(c.request).filename().string();
    auto begin = Clock::now();
    tessamo::Published published = tessamo::publish_report(staged, c.folder.string(), name);
    ours.push_back(nanos(Clock::now() - begin) / 1000.0);
    if (!published.outcome || published.path != c.free) {
      std::fprintf(stderr, "unexpected publication %s: %s\n", published.path.c_str(),
                   published.outcome.detail.c_str());
      std::exit(1);
    }
    ::unlink(published.path.c_str());

    std::ofstream(staged) << "report";
    begin = Clock::now();
    struct stat st;
    for (const std::string& p : c.candidates)
      sink = sink + (::lstat(p.c_str(), &st) == 0 ? 1 : 0);
    sink = sink + (::lstat(c.free.c_str(), &st) == 0 ? 1 : 0);
    if (::link(staged.c_str(), c.free.c_str()) == 0)
      ::unlink(staged.c_str());
    baseline.push_back(nanos(Clock::now() - begin) / 1000.0);
    ::unlink(c.free.c_str());
  }
  ::unlink(staged.c_str());
  return {median(ours), median(baseline)};
}

nlohmann::json entry(const Figures& f, const char* unit) {
  return {{"ours", f.ours},
          {"baseline", f.baseline},
          {"ratio", f.baseline > 0 ? f.ours / f.baseline : 0.0},
          {"unit", unit}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output json>\n", argv[0]);
    return 2;
  }
  const Figures decision = navigation_decision(/*runs=*/41, /*loops=*/2000);

  const Collisions collisions = make_collisions(1000);
  const Figures unique = unique_destination_figures(collisions, /*runs=*/101);
  const Figures publish = publish_figures(collisions, /*runs=*/101);
  fs::remove_all(collisions.folder);

  nlohmann::json out = {
      {"guard.navigation_decision", entry(decision, "ns per decision")},
      {"guard.unique_destination_1000_collisions", entry(unique, "us per name")},
      {"guard.publish_report_1000_collisions", entry(publish, "us per report")},
  };
  fs::path path(argv[1]);
  fs::create_directories(path.parent_path());
  std::ofstream(path) << out.dump(2) << "\n";
  std::printf("%s\n", out.dump(2).c_str());
  return 0;
}
