// The grants as built into the shell: the catalogue generated from the families and services,
// the table resolved from it and the compiled-in capability, and the decisions it gives through
// the command router.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/access/glob.h"
#include "platform/core/access/local_content.h"
#include "platform/core/access/resolve.h"
#include "platform/core/bridge/router.h"
#include "platform/core/bridge/tests/fake_app.h"
#include "platform/core/families/components.h"
#include "src/lib/grants.h"
#include "src/services.h"
#include "tessamo_config_data.h"

namespace {

using platform::Json;
namespace access = platform::access;
namespace bridge = platform::bridge;

// The granted commands by component, as the shell's grants define them.
const std::map<std::string, std::vector<std::string>> kGranted = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "platform_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
    {"oauth", {"cancel", "start"}},
    {"opener", {"open_url"}},
};

// Commands that the catalogue defines and the grants leave out.
const std::vector<std::string> kNotGranted = {
    "plugin:window|create",
    "plugin:window|close",
    "plugin:window|show",
    "plugin:window|hide",
    "plugin:window|maximize",
    "plugin:window|minimize",
    "plugin:window|set_title",
    "plugin:window|set_size",
    "plugin:window|set_position",
    "plugin:window|start_dragging",
    "plugin:window|request_user_attention",
    "plugin:window|unminimize",
    "plugin:window|set_focus",
    "plugin:app|exit",
    "plugin:app|app_show",
    "plugin:app|app_hide",
    "plugin:app|default_window_icon",
    "plugin:app|set_app_theme",
    "plugin:app|set_dock_visibility",
    "plugin:app|fetch_data_store_identifiers",
    "plugin:app|remove_data_store",
    "plugin:webview|create_webview",
    "plugin:webview|create_webview_window",
    "plugin:webview|webview_close",
    "plugin:webview|webview_show",
    "plugin:webview|webview_hide",
    "plugin:webview|set_webview_position",
    "plugin:webview|set_webview_size",
    "plugin:webview|set_webview_auto_resize",
    "plugin:webview|set_webview_background_color",
    "plugin:webview|set_webview_focus",
    "plugin:webview|set_webview_zoom",
    "plugin:webview|reparent",
    "plugin:webview|print",
    "plugin:webview|clear_all_browsing_data",
    "plugin:opener|open_path",
    "plugin:opener|reveal_item_in_dir",
    "plugin:global-shortcut|register",
    "plugin:global-shortcut|register_all",
    "plugin:global-shortcut|unregister",
    "plugin:global-shortcut|unregister_all",
    "plugin:global-shortcut|is_registered",
    "plugin:log|log",
};

