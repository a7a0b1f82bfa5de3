// The sign-in listener against real clients: curl for what a browser does (on Windows, where
// there is no curl to run, a client of the test's own that sends what curl sends), raw sockets
// for what a hostile local program might do. Every listener is started through the plug-in's
// commands.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/plugins/oauth/oauth_plugin.h"
#include "platform/plugins/oauth/page.h"
#include "platform/plugins/oauth/tests/client.h"
#include "platform/plugins/oauth/tests/recording_app.h"
#include "platform/url/url.h"

namespace platform::plugins {
namespace {

using platform::testing::Client;
using platform::testing::free_port;
using platform::testing::is_os_error;
using platform::testing::kInUse;
using platform::testing::kRefused;
using platform::testing::nothing_listens;
using platform::testing::PortHolder;
using platform::testing::RecordingApp;
using platform::testing::wait_until;

struct CurlResult {
  int exit_code = -1;
  std::string output;
};

#ifdef _WIN32
// What curl sends for the arguments these tests use (-H, -X, --data, --path-as-is and one
// address), over a plain socket, and what it prints with --include: the answer as received, and
// curl's exit code for an answer or for none.
CurlResult curl(const std::vector<std::string>& args) {
  std::string method = "GET", body, target;
  std::vector<std::string> headers;
  bool has_body = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-H" && i + 1 < args.size()) {
      headers.push_back(args[++i]);
    } else if (args[i] == "-X" && i + 1 < args.size()) {
      method = args[++i];
    } else if (args[i] == "--data" && i + 1 < args.size()) {
      body = args[++i];
      has_body = true;
      if (method == "GET")
        method = "POST";
    } else if (args[i] != "--path-as-is") {
      target = args[i];
    }
  }
  CurlResult result;
  const std::string prefix = "http://127.0.0.1:";
  if (!target.starts_with(prefix))
    return result;
  const std::size_t slash = target.find('/', prefix.size());
  const std::string port = target.substr(prefix.size(), slash - prefix.size());
  const std::string path = slash == std::string::npos ? "/" : target.substr(slash);

  // Headers given with -H replace curl's own of that name; "Name:" with nothing removes it.
  std::vector<std::pair<std::string, std::string>> head = {
      {"Host", "127.0.0.1:" + port}, {"User-Agent", "curl/7.88.1"}, {"Accept", "*/*"}};
  if (has_body) {
    head.push_back({"Content-Length", std::to_string(body.size())});
    head.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  }
  for (const std::string& header : headers) {
    const std::size_t colon = header.find(':');
    std::string name = header.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : header.substr(colon + 1);
    while (!value.empty() && value.front() == ' ')
      value.erase(0, 1);
    std::erase_if(
        head, [&](const auto& field) { return _stricmp(field.first.c_str(), name.c_str()) == 0; });
    if (!value.empty())
      head.push_back({name, value});
  }
  std::string request = method + " " + path + " HTTP/1.1\r\n";
  for (const auto& [name, value] : head)
    request += name + ": " + value + "\r\n";
  request += "\r\n" + body;

  Client client(static_cast<uint16_t>(std::stoi(port)));
  if (!client.connected()) {
    result.exit_code = 7;  // could not connect
    return result;
  }
  client.send_all(request);
  bool closed = false;
  result.output = client.read_until_closed(&closed);
  result.exit_code = !closed ? 28 : result.output.empty() ? 52 : 0;
  return result;
}

#else
std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// curl prints the answer's head and body (-i) exactly as received.
CurlResult curl(const std::vector<std::string>& args) {
  std::string command = "curl --silent --include --max-time 30";
  for (const std::string& arg : args)
    command += " " + shell_quote(arg);
  CurlResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return result;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

#endif

constexpr int kCurlEmptyReply = 52;

std::string address(uint16_t port, const std::string& rest = "/") {
  return "http://127.0.0.1:" + std::to_string(port) + rest;
}

std::string page_answer(const std::string& html) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(html.size()) + "\r\n\r\n" + html;
}

