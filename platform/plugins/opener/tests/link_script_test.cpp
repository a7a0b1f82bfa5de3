// The link-click interception script in a real browser engine: a page in headless chromium
// with the script as the shell injects it, a stand-in bridge that records invocations, and
// clicks of every kind that matters. The page writes what happened into itself, and chromium
// prints the document when it is done.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/plugins/oauth/tests/chromium.h"
#include "platform/plugins/opener/opener_plugin.h"

namespace platform::plugins {
namespace {

using platform::testing::Chromium;
using platform::testing::TempDir;

// The stand-in bridge, then a test driver that clicks and records. Its own click listener is
// registered after the script's, as page code is, and stops every navigation.
constexpr std::string_view kDriver = R"JS(
window.__calls = [];
window.__errors = [];
window.addEventListener("error", function (e) { __errors.push(String(e.message)); });
window.addEventListener("unhandledrejection", function (e) { __errors.push("rejection"); });
window.__shell__ = {
  invoke: function (command, args) {
    __calls.push({ command: command, url: args.url, keys: Object.keys(args) });
    return Promise.reject(new Error("refused"));
  },
};
)JS";

// The page under test. Each anchor's id is, for the most part, also its key in the results.
// click() resets `lastPrevented` to null, dispatches synchronously and then reads the calls added
// since, so every entry belongs to one click. The page's window listener notes defaultPrevented
// before it calls preventDefault() itself; the other way round, each click would look intercepted.
// An event that never reached the window leaves null, which matches neither true nor false in the
// checks. The second base element is removed again, so that its target does not reach later
// clicks.
constexpr std::string_view kBody = R"HTML(
<a id="blank_https" target="_blank" href="https://doi.org/10.1/x?a=1&b=2#f">a</a>
<a id="blank_http" target="_blank" href="http://example.com/a">a</a>
<a id="blank_mailto" target="_blank" href="mailto:someone@example.com">a</a>
<a id="blank_tel" target="_blank" href="tel:+441234567">a</a>
<a id="blank_javascript" target="_blank" href="javascript:void(0)">a</a>
<a id="blank_file" target="_blank" href="file:///etc/hosts">a</a>
<a id="blank_relative" target="_blank" href="page.html?x=1">a</a>
<a id="blank_no_href" target="_blank">a</a>
<a id="named_target" target="other" href="https://doi.org/named">a</a>
<a id="plain" href="https://doi.org/plain">a</a>
<A id="upper" TARGET="_blank" HREF="https://doi.org/upper">a</A>
<a id="nested" target="_blank" href="https://doi.org/nested"><span><b id="nested_inner">x</b></span></a>
<a id="prevented" target="_blank" href="https://doi.org/prevented"
   onclick="event.preventDefault()">a</a>
<a id="empty_target" target="" href="https://doi.org/empty-target">a</a>
<a id="base_only" href="https://doi.org/base-only">a</a>
<svg><a id="svg_link" target="_blank" href="https://doi.org/svg"><text id="svg_text">t</text></a></svg>
<div id="shadow_host"></div>
<pre id="result"></pre>
<script>
var host = document.getElementById("shadow_host").attachShadow({ mode: "open" });
host.innerHTML = '<a target="_blank" href="https://doi.org/shadow"><span id="inner">s</span></a>';

var lastPrevented = null;
window.addEventListener("click", function (e) { lastPrevented = e.defaultPrevented; e.preventDefault(); });

function click(target, init) {
  var before = __calls.length;
  lastPrevented = null;
  var options = { bubbles: true, cancelable: true, composed: true, button: 0 };
  for (var k in init || {}) options[k] = init[k];
  target.dispatchEvent(new MouseEvent("click", options));
  var calls = __calls.slice(before);
  return { prevented: lastPrevented, urls: calls.map(function (c) { return c.url; }),
           commands: calls.map(function (c) { return c.command + ":" + c.keys.join(","); }) };
}
function byId(id) { return document.getElementById(id); }

var results = {};
["blank_https", "blank_http", "blank_mailto", "blank_tel", "blank_javascript", "blank_file",
 "blank_relative", "blank_no_href", "named_target", "plain", "upper", "prevented",
 "empty_target", "svg_link"].forEach(function (id) { results[id] = click(byId(id)); });
results.nested = click(byId("nested_inner"));
results.svg_text = click(byId("svg_text"));
results.shadow = click(host.getElementById("inner"));
results.plain_ctrl = click(byId("plain"), { ctrlKey: true });
results.plain_shift = click(byId("plain"), { shiftKey: true });
results.blank_meta = click(byId("blank_https"), { metaKey: true });
results.blank_alt = click(byId("blank_https"), { altKey: true });
results.blank_ctrl_alt = click(byId("blank_https"), { ctrlKey: true, altKey: true });
results.middle_button = click(byId("blank_https"), { button: 1 });
results.plain_ctrl_middle = click(byId("plain"), { ctrlKey: true, button: 1 });

var base = document.createElement("base");
base.setAttribute("target", "_blank");
document.head.appendChild(base);
results.base_blank = click(byId("base_only"));
results.base_overridden_by_empty = click(byId("empty_target"));
base.remove();

var shell = window.__shell__;
delete window.__shell__;
results.no_bridge = click(byId("blank_https"));
window.__shell__ = shell;

// Rejections and errors surface only after this task; report after a short while.
setTimeout(function () {
  results.errors = __errors;
  document.getElementById("result").textContent = JSON.stringify(results);
}, 300);
</script>
)HTML";