// Scope 1's allow list is compared with this one in order, so reordering an entry here fails the
// test as surely as dropping one. Thirteen entries end in a star and admit what follows the
// prefix; the two billing pages without a star admit just that one address.
const std::vector<std::string> kOpenerUrls = {
    "https://auth.tessamo.ai/*",
    "https://tessamo.eu.auth0.com/*",
    "https://www.linkedin.com/in/*",
    "https://www.tessamo.ai/specialists/*",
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

// Spells the granted commands as the router receives them, for example "plugin:app|version". The
// sort is needed because the lists in kGranted aren't all alphabetical ("platform_version" stands
// after "version"), while the result is compared with the table's names in their iteration order.
std::vector<std::string> granted_names() {
  std::vector<std::string> out;
  for (const auto& [component, commands] : kGranted) {
    for (const auto& command : commands)
      out.push_back("plugin:" + component + "|" + command);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Reads the capability names from the configuration compiled into the program. at() throws when a
// key is missing and get() throws when the value isn't a list of strings, so a damaged
// configuration fails the calling test with an exception and doesn't pass for an empty list.
std::vector<std::string> enabled_capabilities() {
  const Json conf = Json::parse(tessamo::config::tessamo_conf());
  return conf.at("app").at("security").at("capabilities").get<std::vector<std::string>>();
}

// Resolves the table from the capabilities the configuration enables, so the tests see the grants
// that build_grants makes from that same list. ASSERT macros can't be used in a function that
// returns a value; on failure this records the error and hands back an empty table, which gives
// callers something to dereference.
std::shared_ptr<const access::CommandAccessTable> shell_table() {
  auto table = tessamo::build_grants(enabled_capabilities());
  EXPECT_TRUE(table.ok()) << table.error().message;
  return table.ok() ? *table : std::make_shared<const access::CommandAccessTable>();
}

// The other tests resolve their table from this same list. A second capability enabled in the
// configuration could add grants from elsewhere, and this test names that cause directly.
TEST(ShellGrants, EnablesOnlyTheDefaultCapability) {
  EXPECT_EQ(enabled_capabilities(), std::vector<std::string>{"default"});
}

// Compares the whole key sequence of the allowed map with the sorted expectation, so an extra name
// fails as well as a missing one. The entries behind the names are then checked one by one.
TEST(ShellGrants, TableHoldsExactlyTheGrantedNamesWithOneLocalMainEntryEach) {
  const auto table = shell_table();
  std::vector<std::string> names;
  for (const auto& [name, entries] : table->allowed())
    names.push_back(name);
  const auto expected = granted_names();
  // The sum over kGranted: 8 app, 4 event, 5 image, 22 menu, 8 path, 1 resources, 12 tray, 4
  // webview, 28 window, 2 oauth and 1 opener make 95. A fixed number means that changing kGranted
  // together with the grants still needs a deliberate edit here.
  ASSERT_EQ(expected.size(), 95u);
  EXPECT_EQ(names, expected);

  for (const auto& [name, entries] : table->allowed()) {
    // Fatal, because the next line takes front() of this list, which is undefined on an empty
    // vector. A count of two would mean that more than one grant reached the same command.
    ASSERT_EQ(entries.size(), 1u) << name;
    const access::GrantEntry& entry = entries.front();
    ASSERT_EQ(entry.windows.size(), 1u) << name;
    EXPECT_EQ(entry.windows.front().text(), "main") << name;
    // With no webview patterns, the window pattern "main" is what ties the entry to a place.
    EXPECT_TRUE(entry.webviews.empty()) << name;
    EXPECT_TRUE(std::holds_alternative<access::LocalOrigin>(entry.origin)) << name;
    // open_url is the one granted command that carries a scope. Its id, 1, is the key under which
    // the address list is looked up in the tests below.
    if (name == "plugin:opener|open_url") {
      EXPECT_EQ(entry.scope_id, std::optional<uint64_t>(1));
    } else {
      EXPECT_FALSE(entry.scope_id.has_value()) << name;
    }
  }
  // Nothing is denied outright, so a command outside the grants is refused for want of an entry
  // and not by a deny rule.
  EXPECT_TRUE(table->denied().empty());
  EXPECT_TRUE(table->component_scopes().empty());
  // The shell's own commands, such as show_main, stand outside the table. That is why the decision
  // tests can run them from the "quick" window, for which the table has no entry.
  EXPECT_FALSE(table->app_commands_subject_to_table());
}

// Looks the scope up by the id that the open_url entry holds, and requires it to be the sole scope
// in the table.
TEST(ShellGrants, ScopeOneIsTheFifteenOpenerAddressesInOrder) {
  const auto table = shell_table();
  ASSERT_EQ(table->scopes().size(), 1u);
  const access::Scope* scope = table->scope(1);
  ASSERT_NE(scope, nullptr);
  EXPECT_TRUE(scope->deny.empty());
  std::vector<Json> expected;
  // Each expected entry is an object with "url" as its one key. Json equality covers the whole
  // object, so an entry that gained a second key would no longer match.
  for (const auto& url : kOpenerUrls)
    expected.push_back(Json{{"url", url}});
  EXPECT_EQ(scope->allow, expected);
}

// Compiles the patterns from the resolved scope, not from kOpenerUrls, and so tries the addresses
// against what the table really holds.
TEST(ShellGrants, OpenerAddressPatternsAdmitWhatTheyShould) {
  const auto table = shell_table();
  std::vector<access::Glob> globs;
  for (const Json& entry : table->scope(1)->allow) {
    ASSERT_EQ(entry.size(), 1u);  // "url" only: no program to open it with
    auto glob = access::Glob::compile(entry.at("url").get<std::string>());
    ASSERT_TRUE(glob.ok()) << glob.error().message;
    globs.push_back(std::move(glob).value());
  }
  // One matching pattern is enough to admit an address, and the order of the patterns plays no
  // part. This mirrors an allow list with no deny entries, which the scope test above establishes.
  const auto admitted = [&](std::string_view url) {
    return std::any_of(globs.begin(), globs.end(), [url](const auto& g) { return g.matches(url); });
  };
  EXPECT_TRUE(admitted("https://www.linkedin.com/in/jane-doe-123/"));
  // The fixed part of the pattern reaches past the host into the path: "/in/" is required, so
  // another section of the same site is refused.
  EXPECT_FALSE(admitted("https://www.linkedin.com/company/tessamo/"));
  // A single star spans slashes: here it has to cover "10.1016/j.jtho.2021.11.003", which contains
  // one.
  EXPECT_TRUE(admitted("https://doi.org/10.1016/j.jtho.2021.11.003"));
  EXPECT_TRUE(admitted("https://platform.openai.com/settings/organization/billing/overview"));
  // A pattern without a star must match the address to its last character, so a query added to an
  // admitted page is refused, as is the fragment in the next check.
  EXPECT_FALSE(admitted("https://platform.openai.com/settings/organization/billing/overview?x=1"));
  EXPECT_FALSE(admitted("https://platform.claude.com/settings/billing#top"));
  // The scheme is part of the pattern's fixed text. "http:" differs from "https" at the fifth
  // character, so the star at the end never comes into play.
  EXPECT_FALSE(admitted("http://doi.org/10.1/x"));
  EXPECT_FALSE(admitted("mailto:help@tessamo.ai"));
  EXPECT_TRUE(admitted("https://pay.stripe.com/invoice/acct_1/test_x"));
  EXPECT_FALSE(admitted("https://pay.stripe.com/receipts/x"));
}

// Checks the generated catalogue from the outside in: the component keys, then each command's pair
// of permissions, then the default sets, and last that the ungranted commands are known to the
// resolved table but not allowed by it.
TEST(ShellGrants, CatalogueHasTheFourteenComponentsAndTheirPairs) {
  auto catalogue = tessamo::shell_catalogue();
  ASSERT_TRUE(catalogue.ok()) << catalogue.error().message;
  std::vector<std::string> keys;
  for (const auto& [key, component] : catalogue->components())
    keys.push_back(key);
  // The components iterate in key order, so the expected list must stay sorted. A new component
  // has to be put in its alphabetical place, not at the end.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                      "core:path", "core:resources", "core:tray", "core:webview",
                                      "core:window", "global-shortcut", "log", "oauth", "opener"}));

  for (const auto& [key, component] : catalogue->components()) {
    for (const std::string& command : component.commands()) {
      // Commands use underscores and permission identifiers use hyphens: "set_icon_as_template"
      // has the permissions "allow-set-icon-as-template" and "deny-set-icon-as-template".
      std::string id = command;
      std::replace(id.begin(), id.end(), '_', '-');
      const access::Permission* allow = component.permission("allow-" + id);
      const access::Permission* deny = component.permission("deny-" + id);
      ASSERT_NE(allow, nullptr) << key << " " << command;
      ASSERT_NE(deny, nullptr) << key << " " << command;
      // Each half of the pair names its one command on its own side and leaves the other side
      // empty, so granting an allow permission can't bring a denial with it, nor the reverse.
      EXPECT_EQ(allow->allow_commands, std::vector<std::string>{command});
      EXPECT_TRUE(allow->deny_commands.empty());
      EXPECT_EQ(deny->deny_commands, std::vector<std::string>{command});
      EXPECT_TRUE(deny->allow_commands.empty());
      // A generated permission carries nothing beyond its command. A scope here would attach
      // itself to whoever is granted the command, and a platform list would tie the permission to
      // certain systems.
      for (const auto* p : {allow, deny}) {
        EXPECT_FALSE(p->description || p->scope || p->platforms || p->version) << p->identifier;
      }
    }
    // The opener has one permission that belongs to no command, "allow-default-urls". With its 3
    // commands that makes 2 * 3 + 1 = 7; "core" has no commands and must come to 0.
    const size_t extra = key == "opener" ? 1 : 0;
    EXPECT_EQ(component.permissions.size(), 2 * component.commands().size() + extra) << key;
    // A component may have no set, as oauth does, and the loop then checks nothing. Where there is
    // a set, its name must be "default".
    for (const auto& set : component.sets) {
      EXPECT_EQ(set.identifier, "default") << key;
      EXPECT_EQ(set.description, "") << key;
    }
  }

  // The "core" component has no commands of its own. Its default set refers to the default sets of
  // the nine core families, and the comparison is unsorted, so the order of the references is
  // checked too.
  const auto* core = catalogue->component("core");
  ASSERT_NE(core->set("default"), nullptr);
  EXPECT_EQ(core->set("default")->permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  // Each core family's default set is the allow- permissions of its granted commands.
  for (const auto& [family, commands] : kGranted) {
    // These two are registered without the "core:" prefix, so the lookup below would find nothing.
    // Their default sets also differ from what the shell grants, and are checked separately
    // further down.
    if (family == "oauth" || family == "opener")
      continue;
    const auto* component = catalogue->component("core:" + family);
    ASSERT_NE(component, nullptr) << family;
    std::vector<std::string> expected;
    for (std::string id : commands) {
      std::replace(id.begin(), id.end(), '_', '-');
      expected.push_back("allow-" + id);
    }
    // A copy, so that sorting leaves the catalogue alone. Both sides are sorted because this check
    // is about membership; the order of the default sets is held by the catalogue rows below.
    auto listed = component->set("default")->permissions;
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected) << family;
  }

  // A null set means that oauth has no default to refer to, so its commands have to be granted by
  // their own permissions, such as "allow-start".
  EXPECT_EQ(catalogue->component("oauth")->set("default"), nullptr);
  EXPECT_NE(catalogue->component("oauth")->permission("allow-start"), nullptr);
  // Unlike oauth, this component does have a default set, but an empty one: referring to it is
  // possible and grants nothing.
  EXPECT_TRUE(catalogue->component("global-shortcut")->set("default")->permissions.empty());
  const auto* opener = catalogue->component("opener");
  // This set is wider than the shell's grants: it includes "allow-reveal-item-in-dir", while
  // kNotGranted lists that command. A capability that took the opener's default set would
  // therefore break the check at the end of this test.
  EXPECT_EQ(opener->set("default")->permissions,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                      "allow-default-urls"}));
  // A permission with a scope and no commands. It contributes addresses and enables nothing by
  // itself, so it has to be combined with a permission that allows a command.
  const auto* urls = opener->permission("allow-default-urls");
  ASSERT_NE(urls, nullptr);
  EXPECT_TRUE(urls->allow_commands.empty() && urls->deny_commands.empty());
  ASSERT_TRUE(urls->scope.has_value());
  EXPECT_FALSE(urls->scope->allow.empty());

  const auto table = shell_table();
  // Known and allowed are separate facts: a known command without an entry is refused as "not
  // allowed", an unknown one as "not a known command". The list is a selection: 175 described
  // commands less 95 granted leave 80, and it names 43 of them.
  for (const auto& name : kNotGranted) {
    EXPECT_TRUE(table->known_commands().contains(name)) << name;
    EXPECT_EQ(table->allowed().count(name), 0u) << name;
  }
}