std::string default_page(uint16_t port, std::string_view host = "127.0.0.1") {
  return page_answer("<html><head>" + oauth::callback_script(host, port) +
                     "</head><body>Please return to the app.</body></html>");
}

// `pattern` with "{port}" replaced by `port` and "{other}" by another port.
std::string with_port(std::string pattern, uint16_t port) {
  const auto fill = [&](std::string_view field, uint16_t value) {
    for (std::size_t at; (at = pattern.find(field)) != std::string::npos;)
      pattern.replace(at, field.size(), std::to_string(value));
  };
  fill("{port}", port);
  fill("{other}", static_cast<uint16_t>(port == 65535 ? 1 : port + 1));
  return pattern;
}

class OAuthListener : public ::testing::Test {
 protected:
  explicit OAuthListener(oauth::ListenerLimits limits = {}) : plugin_(limits) {}

  CommandResult command(std::string_view name, Json args, std::string webview = "main") {
    Caller caller;
    caller.window_label = webview;
    caller.webview_label = std::move(webview);
    return platform::testing::invoke_now(plugin_, app_, name, std::move(args), nullptr,
                                         std::move(caller));
  }

  uint16_t start(Json config = nullptr, std::string webview = "main") {
    Json args = Json::object();
    if (!config.is_null())
      args["config"] = std::move(config);
    CommandResult answer = command("start", args, std::move(webview));
    EXPECT_TRUE(answer.ok()) << answer.error().message;
    if (!answer)
      return 0;
    EXPECT_TRUE(answer->is_number_unsigned());
    return answer->get<uint16_t>();
  }

  // The listener has stopped: its port refuses connections.
  bool stopped(uint16_t port) {
    return wait_until([&] { return nothing_listens(port); });
  }

  void expect_single_url_event(const std::string& url) {
    const auto emitted = app_.wait_for_emits(1);
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].target, "");
    EXPECT_EQ(emitted[0].event, "oauth://url");
    EXPECT_EQ(emitted[0].payload, Json(url).dump());
  }

  RecordingApp app_;
  OAuthPlugin plugin_;
};

TEST_F(OAuthListener, WithoutSettingsShowsThePageThenReportsTheFullAddress) {
  const uint16_t port = start();
  ASSERT_NE(port, 0);

  const CurlResult page = curl({address(port, "/?code=abc")});
  EXPECT_EQ(page.exit_code, 0);
  EXPECT_EQ(page.output, default_page(port));
  EXPECT_TRUE(app_.emits().empty());
  EXPECT_FALSE(nothing_listens(port));

  // What the page's script sends: the page's address, fragment included.
  const std::string full = address(port, "/?code=abc#state=xyz&token=1");
  const CurlResult callback = curl({"-H", "Full-Url: " + full, address(port, "/cb")});
  EXPECT_EQ(callback.exit_code, kCurlEmptyReply);  // closed without an answer
  EXPECT_EQ(callback.output, "");

  expect_single_url_event(full);
  EXPECT_TRUE(stopped(port));
  EXPECT_EQ(app_.emits().size(), 1u);
}

TEST_F(OAuthListener, TriesPortsInOrder) {
  PortHolder taken;
  ASSERT_TRUE(taken.ok());
  const uint16_t second = free_port();
  EXPECT_EQ(start({{"ports", {taken.port(), second}}}), second);
}

TEST_F(OAuthListener, AllPortsTakenFailsWithTheLastError) {
  PortHolder first;
  PortHolder second;
  CommandResult answer = command("start", {{"config", {{"ports", {first.port(), second.port()}}}}});
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(is_os_error(answer.error().message, kInUse)) << answer.error().message;
}

