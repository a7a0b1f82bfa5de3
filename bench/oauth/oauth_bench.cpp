// Measures, each against a baseline in the same run:
// - start -> port: "plugin:oauth|start" until its answer, against the bare socket work of
//   binding a loopback port (socket, bind, listen, getsockname, close);
// - redirect -> event: a client's connect and Full-Url request until the listener's event,
//   against a bare server thread that accepts, reads once and signals;
// - the opener's scope check per address, against a naive glob: each pattern turned into a
//   std::regex once, the address matched against them in turn (no parsing, no safety checks).
// Latencies are medians of many runs; the scope check is the best of several timed loops.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/plugins/oauth/oauth_plugin.h"
#include "platform/plugins/oauth/tests/client.h"
#include "platform/plugins/oauth/tests/recording_app.h"
#include "platform/plugins/opener/url_scope.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Json;

// Sorts its own copy, so the caller's samples keep their order. The vector must not be empty. With
// an even count it takes the upper of the two middle values: for 300 samples that is index 150.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Records when the first event arrived.
class TimingApp : public platform::testing::RecordingApp {
 public:
  // Ignores which event came and what it carried, since only the moment counts. The release store
  // pairs with the acquire load in wait(), which may be spinning on another thread.
  platform::Status emit(std::string_view, const Json&) override {
    arrived_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    return platform::ok_status();
  }
  void reset() { arrived_.store(0); }
  // Spins instead of sleeping, so no wake-up delay slows the check, and gives up after 30 seconds.
  // The result is the time stored by emit, not the time at which the loop noticed it.
  Clock::time_point wait() const {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    int64_t at = 0;
    while ((at = arrived_.load(std::memory_order_acquire)) == 0 && Clock::now() < deadline) {
    }
    return Clock::time_point(Clock::duration(at));
  }

 private:
  // Steady clock ticks since that clock's epoch; 0 means that no event has arrived yet.
  std::atomic<int64_t> arrived_{0};
};

// Holds one figure for each side in the same unit, which the caller names in entry(): microseconds
// for the two latencies, nanoseconds per address for the scope check.
struct Measure {
  double ours;
  double baseline;
};

// Alternates the two sides within each run, so that a slow spell of the machine falls on both. One
// app serves all runs because nothing here waits for an event.
Measure start_to_port(int runs) {
  TimingApp app;
  std::vector<double> ours;
  std::vector<double> baseline;
  for (int i = 0; i < runs; ++i) {
    {
      // Built before the clock starts, so construction is not counted, and new in each run, so
      // every "start" meets a plug-in that has not been started.
      platform::plugins::OAuthPlugin plugin;
      const auto begin = Clock::now();
      auto answer = platform::testing::invoke_now(plugin, app, "start", Json::object());
      ours.push_back(micros(Clock::now() - begin));
      if (!answer)
        std::fprintf(stderr, "start failed: %s\n", answer.error().message.c_str());
    }  // the plug-in stops its listener here, outside the timed part
    const auto begin = Clock::now();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one it was.
    sockaddr_in address = platform::testing::loopback_address(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 128);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    baseline.push_back(micros(Clock::now() - begin));
  }
  return {median(ours), median(baseline)};
}

// Both servers get this same request, apart from the port. The Full-Url header carries the whole
// address with its #fragment, which a browser never puts in the request line.
std::string request_for(uint16_t port) {
  return "GET /cb HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nFull-Url: http://127.0.0.1:" + std::to_string(port) +
         "/?code=4/0AbCdEf&state=xyz#id_token=abc\r\n\r\n";
}

Measure redirect_to_event(int runs) {
  std::vector<double> ours;
  std::vector<double> baseline;
  for (int i = 0; i < runs; ++i) {
    {
      // A new app per run starts with no recorded arrival, so wait() cannot return an earlier
      // run's time. It is declared before the plug-in and so destroyed after it, which keeps it
      // alive for as long as the plug-in may emit.
      TimingApp app;
      platform::plugins::OAuthPlugin plugin;
      auto answer = platform::testing::invoke_now(plugin, app, "start", Json::object());
      // Skips the whole run, the bare server included, so both sides keep the same number of
      // samples.
      if (!answer)
        continue;
      const uint16_t port = answer->get<uint16_t>();
      const std::string request = request_for(port);
      // The clock starts before the client is made, so connecting is part of the figure; the
      // request text is built beforehand and is not.
      const auto begin = Clock::now();
      platform::testing::Client client(port);
      client.send_all(request);
      ours.push_back(micros(app.wait() - begin));
    }
    {
      // The bare server: accept, one read, signal.
      std::atomic<int64_t> arrived{0};
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = platform::testing::loopback_address(0);
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      // Listening starts before the thread and the client exist, so a connection made before
      // accept4 runs waits in the backlog instead of being refused.
      listen(fd, 128);
      socklen_t length = sizeof address;
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
      const uint16_t bare_port = ntohs(address.sin_port);
      // The thread uses fd and arrived by reference, so it must be joined before either goes away.
      std::thread server([&] {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 30000);
        const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        char buffer[4048];
        pollfd c{connection, POLLIN, 0};
        poll(&c, 1, 30000);
        if (recv(connection, buffer, sizeof buffer, 0) > 0) {
          arrived.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        }
        close(connection);
      });
      const std::string request = request_for(bare_port);
      const auto begin = Clock::now();
      platform::testing::Client client(bare_port);
      client.send_all(request);
      // The same spin and deadline as TimingApp::wait(), so both sides are observed in the same
      // way.
      const auto deadline = Clock::now() + std::chrono::seconds(30);
      int64_t at = 0;
      while ((at = arrived.load(std::memory_order_acquire)) == 0 && Clock::now() < deadline) {
      }
      baseline.push_back(micros(Clock::time_point(Clock::duration(at)) - begin));
      server.join();
      close(fd);
    }
  }
  return {median(ours), median(baseline)};
}