// Every component's commands and default set, as the catalogue held them when it was written
// by hand: a command that a family or service gains or loses changes the grants' vocabulary,
// and shows here first.
struct CatalogueRow {
  // The catalogue key, so the core families carry their prefix here ("core:app"), unlike the keys
  // of kGranted ("app").
  std::string component;
  // May be written in any order, since the test sorts a copy before comparing.
  std::vector<std::string> commands;
  // Without a value the component must have no default set at all; an empty list means that the
  // set exists and holds nothing. oauth is the first case and global-shortcut the second.
  std::optional<std::vector<std::string>> default_set;  // permission identifiers, in order
};

// Takes the command by value and rewrites the copy in place: "open_url" becomes "allow-open-url".
std::string allow_id(std::string command) {
  std::replace(command.begin(), command.end(), '_', '-');
  return "allow-" + command;
}

// Keeps the order of the commands, because the default sets are compared without sorting.
std::vector<std::string> allow_ids(const std::vector<std::string>& commands) {
  std::vector<std::string> out;
  for (const auto& command : commands)
    out.push_back(allow_id(command));
  return out;
}

// Builds the expected catalogue, one row for each of the 14 components. Where a default set covers
// all commands or just the granted ones, it is derived from the command lists, which leaves a
// single list to edit.
std::vector<CatalogueRow> catalogue_rows() {
  // For components whose default set allows all their commands, so that {"cancel", "start"} would
  // give {"allow-cancel", "allow-start"}. The identifiers must be made first, because the return
  // statement moves the command list away.
  const auto every = [](std::string component, std::vector<std::string> commands) {
    auto ids = allow_ids(commands);
    return CatalogueRow{std::move(component), std::move(commands), std::move(ids)};
  };
  // For components whose default set is narrower than their commands. at() throws on a family that
  // kGranted lacks, so a misspelt name can't turn into an empty set.
  const auto granted = [](const std::string& family) { return allow_ids(kGranted.at(family)); };
  // The catalogue lists this default set alphabetically, while kGranted puts "platform_version"
  // last. Without the sort the ordered comparison would fail although the members agree.
  auto app_default = granted("app");
  std::sort(app_default.begin(), app_default.end());
  return {
      {"core",
       {},
       std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                "core:webview:default", "core:app:default", "core:image:default",
                                "core:resources:default", "core:menu:default",
                                "core:tray:default"}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit",
        "fetch_data_store_identifiers", "identifier", "name", "platform_version",
        "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
        "set_dock_visibility", "supports_multiple_windows", "version"},
       app_default},
      every("core:event", kGranted.at("event")),
      every("core:image", kGranted.at("image")),
      every("core:menu", kGranted.at("menu")),
      every("core:path", kGranted.at("path")),
      every("core:resources", kGranted.at("resources")),
      every("core:tray", kGranted.at("tray")),
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       granted("webview")},
      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       granted("window")},
      {"global-shortcut",
       {"is_registered", "register", "register_all", "unregister", "unregister_all"},
       std::vector<std::string>{}},
      every("log", {"log"}),
      {"oauth", {"cancel", "start"}, std::nullopt},
      {"opener",
       {"open_path", "open_url", "reveal_item_in_dir"},
       std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir",
                                "allow-default-urls"}},
  };
}