TEST_F(OAuthListener, EmptyPortListCannotResolve) {
  CommandResult answer = command("start", {{"config", {{"ports", Json::array()}}}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "could not resolve to any addresses");
}

TEST_F(OAuthListener, RefusesMalformedSettings) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"config", 5}}, "`config` must be an object"},
      {{{"config", {{"ports", "4000"}}}}, "`config.ports`"},
      {{{"config", {{"ports", {70000}}}}}, "`config.ports`"},
      {{{"config", {{"ports", {-1}}}}}, "`config.ports`"},
      {{{"config", {{"ports", {1.5}}}}}, "`config.ports`"},
      {{{"config", {{"response", 1}}}}, "`config.response`"},
      {{{"config", {{"redirect_uri", {"x"}}}}}, "`config.redirect_uri` must be a text"},
      // A line break would let the page add headers of its own to the answer.
      {{{"config", {{"redirect_uri", "https://a.example/\r\nSet-Cookie: s=1"}}}},
       "must not contain CR, LF or NUL"},
      {{{"config", {{"redirect_uri", "https://a.example/\nX: 1"}}}},
       "must not contain CR, LF or NUL"},
      {{{"config", {{"redirect_uri", "https://a.example/\rX: 1"}}}},
       "must not contain CR, LF or NUL"},
  };
  for (const auto& [args, expected] : cases) {
    CommandResult answer = command("start", args);
    ASSERT_FALSE(answer.ok()) << args.dump();
    EXPECT_NE(answer.error().message.find(expected), std::string::npos)
        << args.dump() << " -> " << answer.error().message;
  }
}

TEST_F(OAuthListener, ScriptHostFollowsTheHostHeader) {
  const uint16_t port = start();
  const std::string port_text = std::to_string(port);
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"Host: localhost:" + port_text, "localhost"},
      {"Host: localhost", "localhost"},
      {"Host: 127.0.0.1:" + port_text, "127.0.0.1"},
      {"Host: example.localhost", "127.0.0.1"},
      {"Host:", "127.0.0.1"},  // curl then sends no Host header at all
  };
  for (const auto& [header, host] : cases) {
    const CurlResult page = curl({"-H", header, address(port)});
    EXPECT_EQ(page.output, default_page(port, host)) << header;
  }
  EXPECT_TRUE(app_.emits().empty());
}

TEST_F(OAuthListener, RedirectUriAnswersAtOnceAndReportsPathAndQuery) {
  const uint16_t port = start({{"redirect_uri", "https://app.example/signed-in?from=listener"}});
  const CurlResult redirect = curl({address(port, "/callback?code=abc&state=x%20y")});
  EXPECT_EQ(redirect.exit_code, 0);
  EXPECT_EQ(redirect.output,
            "HTTP/1.1 302 Found\r\nLocation: https://app.example/signed-in?from=listener\r\n"
            "Content-Length: 0\r\n\r\n");
  expect_single_url_event(address(port, "/callback?code=abc&state=x%20y"));
  EXPECT_TRUE(stopped(port));
}

TEST_F(OAuthListener, OtherRequestsGetThePageAndTheListenerKeepsWaiting) {
  const uint16_t port = start();
  EXPECT_EQ(curl({address(port, "/favicon.ico")}).output, default_page(port));
  // /cb without the header, as when the script could not set it.
  EXPECT_EQ(curl({address(port, "/cb")}).output, default_page(port));
  EXPECT_TRUE(app_.wait_for_log(
      "Client fetched callback path but the request didn't contain the expected header."));
  EXPECT_EQ(curl({"-X", "POST", "--data", "x", address(port, "/exit/")}).output,
            default_page(port));
  EXPECT_TRUE(app_.emits().empty());
  EXPECT_FALSE(nothing_listens(port));

  const std::string full = address(port, "/#done");
  curl({"-H", "Full-Url: " + full, address(port, "/cb")});
  expect_single_url_event(full);
}