// Both checkers and the plain comparison use this list. The line printed by scope_check says "15
// patterns" in fixed text, so change it along with the list.
const std::vector<std::string>& patterns() {
  static const std::vector<std::string> list = {
      "https://auth.product.example/*",
      "https://tenant.eu.auth0.com/*",
      "https://www.linkedin.com/in/*",
      "https://www.product.example/specialists/*",
      "https://platform.openai.com/settings/organization/billing/overview",
      "https://platform.claude.com/settings/billing",
      "https://doi.org/*",
      "https://www.rcpath.org/resourceLibrary/*",
      "https://www.iccr-cancer.org/wp-content/uploads/*",
      "https://publications.iarc.who.int/*",
      "https://checkout.stripe.com/*",
      "https://billing.stripe.com/*",
      "https://invoice.stripe.com/i/*",
      "https://pay.stripe.com/invoice/*",
      "https://connect.stripe.com/*",
  };
  return list;
}

// Half granted, half refused, in the order a session might produce them.
const std::vector<std::string>& addresses() {
  // Some entries are near misses: a query added to a pattern without a wildcard, http in place of
  // https, and doi.org as a user name or as the start of a longer host name.
  static const std::vector<std::string> list = {
      "https://auth.product.example/authorize?client_id=a&redirect_uri=http%3A%2F%2F127.0.0.1%"
      "3A4000%2F&state=x",
      "https://doi.org/10.1016/j.jtho.2020.01.001",
      "https://www.linkedin.com/in/jane-doe-123/",
      "https://platform.openai.com/settings/organization/billing/overview",
      "https://connect.stripe.com/setup/e/acct_1/abc",
      "https://pay.stripe.com/invoice/acct_1/test_3/pdf",
      "https://www.iccr-cancer.org/wp-content/uploads/2020/11/lung.pdf",
      "https://publications.iarc.who.int/592",
      "https://www.linkedin.com/company/x",
      "https://platform.openai.com/settings/organization/billing/overview?x=1",
      "http://doi.org/10.1/x",
      "https://doi.org@evil.example/",
      "https://doi.org.evil.example/",
      "https://DOI.ORG/10.1/x",
      "https://www.linkedin.com/in/%2F..%2Fcompany",
      "https://example.com/some/long/path/that/matches/nothing?with=a&query=string",
  };
  return list;
}

Measure scope_check(int rounds) {
  std::vector<Json> allow;
  std::vector<std::regex> regexes;
  for (const std::string& pattern : patterns()) {
    allow.push_back({{"url", pattern}});
    std::string expression;
    for (char c : pattern) {
      if (c == '*') {
        expression += ".*";
      } else if (std::string_view("\\^$.|?+()[]{}").find(c) != std::string_view::npos) {
        expression += '\\';
        expression += c;
      } else {
        expression += c;
      }
    }
    // Compiled here, ahead of the timed loops, so the baseline pays only for matching.
    regexes.emplace_back(expression);
  }
  const std::vector<Json> deny;
  const auto& list = addresses();
  std::size_t sink = 0;
  // Times seven loops of `rounds` passes over the addresses and keeps the fastest, the one least
  // disturbed by other work. With 2000 rounds and 16 addresses, each loop's time is divided by
  // 32,000 checks.
  auto time_loop = [&](auto&& check) {
    double best = 1e300;
    for (int r = 0; r < 7; ++r) {
      const auto begin = Clock::now();
      for (int i = 0; i < rounds; ++i) {
        for (const std::string& address : list)
          sink += check(address) ? 1 : 0;
      }
      const double ns = std::chrono::duration<double, std::nano>(Clock::now() - begin).count() /
                        (static_cast<double>(rounds) * static_cast<double>(list.size()));
      best = std::min(best, ns);
    }
    return best;
  };
  const double ours = time_loop([&](const std::string& address) {
    return platform::plugins::opener::check_url_scope({address, false}, allow, deny).ok();
  });
  // Stops at the first match, so an address costs more the later its pattern stands, and a refused
  // one is tried against every regex.
  const double baseline = time_loop([&](const std::string& address) {
    for (const std::regex& expression : regexes) {
      if (std::regex_match(address, expression))
        return true;
    }
    return false;
  });
  // A floor for reading the other two figures: it finds only exact matches, and it is printed but
  // not returned.
  const double compare = time_loop([&](const std::string& address) {
    for (const std::string& pattern : patterns()) {
      if (pattern == address)
        return true;
    }
    return false;
  });
  std::printf("scope check floor (plain string compare over the 15 patterns): %.1f ns/address\n",
              compare);
  // Reading sink here gives the counted results a use, so the compiler cannot drop the checks.
  if (sink == 42)
    std::printf(" ");
  return {ours, baseline};
}

Json entry(const Measure& m, const char* unit) {
  return {{"ours", m.ours},
          {"baseline", m.baseline},
          {"ratio", m.baseline > 0 ? m.ours / m.baseline : 0.0},
          {"unit", unit}};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "bench/parts/oauth.json";
  const Measure start = start_to_port(300);
  const Measure redirect = redirect_to_event(300);
  const Measure scope = scope_check(2000);
  const Json results = {
      {"oauth.start_to_port", entry(start, "us")},
      {"oauth.redirect_to_event", entry(redirect, "us")},
      {"opener.scope_check", entry(scope, "ns/address")},
  };
  // Printed before the file is written, so the figures are still shown if the path cannot be used.
  std::printf("%s\n", results.dump(2).c_str());
  // With an error code the call reports a failure here instead of throwing.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ignored);
  std::ofstream(out) << results.dump(2) << "\n";
  return 0;
}