TEST(ShellCatalogue, HoldsTheCommandsAndDefaultSetsOfEveryComponentAsBefore) {
  auto catalogue = tessamo::shell_catalogue();
  ASSERT_TRUE(catalogue.ok()) << catalogue.error().message;
  const auto rows = catalogue_rows();
  // Equal counts, together with finding each of the distinct rows below, rule out a component in
  // the catalogue that has no row.
  EXPECT_EQ(catalogue->components().size(), rows.size());
  for (const CatalogueRow& row : rows) {
    // Adds the component's name to any failure inside the loop body, whose checks don't print it
    // themselves.
    SCOPED_TRACE(row.component);
    const access::Component* component = catalogue->component(row.component);
    ASSERT_NE(component, nullptr);
    // The component returns its commands in sorted order, so the row's copy is brought into the
    // same order first.
    auto commands = row.commands;
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ(component->commands(), commands);
    const access::PermissionSet* set = component->set("default");
    // Both must be present or both absent. Being fatal, this also guarantees that default_set
    // holds a value when the block below dereferences it.
    ASSERT_EQ(set != nullptr, row.default_set.has_value());
    if (set) {
      EXPECT_EQ(set->permissions, *row.default_set);
    }
  }
}

// Whatever a family's table or a service carries, the catalogue has its pair: the descriptions
// are what the program registers, and every one of their commands can be granted or denied.
TEST(ShellCatalogue, EveryDescribedCommandHasItsAllowAndDenyPair) {
  auto catalogue = tessamo::shell_catalogue();
  ASSERT_TRUE(catalogue.ok()) << catalogue.error().message;
  // Starts from the descriptions and not from the catalogue, so a command that got lost while the
  // catalogue was built is noticed. Walking the catalogue alone could not show it.
  auto described = platform::families::core_components();
  for (auto& component : tessamo::service_components())
    described.push_back(std::move(component));
  // Counts the commands actually visited. Without the total at the end, the loop would pass just
  // as well if a description came back with no commands.
  size_t pairs = 0;
  for (const access::ComponentDescription& description : described) {
    const access::Component* component = catalogue->component(description.name);
    ASSERT_NE(component, nullptr) << description.name;
    for (const std::string& command : description.commands) {
      std::string id = command;
      std::replace(id.begin(), id.end(), '_', '-');
      EXPECT_NE(component->permission("allow-" + id), nullptr) << description.name << " " << id;
      EXPECT_NE(component->permission("deny-" + id), nullptr) << description.name << " " << id;
      ++pairs;
    }
  }
  // 16 app, 4 event, 5 image, 22 menu, 8 path, 1 resources, 12 tray, 18 webview, 78 window,
  // 5 global-shortcut, 1 log, 2 oauth, 3 opener.
  EXPECT_EQ(pairs, 175u);
}