TEST_F(OAuthListener, ExitStopsWithoutAnEvent) {
  const uint16_t port = start();
  EXPECT_EQ(curl({address(port, "/exit")}).exit_code, kCurlEmptyReply);
  EXPECT_TRUE(stopped(port));
  EXPECT_TRUE(app_.emits().empty());

  CommandResult later = command("cancel", {{"port", port}});
  ASSERT_FALSE(later.ok());
  EXPECT_TRUE(is_os_error(later.error().message, kRefused)) << later.error().message;
  EXPECT_EQ(start({{"ports", {port}}}), port);  // the port is free again
}

TEST_F(OAuthListener, CancelStopsWithoutAnEvent) {
  const uint16_t port = start();
  CommandResult cancelled = command("cancel", {{"port", port}});
  ASSERT_TRUE(cancelled.ok()) << cancelled.error().message;
  EXPECT_TRUE(cancelled->is_null());
  EXPECT_TRUE(stopped(port));
  EXPECT_TRUE(app_.emits().empty());

  CommandResult again = command("cancel", {{"port", port}});
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(is_os_error(again.error().message, kRefused)) << again.error().message;
  EXPECT_EQ(start({{"ports", {port}}}), port);

  for (const Json& args : {Json::object(), Json{{"port", "4000"}}, Json{{"port", 65536}}}) {
    EXPECT_FALSE(command("cancel", args).ok()) << args.dump();
  }
}

// With `redirect_uri` the address is made from the request target, so a target that is not
// "/path?query" would name another host ("http://127.0.0.1:PORT@evil.example/cb"). Such requests
// get no answer and the listener goes on waiting for the browser.
TEST_F(OAuthListener, RedirectUriCapturesOnlyOriginFormTargets) {
  const uint16_t port = start({{"redirect_uri", "https://app.example/"}});
  const std::vector<std::string> requests = {
      "GET @evil.example/cb?code=X HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "GET http://evil.example/cb?code=X HTTP/1.1\r\nHost: evil.example\r\n\r\n",
      "GET evil.example/cb?code=X HTTP/1.1\r\n\r\n",
      "CONNECT evil.example:443 HTTP/1.1\r\nHost: evil.example:443\r\n\r\n",
      "OPTIONS * HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
  };
  for (const std::string& request : requests) {
    Client client(port);
    client.send_all(request);
    bool closed = false;
    EXPECT_EQ(client.read_until_closed(&closed), "") << request;
    EXPECT_TRUE(closed) << request;
  }
  EXPECT_TRUE(app_.emits().empty());
  EXPECT_FALSE(nothing_listens(port));

  // "//" starts a path too: the host stays the listener's.
  const CurlResult redirect = curl({"--path-as-is", address(port, "//evil.example/cb?code=Y")});
  EXPECT_EQ(redirect.exit_code, 0);
  expect_single_url_event(address(port, "//evil.example/cb?code=Y"));
  EXPECT_TRUE(stopped(port));
}

// Cancel stops only listeners that this plug-in started and that still run; it never connects
// anywhere, so a program that holds the port meanwhile gets nothing.
TEST_F(OAuthListener, CancelNeverTouchesAPortThatIsNotOurs) {
  const auto nothing_arrives = [](const PortHolder& holder) {
    return platform::testing::nothing_arrives(holder.fd());
  };
  PortHolder foreign;
  ASSERT_TRUE(foreign.ok());
  CommandResult refused = command("cancel", {{"port", foreign.port()}});
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(is_os_error(refused.error().message, kRefused)) << refused.error().message;

  // A port that was ours: once its listener stopped, another program may bind it.
  const uint16_t port = start();
  ASSERT_TRUE(command("cancel", {{"port", port}}).ok());
  ASSERT_TRUE(stopped(port));
  PortHolder rebound(port);
  ASSERT_TRUE(rebound.ok());
  EXPECT_FALSE(command("cancel", {{"port", port}}).ok());

  // Barrier: a listener of ours that was cancelled after them has stopped.
  const uint16_t barrier = start();
  ASSERT_TRUE(command("cancel", {{"port", barrier}}).ok());
  ASSERT_TRUE(stopped(barrier));
  EXPECT_TRUE(nothing_arrives(foreign));
  EXPECT_TRUE(nothing_arrives(rebound));
  EXPECT_TRUE(app_.emits().empty());
}

