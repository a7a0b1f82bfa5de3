// url_bench: nanoseconds per URL for platform::url::Url::parse against Node's `new URL`, over
// the same corpus (the conformance inputs plus realistic addresses), measured in the same run.
// Writes {"url_parse": {"ours", "baseline", "ratio", "unit"}} to the --out file and fails when
// the ratio is over the goal.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/url/tools/json_text.h"
#include "platform/url/url.h"

namespace {

// The highest accepted ratio of our time to Node's; main's exit status depends on it.
constexpr double kGoal = 0.8;

struct Case {
  std::string input;
  std::optional<std::string> base;
};

// Lone surrogate escapes are replaced in the raw text first, because the JSON parser rejects them
// and one would fail the whole file. An unreadable file throws.
nlohmann::json read_json(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(platform::url::tools::replace_lone_surrogate_escapes(text.str()));
}

// Skips array entries that are not objects. A base that is absent or not a string, such as null,
// leaves the case without one.
void add_cases(const nlohmann::json& data, std::vector<Case>& cases) {
  for (const auto& entry : data) {
    if (!entry.is_object())
      continue;
    Case c;
    c.input = entry["input"].get<std::string>();
    if (entry.contains("base") && entry["base"].is_string())
      c.base = entry["base"];
    cases.push_back(std::move(c));
  }
}

// Returns what the command printed, or an empty string if it could not be started or ended with a
// non-zero status, so the caller needs only one test for failure.
std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return output;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.append(buffer, n);
  if (pclose(pipe) != 0)
    output.clear();
  return output;
}

// Makes one literal shell word. A single quote cannot stand inside single quotes, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// Parses every case as Node's `new URL(input, base)` does: the base from its text too.
void parse_corpus(benchmark::State& state, const std::vector<Case>* cases) {
  using platform::url::Url;
  // Counts parsed cases, not bytes; it feeds the items-per-second figure.
  size_t bytes = 0;
  for (auto _ : state) {
    for (const Case& c : *cases) {
      if (c.base) {
        // The base is parsed again for every case, inside the timed loop, so its cost is part of
        // the figure.
        auto base = Url::parse(*c.base);
        if (base.ok()) {
          auto url = Url::parse(c.input, *base);
          benchmark::DoNotOptimize(url);
        }
      } else {
        auto url = Url::parse(c.input);
        benchmark::DoNotOptimize(url);
      }
    }
    bytes += cases->size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(bytes));
}

// Keeps the fastest repetition, in nanoseconds per pass over the corpus.
class BestTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregate rows such as mean and median are left out, so only real repetitions compete for
      // the best time.
      if (run.run_type != Run::RT_Iteration || run.error_occurred)
        continue;
      // Converts from the run's own unit through seconds to nanoseconds: 250 us is 250 / 1e6 * 1e9
      // = 250,000 ns.
      const double ns = run.GetAdjustedRealTime() *
                        benchmark::GetTimeUnitMultiplier(benchmark::kSecond) /
                        benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      best_ns = std::min(best_ns, ns);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Stays infinite if no repetition succeeds, which makes the ratio infinite and the exit status a
  // failure.
  double best_ns = std::numeric_limits<double>::infinity();
};

}  // namespace

int main(int argc, char** argv) {
  std::string wpt, corpus_path, node = "node", baseline, out;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Advances i past the value it takes. A flag at the very end yields an empty string, which the
    // check below rejects for the four required options.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--wpt") {
      wpt = next();
    } else if (arg == "--corpus") {
      corpus_path = next();
    } else if (arg == "--node") {
      node = next();
    } else if (arg == "--baseline") {
      baseline = next();
    } else if (arg == "--out") {
      out = next();
    } else {
      // Unknown arguments are kept for the benchmark library, which expects the program name
      // first.
      rest.push_back(argv[i]);
    }
  }
  if (wpt.empty() || corpus_path.empty() || baseline.empty() || out.empty()) {
    std::cerr << "usage: url_bench --wpt urltestdata.json --corpus corpus.json --node NODE "
                 "--baseline node_baseline.mjs --out url.json [benchmark flags]\n";
    return 2;
  }

  std::vector<Case> all;
  add_cases(read_json(wpt), all);
  add_cases(read_json(corpus_path), all);

  // Node times the corpus first and says which cases it parses; both sides time those.
  const std::filesystem::path out_path(out);
  std::filesystem::create_directories(out_path.parent_path());
  // Written next to the output file. Its entries are in the same order as `all`, because Node
  // answers with positions in this list.
  const std::filesystem::path shared_corpus = out_path.parent_path() / "url-corpus.json";
  {
    nlohmann::json cases = nlohmann::json::array();
    for (const Case& c : all) {
      nlohmann::json entry{{"input", c.input}};
      if (c.base)
        entry["base"] = *c.base;
      cases.push_back(std::move(entry));
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Node reads it. Invalid UTF-8 is replaced, where the default would throw.
    std::ofstream(shared_corpus) << cases.dump(-1, ' ', false,
                                               nlohmann::json::error_handler_t::replace);
  }
  const std::string node_output = run_command(shell_quote(node) + " " + shell_quote(baseline) +
                                              " " + shell_quote(shared_corpus.string()));
  if (node_output.empty()) {
    std::cerr << "url_bench: the Node baseline did not run\n";
    return 1;
  }
  const auto node_result = nlohmann::json::parse(node_output);
  std::vector<Case> cases;
  // Keeps only the cases Node parsed; at() throws if an index lies outside the list.
  for (const auto& index : node_result["ok"])
    cases.push_back(all.at(index.get<size_t>()));
  const double node_ns = node_result["ns_per_url"].get<double>();

  int bench_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&bench_argc, rest.data());
  // The benchmark holds a pointer to `cases`, so the vector must stay alive and unchanged until
  // the run is over.
  benchmark::RegisterBenchmark("url_parse/corpus", parse_corpus, &cases)
      ->Repetitions(5)
      ->ReportAggregatesOnly(false)
      ->Unit(benchmark::kMicrosecond);
  BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // best_ns covers a whole pass: 250,000 ns over 1,000 cases is 250 ns per URL.
  const double ours_ns = reporter.best_ns / static_cast<double>(cases.size());
  const double ratio = ours_ns / node_ns;
  std::printf(
      "url_parse over %zu URLs: ours %.1f ns/URL, Node %s %.1f ns/URL, ours/Node %.3f "
      "(goal <= %.1f)\n",
      cases.size(), ours_ns, "new URL", node_ns, ratio, kGoal);
  nlohmann::json part;
  part["url_parse"] = {{"ours", ours_ns},
                       {"baseline", node_ns},
                       {"ratio", ratio},
                       {"unit", "ns per URL (baseline: Node new URL)"}};
  std::ofstream(out) << part.dump(2) << '\n';
  // The result file is written either way; 210 ns against Node's 300 is 0.7 and succeeds, 270 is
  // 0.9 and fails.
  return ratio <= kGoal ? 0 : 1;
}