// The decisions, through the router as the bridge runs them. Every component is registered with
// a family that answers its own name, so a refusal can only come from the access decision.
class ShellDecisions : public testing::Test {
 protected:
  // Stands in for the real families and answers any command with success, so nothing but the
  // router can refuse a call in these tests.
  class Answering final : public bridge::CommandFamily {
   public:
    bool handle(platform::App&, std::string_view command, const platform::Invocation& invocation,
                platform::Reply& reply) override {
      // The reply reports what the router passed on: the full name under "ran", the name as the
      // family receives it under "part", and whether a scope was attached under "scoped".
      reply(Json{
          {"ran", invocation.command}, {"scoped", invocation.scope != nullptr}, {"part", command}});
      return true;
    }
  };

  // The families are registered under the names used in commands, as in "plugin:app|name", without
  // the catalogue's "core:" prefix. global-shortcut and log are registered too, although nothing
  // of theirs is granted; a missing family could otherwise be mistaken for a refusal.
  ShellDecisions() : router(shell_table()) {
    for (const char* name : {"app", "event", "image", "menu", "path", "resources", "tray",
                             "webview", "window", "oauth", "opener", "global-shortcut", "log"}) {
      router.add_family(name, std::make_unique<Answering>());
    }
    // The shell's own commands; arguments are never read.
    router.set_command_handler(
        [](platform::App&, const platform::Invocation& invocation, platform::Reply& reply) {
          // The comparison is exact, so "Show_main" and "show-main" are declined with false, and
          // the router answers them with "Command Show_main not found".
          if (invocation.command != "show_main" && invocation.command != "hide_quick")
            return false;
          reply(Json(nullptr));
          return true;
        });
  }