// A page can start listeners in a loop: each web view keeps its newest few, and starting one
// more stops its oldest without an event. Other web views' listeners are left alone.
TEST_F(OAuthListener, EachWebViewKeepsItsNewestListeners) {
  const uint16_t other = start(nullptr, "quick");
  std::vector<uint16_t> ports;
  for (std::size_t i = 0; i < kListenersPerWebview + 2; ++i)
    ports.push_back(start(nullptr, "main"));
  EXPECT_TRUE(stopped(ports[0]));
  EXPECT_TRUE(stopped(ports[1]));
  for (std::size_t i = 2; i < ports.size(); ++i)
    EXPECT_FALSE(nothing_listens(ports[i])) << i;
  EXPECT_FALSE(nothing_listens(other));
  EXPECT_FALSE(command("cancel", {{"port", ports[0]}}).ok());

  // A stopped or cancelled listener frees its place.
  ASSERT_TRUE(command("cancel", {{"port", ports[2]}}).ok());
  const uint16_t next = start(nullptr, "main");
  EXPECT_FALSE(nothing_listens(ports[3]));
  EXPECT_FALSE(nothing_listens(next));

  curl({"-H", "Full-Url: " + address(ports.back(), "/#newest"), address(ports.back(), "/cb")});
  expect_single_url_event(address(ports.back(), "/#newest"));
}

// The four stop bytes, sent by any client, end the listener like a cancel; anywhere but at the
// start they are no signal (see HostileClients).
TEST_F(OAuthListener, StopBytesStopWithoutAnEvent) {
  const uint16_t port = start();
  Client client(port);
  client.send_all(std::string_view(oauth::kStopSignal.data(), oauth::kStopSignal.size()));
  EXPECT_TRUE(stopped(port));
  EXPECT_TRUE(app_.emits().empty());
  EXPECT_FALSE(command("cancel", {{"port", port}}).ok());
}

TEST_F(OAuthListener, ListenersAreIndependent) {
  const uint16_t first = start();
  const uint16_t second = start();
  const uint16_t third = start({{"redirect_uri", "https://app.example/"}});
  ASSERT_TRUE(command("cancel", {{"port", second}}).ok());
  EXPECT_TRUE(stopped(second));
  EXPECT_FALSE(nothing_listens(first));
  curl({address(third, "/r?x=1")});
  curl({"-H", "Full-Url: " + address(first, "/a"), address(first, "/cb")});
  const auto emitted = app_.wait_for_emits(2);
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].payload, Json(address(third, "/r?x=1")).dump());
  EXPECT_EQ(emitted[1].payload, Json(address(first, "/a")).dump());
}

TEST_F(OAuthListener, ResponseTextIsShownWithTheScriptAndAWarning) {
  const uint16_t port = start({{"response", "Signed in. You can close this tab."}});
  EXPECT_EQ(curl({address(port)}).output,
            page_answer("<head>" + oauth::callback_script("127.0.0.1", port) +
                        "</head>Signed in. You can close this tab."));
  EXPECT_TRUE(app_.wait_for_log(
      "`response` does not contain a body or head element. Prepending a head element..."));
  bool warned_as_warning = false;
  for (const auto& record : app_.logs()) {
    if (record.message.starts_with("`response`")) {
      warned_as_warning = record.level == LogLevel::warn && record.target == "oauth";
    }
  }
  EXPECT_TRUE(warned_as_warning);
}