// Undoes the escaping that the browser applies when it prints the text of the result element, so
// that it parses as JSON again. An address with "a=1&b=2" is printed as "a=1&amp;b=2" and comes
// back with its plain "&".
std::string unescape_html(std::string text) {
  // "&amp;" comes last on purpose. A text that held "&lt;" is printed as "&amp;lt;"; turning
  // "&amp;" back first would produce a new "&lt;", which a later step would wrongly turn into "<".
  const std::pair<std::string_view, std::string_view> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, entity.size(), character);
    }
  }
  return text;
}

// Loads the page once for the whole suite and lets each test read its part of the parsed results.
// The tests click nothing themselves, so a new case needs a click in kBody as well as a check
// here.
class LinkInterception : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves `results_` null; SetUp() then fails each test with the hint on how to install the
    // browser.
    if (!platform::testing::have_chromium())
      return;
    TempDir dir;
    const std::string page = dir.path() + "/page.html";
    FILE* file = fopen(page.c_str(), "w");
    // A failed ASSERT returns from this function only. The tests still run, and SetUp() stops them
    // because `results_` is still null.
    ASSERT_NE(file, nullptr);
    // The order matters. The interception script comes before the driver and the body, so its
    // listener is registered ahead of the page's, and the bridge does not exist yet when it loads.
    // The base address makes the relative link "page.html?x=1" resolve against /dir/ of that host
    // instead of the temporary file's folder.
    const std::string html =
        "<!doctype html><html><head><base href=\"https://base.example/dir/\"><script>" +
        std::string(OpenerPlugin::link_interception_script()) + "</script><script>" +
        std::string(kDriver) + "</script></head><body>" + std::string(kBody) + "</body></html>";
    fwrite(html.data(), 1, html.size(), file);
    // Closing flushes the buffered text, so the browser started next finds the complete page.
    fclose(file);

    // The page reports from a timer of 300 ms. The budget of 5000 ms of virtual time lets that
    // timer fire before the document is printed.
    Chromium browser({"--dump-dom", "--virtual-time-budget=5000", "file://" + page});
    ASSERT_EQ(browser.wait(std::chrono::seconds(120)), 0) << "see " << browser.log_path();
    // Reads the printed document back from the browser's log, in blocks. A log that cannot be
    // opened gives an empty text, which the search for the result element below then reports.
    const std::string output = [&] {
      std::string text;
      if (FILE* log = fopen(browser.log_path().c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, log)) > 0)
          text.append(buffer, n);
        fclose(log);
      }
      return text;
    }();
    const std::string open = "<pre id=\"result\">";
    // The log may hold other output too, so the result is found by its opening tag. The tag's
    // length is added below to step from the tag to the text behind it.
    const std::size_t start = output.find(open);
    ASSERT_NE(start, std::string::npos) << output;
    const std::size_t end = output.find("</pre>", start);
    // Parsed with exceptions off: text that is not JSON, as when the page never reported, becomes
    // a discarded value that SetUp() rejects. The object is owned by the suite and freed in
    // TearDownTestSuite().
    results_ = new Json(
        Json::parse(unescape_html(output.substr(start + open.size(), end - start - open.size())),
                    nullptr, false));
  }
  static void TearDownTestSuite() {
    delete results_;
    results_ = nullptr;
  }
  // A missing browser is a failure and not a skip, so the suite cannot pass without having run.
  // The checks go from cause to consequence, which puts the most useful message first.
  void SetUp() override {
    ASSERT_TRUE(platform::testing::have_chromium())
        << platform::testing::kChromium << " is missing: apt-get install chromium";
    ASSERT_NE(results_, nullptr);
    ASSERT_FALSE(results_->is_discarded());
  }

  // Relies on SetUp() having checked the pointer. at() throws for a name that the page did not
  // record, so a mistyped name fails the test instead of comparing against null.
  static const Json& result(const char* name) { return results_->at(name); }

  // Intercepted: the default action prevented and exactly one open_url with `url`.
  static void expect_opened(const char* name, const std::string& url) {
    SCOPED_TRACE(name);
    EXPECT_EQ(result(name).at("prevented"), true);
    // Comparing against an array of one also fails when the click was sent twice.
    EXPECT_EQ(result(name).at("urls"), Json::array({url}));
    // The page records the command and the names of its arguments as "command:names", so this
    // shows that `url` is the sole argument and no `with` goes along.
    EXPECT_EQ(result(name).at("commands"), Json::array({"plugin:opener|open_url:url"}));
  }
  static void expect_left_alone(const char* name) {
    SCOPED_TRACE(name);
    // Read by the page's own listener before it stops the navigation, so false means that nobody
    // ahead of it had touched the click.
    EXPECT_EQ(result(name).at("prevented"), false);
    EXPECT_EQ(result(name).at("urls"), Json::array());
  }

  static inline Json* results_ = nullptr;
};