  // The web engine reports the window, the web view, the calling document's address and its
  // origin; whether that is local content is the bridge's own decision.
  platform::CommandResult call(const std::string& command, const std::string& window,
                               const std::string& address, std::optional<std::string> origin = {}) {
    // Sends one call through the router as a document in the given window would. Without an
    // explicit origin, the address's own origin is used; passing one lets a test set up a document
    // whose address and origin disagree.
    auto frontend = platform::url::Url::parse(kSite);
    EXPECT_TRUE(frontend.ok());
    if (!origin) {
      auto parsed = platform::url::Url::parse(address);
      // An address that doesn't parse, such as the empty string, gets "null", the same text that
      // an opaque origin serializes to.
      origin = parsed.ok() ? parsed->origin().serialize() : "null";
    }
    // The window's label serves as the web view's label as well. Local or remote is worked out
    // here from the address, the origin and the site, so a test can't simply declare a caller to
    // be local.
    platform::Caller caller{window, window, address, *origin,
                            access::is_local_caller(address, *origin, *frontend)};
    bridge::testing_support::Answer answer;
    // The arguments name "main" whichever window is calling. A call from "quick" must therefore be
    // judged by its caller and not by the window it asks about.
    router.dispatch(app, platform::Invocation{command, Json{{"window", "main"}}, caller},
                    answer.reply());
    EXPECT_EQ(answer.calls, 1);
    return answer.result.value_or(platform::make_error("no answer"));
  }

  // Supplied by the build. It has to end in a slash with no path after the host, because
  // quick_page appends a word to it and site_origin is made by cutting off its last character.
  static constexpr const char* kSite = TESSAMO_TEST_SITE_URL;
  std::string main_page = std::string(kSite);
  std::string quick_page = std::string(kSite) + "quick";
  std::string remote_page = "https://evil.example/";
  std::string site_origin = std::string(kSite).substr(0, std::string(kSite).size() - 1);

  bridge::testing_support::FakeApp app;
  bridge::Router router;
};

// Covers the wordings of a refusal: a known command without a grant for the window, an unknown
// component command, an unknown command of the shell's own, and remote content. Whole messages are
// compared, so a refusal for the wrong reason fails.
TEST_F(ShellDecisions, EdgeCases) {
  const struct {
    std::string command;
    std::string window;
    std::string address;
    std::string refusal;                     // empty: runs
    std::optional<std::string> origin = {};  // the document's; by default its address's
  } cases[] = {
      {"plugin:window|title", "main", main_page, ""},
      {"plugin:window|set_title", "main", main_page,
       "plugin:window|set_title not allowed on window \"main\""},
      {"plugin:window|close", "main", main_page,
       "plugin:window|close not allowed on window \"main\""},
      {"plugin:window|hide", "main", main_page,
       "plugin:window|hide not allowed on window \"main\""},
      {"plugin:app|exit", "main", main_page, "plugin:app|exit not allowed on window \"main\""},
      {"plugin:app|app_show", "main", main_page,
       "plugin:app|app_show not allowed on window \"main\""},
      {"plugin:app|app_hide", "main", main_page,
       "plugin:app|app_hide not allowed on window \"main\""},
      {"plugin:event|listen", "quick", quick_page,
       "plugin:event|listen not allowed on window \"quick\""},
      {"show_main", "quick", quick_page, ""},
      {"hide_quick", "quick", quick_page, ""},
      {"show_main", "main", main_page, ""},
      {"hide_quick", "main", main_page, ""},
      {"plugin:oauth|start", "main", main_page, ""},
      {"plugin:oauth|cancel", "main", main_page, ""},
      {"plugin:opener|open_url", "main", main_page, ""},
      {"plugin:opener|open_path", "main", main_page,
       "plugin:opener|open_path not allowed on window \"main\""},
      {"plugin:opener|reveal_item_in_dir", "main", main_page,
       "plugin:opener|reveal_item_in_dir not allowed on window \"main\""},
      {"plugin:log|log", "main", main_page, "plugin:log|log not allowed on window \"main\""},
      {"plugin:window|teleport", "main", main_page,
       "plugin:window|teleport is not a known command"},
      {"plugin:shell|execute", "main", main_page, "plugin:shell|execute is not a known command"},
      {"Show_main", "main", main_page, "Command Show_main not found"},
      {"show-main", "main", main_page, "Command show-main not found"},
      {"Show_main", "quick", quick_page, "Command Show_main not found"},
      {"show_main", "main", remote_page,
       "show_main not allowed for remote content (\"https://evil.example/\")"},
      {"hide_quick", "quick", remote_page,
       "hide_quick not allowed for remote content (\"https://evil.example/\")"},
      {"plugin:window|title", "main", "http://" + main_page.substr(8),
       "plugin:window|title not allowed for remote content (\"http://" + main_page.substr(8) +
           "\")"},
      // Documents whose own origin is not the site's, at addresses that look like it.
      {"plugin:window|title", "main", main_page,
       "plugin:window|title not allowed for remote content (\"" + main_page + "\")", "null"},
      {"show_main", "quick", quick_page,
       "show_main not allowed for remote content (\"" + quick_page + "\")", "null"},
      {"plugin:window|title", "main", "about:blank",
       "plugin:window|title not allowed for remote content (\"about:blank\")", site_origin},
      {"plugin:path|resolve_directory", "main", "app://localhost/",
       "plugin:path|resolve_directory not allowed for remote content (\"app://localhost/\")",
       "null"},
      {"show_main", "main", "app://localhost/index.html",
       "show_main not allowed for remote content (\"app://localhost/index.html\")",
       "app://localhost"},
  };
  for (const auto& c : cases) {
    auto result = call(c.command, c.window, c.address, c.origin);
    if (c.refusal.empty()) {
      EXPECT_TRUE(result.ok()) << c.command << " in " << c.window << ": " << result.error().message;
    } else {
      // Fatal, since the next line reads the error, which a successful result doesn't have.
      ASSERT_FALSE(result.ok()) << c.command << " in " << c.window;
      EXPECT_EQ(result.error().message, c.refusal);
    }
  }
}