TEST_F(OAuthListener, ConfiguredResponseServesWhenThePagePassesNone) {
  app_.mutable_context().config.plugins["oauth"] = "<body>Configured</body>";
  ASSERT_TRUE(plugin_.initialize(app_).ok());
  const uint16_t configured = start();
  EXPECT_EQ(curl({address(configured)}).output,
            page_answer("<head>" + oauth::callback_script("127.0.0.1", configured) +
                        "</head><body>Configured</body>"));
  const uint16_t own = start({{"response", "<head></head>Own"}});
  EXPECT_EQ(curl({address(own)}).output,
            page_answer("<head>" + oauth::callback_script("127.0.0.1", own) + "</head>Own"));
}

TEST_F(OAuthListener, EmptyCaptureStopsWithoutAnEvent) {
  const uint16_t port = start();
  Client client(port);
  client.send_all("GET /cb HTTP/1.1\r\nHost: 127.0.0.1\r\nFull-Url: \r\n\r\n");
  EXPECT_TRUE(stopped(port));
  EXPECT_TRUE(app_.emits().empty());
}

// Any local program can send a Full-Url header; only what a real redirect's page reports, an
// address on the listener's own origin, reaches the page. Anything else ends the listener like
// an empty capture, without an event.
TEST_F(OAuthListener, FullUrlOffTheListenersOriginIsDropped) {
  const std::vector<std::string> foreign = {
      "javascript:alert(1)//?code=X",
      "https://127.0.0.1:{port}/?code=X",
      "http://127.0.0.1:{other}/?code=X",
      "http://localhost:{other}/?code=X",
      "http://127.0.0.2:{port}/?code=X",
      "http://[::1]:{port}/?code=X",
      "http://evil.example:{port}/?code=X",
      "http://127.0.0.1:{port}@evil.example/?code=X",
      "http://user@127.0.0.1:{port}/?code=X",
      // What a URL parser drops or encodes, and a browser's address never holds.
      "http://127.0.0.1:{port}/\tjavascript:x?code=X",
      "http://127.0.0.1:{port}/ x?code=X",
      "file:///etc/passwd",
      "not an address",
  };
  for (const std::string& pattern : foreign) {
    const uint16_t port = start();
    const std::string text = with_port(pattern, port);
    Client client(port);
    client.send_all("GET /cb HTTP/1.1\r\nHost: 127.0.0.1\r\nFull-Url: " + text + "\r\n\r\n");
    EXPECT_TRUE(stopped(port)) << text;
  }
  EXPECT_TRUE(app_.emits().empty());
}

TEST_F(OAuthListener, FullUrlOnTheListenersOriginIsReportedAsSent) {
  const std::vector<std::string> own = {
      "http://127.0.0.1:{port}/?code=abc#state=1",
      "http://localhost:{port}/cb?code=abc",
      "http://LOCALHOST:{port}/",  // the same origin, reported as sent
      "http://127.0.0.1:{port}",
  };
  std::size_t reported = 0;
  for (const std::string& pattern : own) {
    const uint16_t port = start();
    const std::string text = with_port(pattern, port);
    curl({"-H", "Full-Url: " + text, address(port, "/cb")});
    const auto emitted = app_.wait_for_emits(++reported);
    ASSERT_EQ(emitted.size(), reported) << text;
    EXPECT_EQ(emitted.back().event, "oauth://url");
    EXPECT_EQ(emitted.back().payload, Json(text).dump());
    EXPECT_TRUE(stopped(port));
  }
}

TEST_F(OAuthListener, FullUrlThatIsNotUtf8IsReportedWithReplacements) {
  const uint16_t port = start();
  Client client(port);
  client.send_all("GET /cb HTTP/1.1\r\nFull-Url: " + address(port, "/\xff\xfe?q=\xc3#\xe2\x82") +
                  "\r\n\r\n");
  expect_single_url_event(address(port, "/\uFFFD\uFFFD?q=\uFFFD#\uFFFD"));
  EXPECT_TRUE(stopped(port));
}

