/*
 * Turns capabilities into a command access table and inspects its contents directly: the allowed
 * and denied maps, the known commands, the numbered scopes and the plug-in scopes. Most tests pass
 * a single JSON capability to resolve_one, which parses it, enables it and resolves it against a
 * shared catalogue for a named platform. Sets are followed down to permissions, and permissions to
 * commands under their bridge names. Others call resolve or resolve_json themselves to control the
 * catalogue, the enabled list or the raw text. Errors come back as results, so a test checks for
 * success before it reads the table.
 */
#include "platform/core/access/resolve.h"
#include "platform/core/access/description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::access {
namespace {

// A small catalogue as plug-ins describe themselves: "core" naming the default sets of two core
// plug-ins, one of which grants a macOS-only extra; a plug-in with a scoped permission and a
// scope-only one.
Catalogue catalogue() {
  // set_badge is missing from the command list of core:window, so this extra alone brings it into
  // the catalogue. Its platform limit makes the default set of core:window differ between linux
  // and macOS.
  const Permission badge{
      "allow-badge", {"set_badge"}, {}, {}, {}, std::vector<std::string>{"macOS"}, {}};
  // Names no command. With nothing to attach the scope to, resolving puts it on the plug-in
  // instead of on an entry.
  const Permission default_urls{"allow-default-urls",
                                {},
                                {},
                                "common schemes",
                                Scope{{Json{{"url", "mailto:*"}}}, {}},
                                {},
                                {}};
  // Grants the same command as the generated allow-open-url, but with a scope of its own that has
  // both an allow and a deny part.
  const Permission scoped{
      "allow-scoped",
      {"open_url"},
      {},
      {},
      Scope{{Json{{"url", "https://own.example/*"}}}, {Json{{"url", "https://own.example/x"}}}},
      {},
      {}};
  // "core" has no commands and only names other default sets by their qualified names.
  // "allow-badge" is written without a plug-in and refers to core:window itself. close is
  // described but left out of the default set, so a test that wants it must name its permission.
  const PluginDescription described[] = {
      {"core", {}, DefaultSet{false, {}, {"core:window:default", "core:event:default"}}, {}},
      {"core:window", {"title", "close"}, DefaultSet{false, {"title"}, {"allow-badge"}}, {badge}},
      {"core:event", {"listen"}, DefaultSet{true, {}, {}}, {}},
      {"opener", {"open_url"}, std::nullopt, {default_urls, scoped}},
  };
  auto generated = generate_catalogue(described);
  EXPECT_TRUE(generated.ok()) << generated.error().message;
  return std::move(generated).value();
}

// For capabilities that must parse; the tests that expect a parse error call Capability::parse
// themselves.
Capability capability(std::string_view text) {
  auto parsed = Capability::parse(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error().message;
  return std::move(parsed).value();
}

// The platform is fixed to linux unless a test names another, so the results do not depend on the
// machine that runs them.
Result<CommandAccessTable> resolve_one(std::string_view capability_json,
                                       const std::string& platform = "linux") {
  std::vector<Capability> caps{capability(capability_json)};
  // Enables the capability under whatever identifier its text gives, so a test need not repeat it.
  std::vector<std::string> enabled{caps.front().identifier};
  ResolveOptions options;
  options.platform = platform;
  return resolve(catalogue(), caps, enabled, options);
}

// Collects the command names in the map's iteration order; the expected lists are written in that
// order.
std::vector<std::string> keys(const CommandMap& map) {
  std::vector<std::string> out;
  for (const auto& [key, entries] : map)
    out.push_back(key);
  return out;
}

// Follows two levels of sets: core:default to core:window:default to allow-title, which gives
// plugin:window|title, and core:default to core:event:default, which gives plugin:event|listen.
TEST(Resolve, ExpandsNestedSetsIntoBridgeNamesWithOneEntryEach) {
  auto table = resolve_one(R"({"identifier": "c", "windows": ["main"], "local": true,
                                "permissions": ["core:default"]})");
  ASSERT_TRUE(table.ok()) << table.error().message;
  // The macOS-only permission of the inner set is not in force on linux.
  EXPECT_EQ(keys(table->allowed()),
            (std::vector<std::string>{"plugin:event|listen", "plugin:window|title"}));
  const auto& entries = table->allowed().at("plugin:window|title");
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(entries[0].windows.size(), 1u);
  EXPECT_EQ(entries[0].windows[0].text(), "main");
  EXPECT_TRUE(entries[0].webviews.empty());
  EXPECT_TRUE(std::holds_alternative<LocalOrigin>(entries[0].origin));
  // An unscoped grant has no scope id at all, rather than a reserved number.
  EXPECT_FALSE(entries[0].scope_id.has_value());
  EXPECT_TRUE(table->denied().empty());
  EXPECT_TRUE(table->scopes().empty());
  EXPECT_TRUE(table->plugin_scopes().empty());
  EXPECT_FALSE(table->app_commands_subject_to_table());
}

// The same default set as on linux, but here allow-badge is in force and adds set_badge.
TEST(Resolve, PlatformRestrictedPermissionCountsOnItsPlatform) {
  auto table = resolve_one(R"({"identifier": "c", "windows": ["main"],
                                "permissions": ["core:window:default"]})",
                           "macOS");
  ASSERT_TRUE(table.ok()) << table.error().message;
  EXPECT_EQ(keys(table->allowed()),
            (std::vector<std::string>{"plugin:window|set_badge", "plugin:window|title"}));
}