// Goes through the same names as the table test, but as live calls: this shows that the router
// finds the entries, and that the scope reaches the family for open_url and for no other granted
// command.
TEST_F(ShellDecisions, EveryGrantedCommandRunsInMainAndOnlyOpenUrlHasAScope) {
  for (const auto& name : granted_names()) {
    auto result = call(name, "main", main_page);
    ASSERT_TRUE(result.ok()) << name << ": " << result.error().message;
    EXPECT_EQ(result.value()["ran"], name);
    EXPECT_EQ(result.value()["scoped"], name == "plugin:opener|open_url") << name;
  }
}

TEST_F(ShellDecisions, EveryComponentCommandIsRefusedFromQuickAndFromRemoteContent) {
  std::vector<std::string> all = granted_names();
  // Gives 95 + 43 = 138 names. The granted ones matter most here, since they would run from "main"
  // with local content, and one changed condition at a time must be enough to refuse them.
  all.insert(all.end(), kNotGranted.begin(), kNotGranted.end());
  for (const auto& name : all) {
    EXPECT_FALSE(call(name, "quick", quick_page).ok()) << name;
    // The "quick" window showing the main page: the content is local and the address is the one
    // that works in "main", so the refusal has to come from the window's label.
    EXPECT_FALSE(call(name, "quick", main_page).ok()) << name;
    for (const std::string window : {"main", "quick"}) {
      auto result = call(name, window, remote_page);
      ASSERT_FALSE(result.ok()) << name << " in " << window;
      // The wording is the same for granted and ungranted commands and for both windows, so remote
      // content can't learn from the answer which commands are granted.
      EXPECT_EQ(result.error().message,
                name + " not allowed for remote content (\"https://evil.example/\")");
    }
  }
  // The shell's own commands have no table entries and run from both windows for local content.
  // Here the caller's origin is the one thing that can refuse them; the data: and about:blank
  // documents have opaque origins.
  for (const std::string window : {"main", "quick"}) {
    for (const std::string command : {"show_main", "hide_quick"}) {
      EXPECT_FALSE(call(command, window, remote_page).ok()) << command << " in " << window;
      EXPECT_FALSE(call(command, window, "data:text/html,x").ok()) << command;
      EXPECT_FALSE(call(command, window, "about:blank").ok()) << command;
    }
  }
}