TEST_F(OAuthListener, FailedEmitIsLogged) {
  app_.fail_emits("no web view is listening");
  const uint16_t port = start();
  curl({"-H", "Full-Url: " + address(port, "/x"), address(port, "/cb")});
  EXPECT_TRUE(app_.wait_for_log("Error emitting oauth://url event: no web view is listening"));
  EXPECT_TRUE(stopped(port));
}

TEST_F(OAuthListener, PluginGoingAwayStopsItsListeners) {
  uint16_t port = 0;
  std::optional<Client> silent;  // a connection in progress does not hold it either
  {
    OAuthPlugin plugin;
    CommandResult answer = platform::testing::invoke_now(plugin, app_, "start", Json::object());
    ASSERT_TRUE(answer.ok());
    port = answer->get<uint16_t>();
    silent.emplace(port);
    ASSERT_TRUE(silent->connected());
  }
  EXPECT_TRUE(nothing_listens(port));
  EXPECT_TRUE(app_.emits().empty());
}

// Clients that a local program could send before the browser comes back. None of them may
// stop the listener or hold it, and the browser's redirect afterwards is reported once.
class HostileClients : public OAuthListener {
 protected:
  HostileClients() : OAuthListener(limits()) {}
  static oauth::ListenerLimits limits() {
    oauth::ListenerLimits limits;
    limits.read_timeout = std::chrono::seconds(120);  // longer than the whole test
    return limits;
  }
};

TEST_F(HostileClients, DoNotPreventTheRealRedirect) {
  const uint16_t port = start();

  // Connects and sends nothing, for the whole test.
  Client silent(port);
  ASSERT_TRUE(silent.connected());

  // A thousand connections of garbage, fifty open at a time.
  std::mt19937 random(7);
  for (int batch = 0; batch < 20; ++batch) {
    std::vector<Client> clients;
    for (int i = 0; i < 50; ++i) {
      clients.emplace_back(port);
      ASSERT_TRUE(clients.back().connected());
      std::string garbage(1 + random() % 600, '\0');
      for (char& c : garbage)
        c = static_cast<char>(random() % 256);
      if (garbage[0] == '\x1b')
        garbage[0] = 'x';  // never the stop signal by chance
      clients.back().send_all(garbage);
    }
  }

  {  // A 1 MiB request: only the first read is looked at, and that head is not whole.
    Client big(port);
    std::string request = "GET /cb?" + std::string(1 << 20, 'a') +
                          " HTTP/1.1\r\nFull-Url: http://127.0.0.1/big\r\n\r\n";
    big.send_all(request);
    bool closed = false;
    big.read_until_closed(&closed);
    EXPECT_TRUE(closed);
  }
  {  // A head in two writes: the listener reads once, so it never sees the end.
    Client split(port);
    split.send_all("GET /cb HTTP/1.1\r\nHost: 127.0.0.1\r\nFull-Url: http://127.0.0.1/split\r\n");
    bool closed = false;
    EXPECT_EQ(split.read_until_closed(&closed), "");
    EXPECT_TRUE(closed);
    split.send_all("\r\n");
  }
  {  // 33 headers.
    Client many(port);
    std::string request = "GET /cb HTTP/1.1\r\nFull-Url: http://127.0.0.1/many\r\n";
    for (int i = 0; i < 32; ++i)
      request += "X-" + std::to_string(i) + ": 1\r\n";
    many.send_all(request + "\r\n");
    bool closed = false;
    EXPECT_EQ(many.read_until_closed(&closed), "");
    EXPECT_TRUE(closed);
  }
  {  // A TLS client hello on the plain port.
    Client tls(port);
    tls.send_all(std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11));
    bool closed = false;
    tls.read_until_closed(&closed);
    EXPECT_TRUE(closed);
  }
  {  // The stop signal only counts at the start.
    Client late(port);
    late.send_all(std::string("GET / HTTP/1.1\r\n\x1b\x00\x04\x18\r\n\r\n", 24));
    bool closed = false;
    late.read_until_closed(&closed);
    EXPECT_TRUE(closed);
  }

  EXPECT_TRUE(app_.emits().empty());
  EXPECT_FALSE(nothing_listens(port));

  const std::string full = address(port, "/?code=real#state=1");
  const CurlResult callback = curl({"-H", "Full-Url: " + full, address(port, "/cb")});
  EXPECT_EQ(callback.exit_code, kCurlEmptyReply);
  expect_single_url_event(full);
  EXPECT_TRUE(stopped(port));
  EXPECT_EQ(app_.emits().size(), 1u);
}