// The capability grants nothing and the platform is linux, yet set_badge is listed: neither grants
// nor platform limits narrow the known commands. A call can therefore be refused as not allowed
// without being reported as unknown.
TEST(Resolve, KnownCommandsAreEveryCommandOfTheCatalogue) {
  auto table = resolve_one(R"({"identifier": "c", "permissions": []})");
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(
      std::vector<std::string>(table->known_commands().begin(), table->known_commands().end()),
      (std::vector<std::string>{"plugin:event|listen", "plugin:opener|open_url",
                                "plugin:window|close", "plugin:window|set_badge",
                                "plugin:window|title"}));
}

// The inline scope of allow-open-url gets id 1 and the built-in scope of allow-scoped gets id 2,
// in the order of the permission list. allow-default-urls has no command, so it takes no id and
// asking for scope 3 gives null.
TEST(Resolve, ScopesGetIdsInOrderAndScopeOnlyPermissionsGoToThePlugin) {
  auto table = resolve_one(R"({"identifier": "c", "windows": ["main"], "permissions": [
      {"identifier": "opener:allow-open-url", "allow": [{"url": "https://a.example/*"}]},
      "opener:allow-scoped",
      "opener:allow-default-urls"]})");
  ASSERT_TRUE(table.ok()) << table.error().message;
  const auto& entries = table->allowed().at("plugin:opener|open_url");
  // Both permissions grant open_url to the same window, but the entries stay apart because their
  // scopes differ; merging them would lose which deny rule belongs to which allow rule.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].scope_id, std::optional<uint64_t>(1));
  EXPECT_EQ(entries[1].scope_id, std::optional<uint64_t>(2));
  ASSERT_EQ(table->scopes().size(), 2u);
  EXPECT_EQ(table->scope(1)->allow, (std::vector<Json>{Json{{"url", "https://a.example/*"}}}));
  EXPECT_TRUE(table->scope(1)->deny.empty());
  EXPECT_EQ(table->scope(2)->deny, (std::vector<Json>{Json{{"url", "https://own.example/x"}}}));
  ASSERT_NE(table->plugin_scope("opener"), nullptr);
  EXPECT_EQ(table->plugin_scope("opener")->allow, (std::vector<Json>{Json{{"url", "mailto:*"}}}));
  EXPECT_EQ(table->scope(3), nullptr);
}

// The permission's scope and the one written in the capability are joined into a single scope with
// id 1: first own.example, then b.example. The inline list adds to the built-in one and does not
// replace it.
TEST(Resolve, InlineScopeFollowsThePermissionsOwn) {
  auto table = resolve_one(R"({"identifier": "c", "windows": ["main"], "permissions": [
      {"identifier": "opener:allow-scoped", "allow": [{"url": "https://b.example/*"}]}]})");
  ASSERT_TRUE(table.ok()) << table.error().message;
  EXPECT_EQ(table->scope(1)->allow, (std::vector<Json>{Json{{"url", "https://own.example/*"}},
                                                       Json{{"url", "https://b.example/*"}}}));
}