// The address sent is the resolved one, as blank_relative shows. Upper-case markup makes no
// difference, because the HTML parser lower-cases tag and attribute names.
TEST_F(LinkInterception, BlankLinksOfTheFourProtocolsGoToTheOpener) {
  expect_opened("blank_https", "https://doi.org/10.1/x?a=1&b=2#f");
  expect_opened("blank_http", "http://example.com/a");
  expect_opened("blank_mailto", "mailto:someone@example.com");
  expect_opened("blank_tel", "tel:+441234567");
  expect_opened("blank_relative", "https://base.example/dir/page.html?x=1");
  expect_opened("upper", "https://doi.org/upper");
}

TEST_F(LinkInterception, OtherProtocolsAndLinksWithoutAddressTakeTheirCourse) {
  expect_left_alone("blank_javascript");
  expect_left_alone("blank_file");
  expect_left_alone("blank_no_href");
}

// A target with a name of its own, such as "other", counts as a plain link here; it is the
// modifier keys that turn a plain click into one for a new window or tab.
TEST_F(LinkInterception, PlainLinksOnlyWithCtrlOrShift) {
  expect_left_alone("plain");
  expect_left_alone("named_target");
  expect_opened("plain_ctrl", "https://doi.org/plain");
  expect_opened("plain_shift", "https://doi.org/plain");
}

TEST_F(LinkInterception, MetaAltOtherButtonsAndPreventedClicksAreLeftAlone) {
  expect_left_alone("blank_meta");
  expect_left_alone("blank_alt");
  // Ctrl alone would make a click count, but Alt held with it still rules the click out.
  expect_left_alone("blank_ctrl_alt");
  expect_left_alone("middle_button");
  expect_left_alone("plain_ctrl_middle");
  // Only the calls are checked: the anchor's own onclick has prevented the default, so `prevented`
  // is true without the script's doing.
  EXPECT_EQ(result("prevented").at("urls"), Json::array());
}

// The clicks land on elements inside the anchor. For the one in the shadow tree, a listener
// outside sees the host as the target, so the anchor can be found only through the event's path.
// An SVG link's `href` property is an object and not a string, yet the address sent must be the
// plain text.
TEST_F(LinkInterception, FindsTheAnchorOnTheComposedPath) {
  expect_opened("nested", "https://doi.org/nested");
  expect_opened("shadow", "https://doi.org/shadow");
  expect_opened("svg_link", "https://doi.org/svg");
  expect_opened("svg_text", "https://doi.org/svg");
}

// The page's first base element has an address but no target, so the target has to come from the
// second one. An empty target attribute on the anchor still counts as having one and keeps the
// base's "_blank" from applying.
TEST_F(LinkInterception, BaseTargetCountsUnlessTheAnchorHasATarget) {
  expect_opened("base_blank", "https://doi.org/base-only");
  expect_left_alone("base_overridden_by_empty");
  expect_left_alone("empty_target");
}

TEST_F(LinkInterception, NeverWaitsForOrThrowsFromTheBridge) {
  // Without a bridge the click is still kept from the web view, and nothing is thrown.
  EXPECT_EQ(result("no_bridge").at("prevented"), true);
  // The bridge was deleted for this click and put back afterwards, so there was nothing to receive
  // a call.
  EXPECT_EQ(result("no_bridge").at("urls"), Json::array());
  // The stand-in bridge rejects every call; the script drops the rejections.
  EXPECT_EQ(result("errors"), Json::array());
}

}  // namespace
}  // namespace platform::plugins
