/*
 * Builds one command access table from three plug-in descriptions and five JSON capabilities, then
 * asks it to decide single calls. The descriptions go through generate_catalogue, the resulting
 * catalogue and the enabled capabilities through resolve_json, and decide takes a command name
 * with the caller's window, web view, locality and address. A decision is either a success, which
 * may carry a scope, or an error whose full text the tests compare, so rewording a refusal breaks
 * them. The last test skips this chain and asks a default-constructed table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/access/resolve.h"

namespace platform::access {
namespace {

// The window's title, close and show; the opener's open_url; an "app" plug-in's show_main.
Catalogue catalogue() {
  // The plug-in is described as "core:window", but callers say "plugin:window|title": the table's
  // command names drop the "core:" part.
  const PluginDescription described[] = {
      {"core:window", {"title", "close", "show"}, std::nullopt, {}},
      {"opener", {"open_url"}, std::nullopt, {}},
      {"app", {"show_main"}, std::nullopt, {}},
  };
  auto generated = generate_catalogue(described);
  // ASSERT macros need a function that returns void, so a helper that returns a value has to use
  // EXPECT. The message after it is evaluated only when the check fails.
  EXPECT_TRUE(generated.ok()) << generated.error().message;
  return std::move(generated).value();
}

// main: local title and scoped open_url; anywhere: close, except that quick is denied it;
// web view "pane" in any window: show; the partner site: title in any window.
constexpr std::string_view kCapabilities[] = {
    R"({"identifier": "main", "windows": ["main"], "permissions": ["core:window:allow-title",
        {"identifier": "opener:allow-open-url", "allow": [{"url": "https://x.example/*"}]}]})",
    R"({"identifier": "any", "windows": ["*"], "permissions": ["core:window:allow-close"]})",
    R"({"identifier": "no-quick", "windows": ["quick"], "permissions": ["core:window:deny-close"]})",
    R"({"identifier": "pane", "webviews": ["pane"], "permissions": ["core:window:allow-show"]})",
    R"({"identifier": "partner", "windows": ["*"], "local": false,
        "remote": {"urls": ["https://partner.example/*"]},
        "permissions": ["core:window:allow-title"]})",
};

// Resolves all five capabilities. The flag says whether commands without the "plugin:" prefix are
// also looked up in the table.
std::shared_ptr<const CommandAccessTable> table(bool app_commands_subject_to_table = false) {
  // Defining a capability is not enough: it has to be listed here to count, so a new entry in
  // kCapabilities needs its identifier added.
  std::vector<std::string> enabled{"main", "any", "no-quick", "pane", "partner"};
  ResolveOptions options;
  options.app_commands_subject_to_table = app_commands_subject_to_table;
  auto built = resolve_json(catalogue(), kCapabilities, enabled, options);
  EXPECT_TRUE(built.ok()) << built.error().message;
  // After a failed build the caller still gets a table, an empty one, so the tests can dereference
  // the pointer and the failure recorded above stays the first one reported.
  return built.ok() ? *built : std::make_shared<const CommandAccessTable>();
}

constexpr const char* kLocalUrl = "https://app.example/";
constexpr const char* kEvilUrl = "https://evil.example/page";

// One call and its expected outcome. The local flag is passed as given and not derived from url,
// so a row has to keep the two consistent.
struct DecisionCase {
  const char* command;
  const char* window;
  const char* webview;
  bool local;
  const char* url;
  const char* refusal;  // nullptr: allowed
};

TEST(Decision, Table) {
  const auto access = table();
  // For close in "quick", local content meets both the "*" grant and the denial, and the text says
  // "is denied". The same call from the partner site says "not allowed", because neither
  // capability for close names remote addresses.
  const DecisionCase cases[] = {
      {"plugin:window|title", "main", "main", true, kLocalUrl, nullptr},
      {"plugin:window|title", "quick", "quick", true, kLocalUrl,
       "plugin:window|title not allowed on window \"quick\""},
      {"plugin:window|title", "main", "main", false, kEvilUrl,
       "plugin:window|title not allowed for remote content (\"https://evil.example/page\")"},
      // A remote entry fits content that its pattern matches, in any window; not local content.
      {"plugin:window|title", "quick", "quick", false, "https://partner.example/a", nullptr},
      {"plugin:window|close", "quick", "quick", false, "https://partner.example/a",
       "plugin:window|close not allowed for remote content (\"https://partner.example/a\")"},
      // Denial wins over a grant that also fits.
      {"plugin:window|close", "other", "other", true, kLocalUrl, nullptr},
      {"plugin:window|close", "quick", "quick", true, kLocalUrl,
       "plugin:window|close is denied on window \"quick\""},
      // A web view pattern fits whatever window holds the web view.
      {"plugin:window|show", "other", "pane", true, kLocalUrl, nullptr},
      {"plugin:window|show", "pane", "other", true, kLocalUrl,
       "plugin:window|show not allowed on window \"pane\" (web view \"other\")"},
      // Names the catalogue does not define.
      {"plugin:window|fly", "main", "main", true, kLocalUrl,
       "plugin:window|fly is not a known command"},
      {"plugin:window", "main", "main", true, kLocalUrl, "plugin:window is not a known command"},
      {"plugin:", "main", "main", true, kLocalUrl, "plugin: is not a known command"},
      {"plugin:nowhere|title", "main", "main", true, kLocalUrl,
       "plugin:nowhere|title is not a known command"},
      // Application commands: local content without the table, remote content never.
      {"anything_at_all", "quick", "quick", true, kLocalUrl, nullptr},
      {"show_main", "main", "main", false, kEvilUrl,
       "show_main not allowed for remote content (\"https://evil.example/page\")"},
      {"show_main", "main", "main", false, "",
       "show_main not allowed for remote content (no address)"},
  };
  // All rows share one table, so a row must not depend on the rows before it.
  for (const auto& c : cases) {
    auto decision = access->decide(c.command, {c.window, c.webview, c.local, c.url});
    if (c.refusal == nullptr) {
      EXPECT_TRUE(decision.ok()) << c.command << " in " << c.window << ": "
                                 << decision.error().message;
    } else {
      // The next line reads the error, which exists only after a refusal, so a call that is
      // wrongly allowed ends the test here.
      ASSERT_FALSE(decision.ok()) << c.command << " in " << c.window;
      EXPECT_EQ(decision.error().message, c.refusal);
    }
  }
}

TEST(Decision, ScopedEntryHandsItsScope) {
  const auto access = table();
  auto open = access->decide("plugin:opener|open_url", {"main", "main", true, kLocalUrl});
  ASSERT_TRUE(open.ok());
  ASSERT_NE(open->scope, nullptr);
  // The inline allow list of "main" is the one scope in these capabilities, so it has id 1. The
  // comparison is of pointers: the decision must hand out the table's own scope, not an equal
  // copy.
  EXPECT_EQ(open->scope, access->scope(1));
  EXPECT_EQ(open->scope->allow, (std::vector<Json>{Json{{"url", "https://x.example/*"}}}));
  auto title = access->decide("plugin:window|title", {"main", "main", true, kLocalUrl});
  ASSERT_TRUE(title.ok());
  // A command granted without a scope yields a null pointer, so code that uses the scope has to
  // test for it.
  EXPECT_EQ(title->scope, nullptr);
}

// With the flag set, local content loses its free pass for application commands. The "app" plug-in
// describes show_main, but no capability grants it, so the main window is refused.
TEST(Decision, ApplicationCommandsCanBeSubjectToTheTable) {
  const auto access = table(/*app_commands_subject_to_table=*/true);
  auto unknown = access->decide("show_main", {"main", "main", true, kLocalUrl});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message, "show_main not allowed on window \"main\"");
}

// A default-constructed table knows no commands, so a plug-in command fails as unknown and not as
// ungranted. Its flag for application commands is off, which is why show_main still passes for
// local content.
TEST(Decision, EmptyTableRefusesEveryPluginCommand) {
  const CommandAccessTable empty;
  auto decision = empty.decide("plugin:window|title", {"main", "main", true, kLocalUrl});
  ASSERT_FALSE(decision.ok());
  EXPECT_EQ(decision.error().message, "plugin:window|title is not a known command");
  EXPECT_TRUE(empty.decide("show_main", {"main", "main", true, kLocalUrl}).ok());
}

}  // namespace
}  // namespace platform::access