// With both local and remote content covered, one permission yields two entries, the local one
// first. A further remote pattern would need its own entry, since a remote origin holds a single
// url pattern.
TEST(Resolve, OneEntryPerOriginKindAndDenialsInTheDeniedMap) {
  auto table = resolve_one(R"({"identifier": "c", "windows": ["w-*"], "webviews": ["pane"],
      "local": true, "remote": {"urls": ["https://partner.example/*"]},
      "permissions": ["core:window:allow-title", "core:window:deny-close"]})");
  ASSERT_TRUE(table.ok()) << table.error().message;
  const auto& entries = table->allowed().at("plugin:window|title");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<LocalOrigin>(entries[0].origin));
  ASSERT_TRUE(std::holds_alternative<RemoteOrigin>(entries[1].origin));
  EXPECT_EQ(std::get<RemoteOrigin>(entries[1].origin).url.text(), "https://partner.example/*");
  // The window and web view patterns are repeated in the remote entry, so an entry can be matched
  // without looking at its neighbours.
  EXPECT_EQ(entries[1].webviews.at(0).text(), "pane");
  EXPECT_EQ(keys(table->denied()), std::vector<std::string>{"plugin:window|close"});
  // A denial must not leave even an empty key in the allowed map.
  EXPECT_EQ(table->allowed().count("plugin:window|close"), 0u);
}

// allow-title is reached twice, once by name and once through core:window:default. Both give the
// same windows, origin and lack of scope, so one entry remains.
TEST(Resolve, SamePermissionTwiceGivesOneEntry) {
  auto table = resolve_one(R"({"identifier": "c", "windows": ["main"],
      "permissions": ["core:window:allow-title", "core:window:default"]})");
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table->allowed().at("plugin:window|title").size(), 1u);
}

// The platform limit sits on the capability here, not on a permission: on linux all its grants
// drop out, and the build still succeeds.
TEST(Resolve, CapabilityForAnotherPlatformGrantsNothing) {
  auto table = resolve_one(R"({"identifier": "c", "windows": ["main"], "platforms": ["windows"],
                                "permissions": ["core:default"]})");
  ASSERT_TRUE(table.ok());
  EXPECT_TRUE(table->allowed().empty());
}

struct ErrorCase {
  const char* capability;
  const char* expected;  // part of the error text
};

// The first three rows have an empty permission list and still fail, so patterns are checked even
// when no entry would use them. The other rows fail while a permission name is looked up.
TEST(Resolve, ErrorsStopTheBuildAndSayWhy) {
  const ErrorCase cases[] = {
      {R"({"identifier": "c", "windows": ["main["], "permissions": []})",
       "invalid glob pattern \"main[\""},
      {R"({"identifier": "c", "webviews": ["[z-a]"], "permissions": []})", "web view pattern"},
      {R"({"identifier": "c", "remote": {"urls": ["https://x/["]}, "permissions": []})",
       "remote pattern"},
      {R"({"identifier": "c", "permissions": ["core:window:allow-nothing"]})",
       "\"core:window:allow-nothing\" is not in the catalogue"},
      {R"({"identifier": "c", "permissions": ["nowhere:allow-x"]})", "unknown plug-in"},
      {R"({"identifier": "c", "permissions": ["allow-title"]})", "does not name its plug-in"},
  };
  for (const auto& c : cases) {
    auto table = resolve_one(c.capability);
    ASSERT_FALSE(table.ok()) << c.capability;
    // Looks for a fragment, so the text around it may change without breaking the test.
    EXPECT_NE(table.error().message.find(c.expected), std::string::npos) << table.error().message;
  }
}

TEST(Resolve, SetThatContainsItselfIsAnError) {
  Catalogue cat;
  // Set a lists b by its bare name and b lists a by its qualified name, so the loop passes through
  // both ways of writing a reference. add accepts the sets; the loop comes to light when they are
  // expanded.
  ASSERT_TRUE(cat.add({"x", {}, {{"a", "", {"b"}}, {"b", "", {"x:a"}}}}));
  std::vector<Capability> caps{capability(R"({"identifier": "c", "permissions": ["x:a"]})")};
  std::vector<std::string> enabled{"c"};
  auto table = resolve(cat, caps, enabled);
  ASSERT_FALSE(table.ok());
  EXPECT_NE(table.error().message.find("contains itself"), std::string::npos);
}

// The enabled list may repeat a name, but it may not name a capability that is not defined, and
// the definitions may not repeat an identifier.
TEST(Resolve, EnabledCapabilitiesMustExistOnceAndOnlyEnabledOnesCount) {
  std::vector<Capability> caps{
      capability(R"({"identifier": "a", "windows": ["main"], "permissions": ["core:default"]})"),
      capability(
          R"({"identifier": "b", "windows": ["x"], "permissions": ["opener:allow-open-url"]})")};
  // Enabling "a" twice must not double its grants: title keeps one entry. "b" is defined but not
  // enabled, so open_url is absent.
  std::vector<std::string> only_a{"a", "a"};
  auto table = resolve(catalogue(), caps, only_a);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table->allowed().count("plugin:opener|open_url"), 0u);
  EXPECT_EQ(table->allowed().at("plugin:window|title").size(), 1u);

  // The valid "a" does not rescue the build; one undefined name makes the whole call fail.
  std::vector<std::string> missing{"a", "nope"};
  auto bad = resolve(catalogue(), caps, missing);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "capability \"nope\" is enabled but not defined");

  // The added capability is an exact copy, and that is still an error: identifiers are compared,
  // not contents.
  caps.push_back(caps.front());
  auto twice = resolve(catalogue(), caps, only_a);
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().message, "capability \"a\" is defined twice");
}