// The web process refuses a document of another origin than the site's before it reads the
// call, with what the table would say: for every command, known or not, and every window.
TEST_F(ShellDecisions, EarlyRefusalOfOtherOriginsSaysWhatTheTableSays) {
  auto site = platform::url::Url::parse(kSite);
  ASSERT_TRUE(site.ok());
  // Made once for the site and then used for all the calls below, as a process that answers before
  // the router is reached would use it.
  auto early = shell_table()->remote_refusal(*site);
  ASSERT_TRUE(early.has_value()) << "the shell grants nothing to remote content";
  EXPECT_EQ(early->site_origin, site_origin);
  std::vector<std::string> commands = granted_names();
  commands.insert(commands.end(), kNotGranted.begin(), kNotGranted.end());
  // Includes names with missing parts, down to the empty string and "plugin:|". The early answer
  // and the router must agree on these as well, so neither may fail over splitting a name.
  for (const char* other : {"show_main", "hide_quick", "Show_main", "", "plugin:", "plugin:window",
                            "plugin:window|teleport", "plugin:shell|execute", "plugin:|"})
    commands.push_back(other);
  // Four kinds of foreign document: another site, a data: address, the site's own address with an
  // opaque origin, and no address. With 147 commands and 2 windows this comes to 1176 comparisons.
  const struct {
    std::string address;
    std::string origin;
  } documents[] = {{remote_page, "https://evil.example"},
                   {"data:text/html,x", "null"},
                   {main_page, "null"},  // a sandboxed frame at the site's address
                   {"", "null"}};
  for (const std::string& command : commands) {
    for (const auto& document : documents) {
      for (const std::string window : {"main", "quick"}) {
        auto result = call(command, window, document.address, document.origin);
        ASSERT_FALSE(result.ok()) << command;
        // The early answer is given the command and the address but not the window, so it can
        // agree with the router only if the router's refusal of remote content doesn't depend on
        // the window.
        const platform::Error answer = early->answer(command, document.address);
        EXPECT_EQ(answer.message, result.error().message)
            << command << " from " << document.address << " in " << window;
        EXPECT_EQ(answer.code, result.error().code) << command;
      }
    }
  }
}

// A table that grants or denies anything to remote content decides each call on its own.
TEST(RemoteRefusal, NoneWhenAnyEntryNamesRemoteContent) {
  // Resolves small capabilities of its own against the shell's catalogue, because the shell's
  // table has no remote entries and so couldn't show the case where no early refusal is offered.
  auto catalogue = tessamo::shell_catalogue();
  ASSERT_TRUE(catalogue.ok());
  auto site = platform::url::Url::parse("https://app.example/");
  // One capability allows and the other denies, and both must count as naming remote content.
  // Looking at the allowed entries alone would miss the second.
  for (const char* capability :
       {R"({"identifier": "r", "windows": ["main"], "remote": {"urls": ["https://*.example/*"]},
            "permissions": ["core:window:allow-title"]})",
        R"({"identifier": "r", "windows": ["main"], "remote": {"urls": ["https://*.example/*"]},
            "permissions": ["core:window:deny-title"]})"}) {
    const std::string_view capabilities[] = {capability};
    // Must repeat the "identifier" in the capability text, since resolving takes the capabilities
    // and the list of enabled names separately.
    const std::vector<std::string> enabled{"r"};
    auto table = access::resolve_json(*catalogue, capabilities, enabled);
    ASSERT_TRUE(table.ok()) << table.error().message;
    EXPECT_TRUE((*table)->names_remote_content());
    EXPECT_FALSE((*table)->remote_refusal(*site).has_value());
  }
  // The counterpart: the same permission for the same window, but for local content. The early
  // refusal is available again, which shows that the remote part made the difference above.
  const std::string_view local[] = {R"({"identifier": "l", "windows": ["main"], "local": true,
                                         "permissions": ["core:window:allow-title"]})"};
  const std::vector<std::string> enabled{"l"};
  auto table = access::resolve_json(*catalogue, local, enabled);
  ASSERT_TRUE(table.ok()) << table.error().message;
  EXPECT_FALSE((*table)->names_remote_content());
  EXPECT_TRUE((*table)->remote_refusal(*site).has_value());
  // No early refusal for a front end with an opaque origin: nothing could be compared with it.
  EXPECT_FALSE((*table)->remote_refusal(*platform::url::Url::parse("data:text/html,x")));
}

// Called from "main" with local content, the most favourable caller there is. The message is the
// one for a known command without a grant, so the component is in the catalogue and its empty
// default set has given nothing away.
TEST_F(ShellDecisions, EveryGlobalShortcutCommandIsRefused) {
  for (const char* command :
       {"register", "register_all", "unregister", "unregister_all", "is_registered"}) {
    const std::string name = std::string("plugin:global-shortcut|") + command;
    auto result = call(name, "main", main_page);
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error().message, name + " not allowed on window \"main\"");
  }
}

}  // namespace