// The 30 minutes of a listener's life, shortened: it stops without an event, whatever its
// clients are doing.
class ShortLived : public OAuthListener {
 protected:
  ShortLived() : OAuthListener(limits()) {}
  static oauth::ListenerLimits limits() {
    oauth::ListenerLimits limits;
    limits.lifetime = std::chrono::milliseconds(500);
    return limits;
  }
};

TEST_F(ShortLived, StopsAtTheEndOfItsLifetime) {
  EXPECT_EQ(oauth::ListenerLimits{}.lifetime, std::chrono::minutes(30));
  const uint16_t idle = start();
  const uint16_t busy = start();
  Client silent(busy);
  ASSERT_TRUE(silent.connected());
  EXPECT_TRUE(stopped(idle));
  EXPECT_TRUE(stopped(busy));
  EXPECT_TRUE(app_.emits().empty());
  EXPECT_FALSE(command("cancel", {{"port", idle}}).ok());
}

class SilentClients : public OAuthListener {
 protected:
  SilentClients() : OAuthListener(limits()) {}
  static oauth::ListenerLimits limits() {
    oauth::ListenerLimits limits;
    limits.read_timeout = std::chrono::milliseconds(200);
    limits.max_pending = 4;
    return limits;
  }
};

TEST_F(SilentClients, AreClosedAfterTheReadTimeout) {
  const uint16_t port = start();
  Client silent(port);
  bool closed = false;
  EXPECT_EQ(silent.read_until_closed(&closed), "");
  EXPECT_TRUE(closed);
  EXPECT_FALSE(nothing_listens(port));
}

TEST_F(SilentClients, BeyondTheLimitTheOldestIsDropped) {
  const uint16_t port = start();
  std::vector<Client> silent;
  for (int i = 0; i < 6; ++i)
    silent.emplace_back(port);
  bool closed = false;
  silent.front().read_until_closed(&closed, std::chrono::seconds(30));
  EXPECT_TRUE(closed);
  const std::string full = address(port, "/#after");
  curl({"-H", "Full-Url: " + full, address(port, "/cb")});
  expect_single_url_event(full);
}

#ifndef _WIN32
// Windows has no limit on a process's sockets to lower: this one is for POSIX systems.
// Out of file descriptors, accept fails for as long as the condition lasts while the
// connection stays queued. The listener must neither spin on it nor give up.
TEST_F(OAuthListener, AcceptErrorsNeitherSpinNorStopIt) {
  const uint16_t port = start();
  Client queued;  // its descriptor exists before the limit is lowered

  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit lowered = original;
  lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

  const bool connected = queued.connect_to(port);
  const bool saw_error = app_.wait_for_log("accepting a connection failed");
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto window_start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a measuring window
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const auto window = std::chrono::steady_clock::now() - window_start;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);

  ASSERT_TRUE(connected);
  EXPECT_TRUE(saw_error);
  auto cpu = [](const rusage& usage) {
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  };
  EXPECT_LT(cpu(after) - cpu(before), window / 4) << "the listener spins on accept errors";

  // Once descriptors are back, the queued connection is served.
  const std::string full = address(port, "/#queued");
  queued.send_all("GET /cb HTTP/1.1\r\nFull-Url: " + full + "\r\n\r\n");
  expect_single_url_event(full);
}
#endif

}  // namespace
}  // namespace platform::plugins