// The rows are missing permissions, an unknown key, a wrong type, a permission object without an
// identifier and a missing identifier. If the key "window" were ignored, a misspelt capability
// would load and cover no window without a word.
TEST(Resolve, ReadingCapabilitiesIsStrict) {
  const char* bad_capabilities[] = {
      R"({"identifier": "c"})",
      R"({"identifier": "c", "permissions": [], "window": ["main"]})",
      R"({"identifier": "c", "permissions": [], "local": "yes"})",
      R"({"identifier": "c", "permissions": [{"allow": []}]})",
      R"({"permissions": []})",
  };
  for (const char* text : bad_capabilities)
    EXPECT_FALSE(Capability::parse(text).ok()) << text;
}

// resolve_json parses the texts and resolves them in one call. The table comes back behind a
// pointer, hence the double dereference, and text that is not valid JSON gives an error result.
TEST(Resolve, FromJsonTexts) {
  std::string_view caps[] = {R"({"identifier": "c", "windows": ["main"],
                                 "permissions": ["core:event:default"]})"};
  std::vector<std::string> enabled{"c"};
  auto table = resolve_json(catalogue(), caps, enabled);
  ASSERT_TRUE(table.ok()) << table.error().message;
  EXPECT_EQ(keys((*table)->allowed()), std::vector<std::string>{"plugin:event|listen"});
  std::string_view broken[] = {"{"};
  EXPECT_FALSE(resolve_json(catalogue(), broken, enabled).ok());
}

TEST(Names, QualifiedAndBridgeNames) {
  // The split is at the last colon, because a plug-in name may contain one itself:
  // "core:path:default" gives "core:path" and "default". A missing colon or an empty part on
  // either side gives no value.
  auto q = split_qualified("core:path:default");
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(q->plugin, "core:path");
  EXPECT_EQ(q->identifier, "default");
  EXPECT_FALSE(split_qualified("plain").has_value());
  EXPECT_FALSE(split_qualified(":x").has_value());
  EXPECT_FALSE(split_qualified("x:").has_value());
  // The bridge form drops a leading "core:" and joins plug-in and command with a bar. A name
  // without that prefix, such as global-shortcut, is kept whole, hyphen included.
  EXPECT_EQ(bridge_command_name("core:window", "title"), "plugin:window|title");
  EXPECT_EQ(bridge_command_name("global-shortcut", "register"), "plugin:global-shortcut|register");
  EXPECT_EQ(bridge_plugin_name("core:app"), "app");
}

}  // namespace
}  // namespace platform::access
