// The catalogue generated from plug-in descriptions: its permissions and default sets, and
// the descriptions it refuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/access/description.h"
#include "platform/core/access/resolve.h"

namespace {

namespace access = platform::access;
using platform::Json;

// Keeps the catalogue's order, so a comparison with the result checks the order of the permissions
// as well as their names.
std::vector<std::string> identifiers(const access::PluginPermissions& plugin) {
  std::vector<std::string> out;
  for (const auto& permission : plugin.permissions)
    out.push_back(permission.identifier);
  return out;
}

// For a command such as read_dir the catalogue holds allow-read-dir and deny-read-dir, with
// underscores turned into hyphens in the identifier but kept in the command name. Extras follow
// after the pairs.
TEST(GeneratedCatalogue, PairsEachCommandThenAddsExtrasAndTheDefaultSet) {
  access::Permission extra{"allow-home", {}, {}, "home only", access::Scope{{Json("~/*")}, {}},
                           {},           {}};
  // The rows cover the forms of a default set: names from another plug-in, every command plus an
  // extra, a chosen command, no default set, and one that is present but empty.
  const access::PluginDescription described[] = {
      {"core", {}, access::DefaultSet{false, {}, {"core:files:default"}}, {}},
      {"core:files", {"read_dir", "stat"}, access::DefaultSet{true, {}, {"allow-home"}}, {extra}},
      {"mailer", {"send", "queue_size"}, access::DefaultSet{false, {"queue_size"}, {}}, {}},
      {"vault", {"unlock"}, std::nullopt, {}},
      {"quiet", {"ping"}, access::DefaultSet{}, {}},
  };
  auto catalogue = access::generate_catalogue(described);
  ASSERT_TRUE(catalogue) << catalogue.error().message;

  const access::PluginPermissions* files = catalogue->plugin("core:files");
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(identifiers(*files),
            (std::vector<std::string>{"allow-read-dir", "deny-read-dir", "allow-stat", "deny-stat",
                                      "allow-home"}));
  const access::Permission* allow = files->permission("allow-read-dir");
  EXPECT_EQ(allow->allow_commands, std::vector<std::string>{"read_dir"});
  EXPECT_TRUE(allow->deny_commands.empty());
  // A generated permission carries commands and nothing else; the optional fields stay unset,
  // unlike those of a handwritten extra.
  EXPECT_FALSE(allow->description || allow->scope || allow->platforms || allow->version);
  const access::Permission* deny = files->permission("deny-read-dir");
  EXPECT_EQ(deny->deny_commands, std::vector<std::string>{"read_dir"});
  EXPECT_TRUE(deny->allow_commands.empty());
  EXPECT_EQ(*files->permission("allow-home")->scope, (access::Scope{{Json("~/*")}, {}}));

  const struct {
    const char* plugin;
    // No value means that the plug-in has no set called "default"; an empty list means that the
    // set exists and grants nothing.
    std::optional<std::vector<std::string>> default_set;
  } sets[] = {
      {"core", std::vector<std::string>{"core:files:default"}},
      {"core:files", std::vector<std::string>{"allow-read-dir", "allow-stat", "allow-home"}},
      {"mailer", std::vector<std::string>{"allow-queue-size"}},
      {"vault", std::nullopt},
      {"quiet", std::vector<std::string>{}},
  };
  for (const auto& row : sets) {
    SCOPED_TRACE(row.plugin);
    const access::PermissionSet* set = catalogue->plugin(row.plugin)->set("default");
    // Fails on a mismatch in either direction, so past the skip below both the set and the
    // expected list are present.
    ASSERT_EQ(set != nullptr, row.default_set.has_value());
    if (!set)
      continue;
    EXPECT_EQ(set->permissions, *row.default_set);
    EXPECT_EQ(set->description, "");
    EXPECT_EQ(catalogue->plugin(row.plugin)->sets.size(), 1u);
  }

  // Resolved, the generated sets grant what they list, and the scope comes with the extra.
  const char* capability = R"({"identifier": "c", "windows": ["main"],
                               "permissions": ["core:default", "mailer:default"]})";
  // core:default leads to core:files:default, which lists allow-read-dir, allow-stat and
  // allow-home. mailer:default lists allow-queue-size alone, so send must not appear among the
  // grants.
  const std::string_view capabilities[] = {capability};
  const std::string enabled[] = {"c"};
  auto table = access::resolve_json(*catalogue, capabilities, enabled);
  ASSERT_TRUE(table) << table.error().message;
  std::vector<std::string> granted;
  // Collects the names in the map's own iteration order, which the expected list has to follow.
  for (const auto& [name, entries] : (*table)->allowed())
    granted.push_back(name);
  EXPECT_EQ(granted, (std::vector<std::string>{"plugin:files|read_dir", "plugin:files|stat",
                                               "plugin:mailer|queue_size"}));
  // No capability grants unlock, yet it is known: the set of known commands comes from the
  // catalogue, not from the grants.
  EXPECT_TRUE((*table)->known_commands().contains("plugin:vault|unlock"));
  // allow-home names no command, so its scope belongs to the plug-in as a whole. The key is
  // "files", the name without "core:", as in the command names.
  EXPECT_EQ((*table)->plugin_scopes().at("files"), (access::Scope{{Json("~/*")}, {}}));
}

// Each row holds a fault that must make the whole catalogue fail, even where the rest of the
// description is valid.
TEST(GeneratedCatalogue, RefusesWhatCannotBeNamedOrIsSaidTwice) {
  // Has the same identifier and the same command as the generated permission for send. Equal
  // content does not excuse the clash: an extra may not reuse a generated identifier.
  const access::Permission pair_again{"allow-send", {"send"}, {}, {}, {}, {}, {}};
  const struct {
    const char* name;
    // A list, because the first row needs two plug-ins to show a duplicate name.
    std::vector<access::PluginDescription> described;
    const char* error;
  } rows[] = {
      {"plug-in described twice",
       {{"mailer", {"send"}, std::nullopt, {}}, {"mailer", {"queue_size"}, std::nullopt, {}}},
       "plug-in \"mailer\" is described twice"},
      {"no name", {{"", {"send"}, std::nullopt, {}}}, "a plug-in is described without a name"},
      {"upper case",
       {{"mailer", {"Send"}, std::nullopt, {}}},
       "plug-in \"mailer\": bad command name \"Send\""},
      {"hyphen",
       {{"mailer", {"queue-size"}, std::nullopt, {}}},
       "plug-in \"mailer\": bad command name \"queue-size\""},
      {"empty command",
       {{"mailer", {""}, std::nullopt, {}}},
       "plug-in \"mailer\": bad command name \"\""},
      {"leading digit",
       {{"mailer", {"2fa"}, std::nullopt, {}}},
       "plug-in \"mailer\": bad command name \"2fa\""},
      {"bar",
       {{"mailer", {"send|x"}, std::nullopt, {}}},
       "plug-in \"mailer\": bad command name \"send|x\""},
      {"command twice",
       {{"mailer", {"send", "send"}, std::nullopt, {}}},
       "plug-in \"mailer\": command \"send\" is listed twice"},
      {"default grants an unknown command",
       {{"mailer", {"send"}, access::DefaultSet{false, {"sned"}, {}}, {}}},
       "plug-in \"mailer\": the default set grants unknown command \"sned\""},
      {"default set of every command and a list",
       {{"mailer", {"send"}, access::DefaultSet{true, {"send"}, {}}, {}}},
       "plug-in \"mailer\": the default set lists commands and every command"},
      {"extra clashes with a pair",
       {{"mailer", {"send"}, std::nullopt, {pair_again}}},
       "plug-in \"mailer\": defines \"allow-send\" twice"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto catalogue = access::generate_catalogue(row.described);
    // Stops before the error is read, since a catalogue that was built has none.
    ASSERT_FALSE(catalogue);
    // Compares the full text, so the messages must go on naming the plug-in and the offending
    // command exactly as written.
    EXPECT_EQ(catalogue.error().message, row.error);
  }
}

}  // namespace
