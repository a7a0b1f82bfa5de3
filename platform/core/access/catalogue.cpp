/*
 * Reads the permission catalogue and the capabilities from JSON into plain structs, and looks
 * entries up by name. ObjectReader does the strict part: a read function first has it check the
 * member names, then fetches the members by type, and the first error becomes the result of the
 * whole read. Text enters through the two parse functions, which hand the parsed value to
 * from_json; a component is read in full before add puts it into the catalogue. Whether the names
 * listed in a set or a capability refer to something that exists is not looked at here.
 */
#include "platform/core/access/catalogue.h"

#include <algorithm>
#include <initializer_list>

namespace platform::access {
namespace {

// Strict reading of one JSON object: every member is known, every type is the expected one.
class ObjectReader {
 public:
  // Keeps a reference to the JSON, not a copy, so the value must outlive the reader. The second
  // argument starts each error message, as in: capability "main" has no "permissions".
  ObjectReader(const Json& json, std::string where) : json_(json), where_(std::move(where)) {}

  // Has to come before the other readers. On a value that is not an object the library's find and
  // contains report every key as absent, so a number or a list would otherwise pass for an object
  // whose optional members are all left out.
  Status check(std::initializer_list<std::string_view> known) const {
    if (!json_.is_object())
      return fail("is not a JSON object");
    for (const auto& [key, value] : json_.items()) {
      if (std::find(known.begin(), known.end(), key) == known.end()) {
        return fail("has an unknown member \"" + key + "\"");
      }
    }
    return ok_status();
  }

  Result<std::string> string(std::string_view key) const {
    auto member = json_.find(key);
    if (member == json_.end())
      return fail("has no \"" + std::string(key) + "\"");
    if (!member->is_string())
      return fail("\"" + std::string(key) + "\" is not a string");
    return member->get<std::string>();
  }

  // Only an absent member gives the empty optional. A member that is present as null goes on to
  // string() and is refused there as not a string.
  Result<std::optional<std::string>> optional_string(std::string_view key) const {
    if (!json_.contains(key))
      return std::optional<std::string>{};
    auto value = string(key);
    if (!value)
      return value.error();
    return std::optional<std::string>{std::move(value).value()};
  }

  // An absent member and an empty list both give an empty vector; use optional_strings where the
  // two must stay apart.
  Result<std::vector<std::string>> strings(std::string_view key) const {
    auto member = json_.find(key);
    if (member == json_.end())
      return std::vector<std::string>{};
    if (!member->is_array())
      return fail("\"" + std::string(key) + "\" is not a list");
    std::vector<std::string> out;
    for (const auto& item : *member) {
      if (!item.is_string())
        return fail("\"" + std::string(key) + "\" holds a non-string");
      out.push_back(item.get<std::string>());
    }
    return out;
  }

  // Absent gives no value, while [] gives a value that is an empty list. For "platforms" this
  // matters, because no value there means every platform.
  Result<std::optional<std::vector<std::string>>> optional_strings(std::string_view key) const {
    if (!json_.contains(key))
      return std::optional<std::vector<std::string>>{};
    auto value = strings(key);
    if (!value)
      return value.error();
    return std::optional<std::vector<std::string>>{std::move(value).value()};
  }

  // Copies the items without looking at their types, since a scope's entries may be any JSON; only
  // the list around them is checked.
  Result<std::vector<Json>> values(std::string_view key) const {
    auto member = json_.find(key);
    if (member == json_.end())
      return std::vector<Json>{};
    if (!member->is_array())
      return fail("\"" + std::string(key) + "\" is not a list");
    return std::vector<Json>(member->begin(), member->end());
  }

  // The pointer leads into the JSON being read and is null only when the member is absent. A
  // member written as null still gives a pointer, so the caller's own type check gets to refuse
  // it.
  const Json* member(std::string_view key) const {
    auto it = json_.find(key);
    return it == json_.end() ? nullptr : &*it;
  }

  const std::string& where() const { return where_; }

  Error fail(const std::string& what) const { return make_error(where_ + " " + what); }

 private:
  const Json& json_;
  std::string where_;
};

// Both lists may be left out: {} gives a scope with two empty lists, which is still a scope and
// not the absence of one.
Result<Scope> read_scope(const Json& json, const std::string& where) {
  ObjectReader reader(json, where);
  if (auto st = reader.check({"allow", "deny"}); !st)
    return st.error();
  auto allow = reader.values("allow");
  if (!allow)
    return allow.error();
  auto deny = reader.values("deny");
  if (!deny)
    return deny.error();
  return Scope{std::move(allow).value(), std::move(deny).value()};
}

Result<Permission> read_permission(const Json& json, const std::string& where) {
  ObjectReader reader(json, where);
  if (auto st =
          reader.check({"identifier", "description", "commands", "scope", "platforms", "version"});
      !st) {
    return st.error();
  }
  Permission permission;
  auto identifier = reader.string("identifier");
  if (!identifier)
    return identifier.error();
  permission.identifier = std::move(identifier).value();
  // Used for the nested objects, so that their errors name the permission too, for example:
  // component "core:window" permission "allow-title" commands has an unknown member "alow".
  const std::string named = where + " \"" + permission.identifier + "\"";

  auto description = reader.optional_string("description");
  if (!description)
    return description.error();
  permission.description = std::move(description).value();

  // Without "commands" both command lists stay empty, so a permission may carry nothing but a
  // scope.
  if (const Json* commands = reader.member("commands")) {
    ObjectReader lists(*commands, named + " commands");
    if (auto st = lists.check({"allow", "deny"}); !st)
      return st.error();
    auto allow = lists.strings("allow");
    if (!allow)
      return allow.error();
    auto deny = lists.strings("deny");
    if (!deny)
      return deny.error();
    permission.allow_commands = std::move(allow).value();
    permission.deny_commands = std::move(deny).value();
  }
  if (const Json* scope = reader.member("scope")) {
    auto read = read_scope(*scope, named + " scope");
    if (!read)
      return read.error();
    permission.scope = std::move(read).value();
  }
  auto platforms = reader.optional_strings("platforms");
  if (!platforms)
    return platforms.error();
  permission.platforms = std::move(platforms).value();
  if (const Json* version = reader.member("version")) {
    // The library's parser stores an integer literal without a minus sign as unsigned, so 1 passes
    // while -1 and 1.0 are refused. That also makes the conversion to uint64_t below lossless.
    if (!version->is_number_unsigned())
      return reader.fail("\"version\" is not an unsigned number");
    permission.version = version->get<uint64_t>();
  }
  return permission;
}

// Only the identifier is required. A missing description becomes the empty string, a missing list
// an empty set, and the listed names are kept as written.
Result<PermissionSet> read_set(const Json& json, const std::string& where) {
  ObjectReader reader(json, where);
  if (auto st = reader.check({"identifier", "description", "permissions"}); !st)
    return st.error();
  PermissionSet set;
  auto identifier = reader.string("identifier");
  if (!identifier)
    return identifier.error();
  set.identifier = std::move(identifier).value();
  auto description = reader.optional_string("description");
  if (!description)
    return description.error();
  set.description = description->value_or("");
  auto permissions = reader.strings("permissions");
  if (!permissions)
    return permissions.error();
  set.permissions = std::move(permissions).value();
  return set;
}

Result<Component> read_component(const std::string& key, const Json& json) {
  const std::string where = "component \"" + key + "\"";
  ObjectReader reader(json, where);
  if (auto st = reader.check({"permissions", "sets"}); !st)
    return st.error();
  Component component;
  component.key = key;
  // Permissions and sets share one space of names within a component, because a reference such as
  // "core:window:default" does not say which of the two it means. Permissions are read first, so a
  // name used for both is noticed when the set is reached.
  const auto seen = [&component](std::string_view id) {
    return component.permission(id) != nullptr || component.set(id) != nullptr;
  };
  if (const Json* permissions = reader.member("permissions")) {
    if (!permissions->is_array())
      return reader.fail("\"permissions\" is not a list");
    for (const Json& item : *permissions) {
      auto permission = read_permission(item, where + " permission");
      if (!permission)
        return permission.error();
      if (seen(permission->identifier)) {
        return reader.fail("defines \"" + permission->identifier + "\" twice");
      }
      component.permissions.push_back(std::move(permission).value());
    }
  }
  if (const Json* sets = reader.member("sets")) {
    if (!sets->is_array())
      return reader.fail("\"sets\" is not a list");
    for (const Json& item : *sets) {
      auto set = read_set(item, where + " set");
      if (!set)
        return set.error();
      if (seen(set->identifier))
        return reader.fail("defines \"" + set->identifier + "\" twice");
      component.sets.push_back(std::move(set).value());
    }
  }
  return component;
}

// Puts the name of the input into the message and drops the detailed reason that read_json gives:
// a broken capability reads "a capability is not valid JSON".
Result<Json> parse_json(std::string_view text, std::string_view what) {
  auto json = read_json(text);
  if (!json)
    return make_error(std::string(what) + " is not valid JSON");
  return json;
}

}  // namespace

// The result points into the vector, so adding to permissions may leave it dangling. Null means
// there is no such permission.
const Permission* Component::permission(std::string_view identifier) const {
  for (const auto& p : permissions) {
    if (p.identifier == identifier)
      return &p;
  }
  return nullptr;
}

const PermissionSet* Component::set(std::string_view identifier) const {
  for (const auto& s : sets) {
    if (s.identifier == identifier)
      return &s;
  }
  return nullptr;
}

std::vector<std::string> Component::commands() const {
  std::vector<std::string> out;
  for (const auto& p : permissions) {
    out.insert(out.end(), p.allow_commands.begin(), p.allow_commands.end());
    out.insert(out.end(), p.deny_commands.begin(), p.deny_commands.end());
  }
  // Sorting comes first because unique removes only neighbouring repeats. A command "title" that
  // one permission allows and another denies is collected twice and returned once.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// One bad component makes the whole read fail; no partly filled catalogue is returned. A JSON
// object has each key once, so add's refusal of a repeated key concerns catalogues put together by
// other callers.
Result<Catalogue> Catalogue::from_json(const Json& json) {
  if (!json.is_object())
    return make_error("the permission catalogue is not a JSON object");
  Catalogue catalogue;
  for (const auto& [key, value] : json.items()) {
    if (key.empty())
      return make_error("the permission catalogue has a component without a name");
    auto component = read_component(key, value);
    if (!component)
      return component.error();
    if (auto added = catalogue.add(std::move(component).value()); !added)
      return added.error();
  }
  return catalogue;
}

Status Catalogue::add(Component component) {
  if (components_.contains(component.key))
    return make_error("component \"" + component.key + "\" is described twice");
  // The map needs a key of its own, since the component is moved in together with its copy. Taking
  // it beforehand avoids reading a string that may already have been moved from.
  std::string key = component.key;
  components_.emplace(std::move(key), std::move(component));
  return ok_status();
}

Result<Catalogue> Catalogue::parse(std::string_view text) {
  auto json = parse_json(text, "the permission catalogue");
  if (!json)
    return json.error();
  return from_json(*json);
}

const Component* Catalogue::component(std::string_view key) const {
  auto it = components_.find(key);
  return it == components_.end() ? nullptr : &it->second;
}

// Both parts must be non-empty: "default", ":default" and "core:" give nothing. In
// "core:window:allow-title" the last colon is at offset 11, which leaves "core:window" and
// "allow-title". The parts are views into the argument and live no longer than its characters.
std::optional<QualifiedName> split_qualified(std::string_view name) {
  const size_t colon = name.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) {
    return std::nullopt;
  }
  return QualifiedName{name.substr(0, colon), name.substr(colon + 1)};
}

// Takes off the prefix only at the front and returns a view into the argument, so the caller's
// string must outlive the result.
std::string_view bridge_component_name(std::string_view component) {
  constexpr std::string_view core = "core:";
  if (component.starts_with(core))
    component.remove_prefix(core.size());
  return component;
}

std::string bridge_command_name(std::string_view component, std::string_view command) {
  std::string name = "plugin:";
  name += bridge_component_name(component);
  name += '|';
  name += command;
  return name;
}

Result<Capability> Capability::from_json(const Json& json) {
  ObjectReader reader(json, "capability");
  // "$schema" is accepted by name and its value is never read.
  if (auto st = reader.check({"$schema", "identifier", "description", "windows", "webviews",
                              "local", "remote", "permissions", "platforms"});
      !st) {
    return st.error();
  }
  Capability capability;
  auto identifier = reader.string("identifier");
  if (!identifier)
    return identifier.error();
  capability.identifier = std::move(identifier).value();
  const std::string where = "capability \"" + capability.identifier + "\"";
  // A second reader over the same JSON: from here on errors can name the capability, which the
  // first reader could not do before the identifier was known.
  ObjectReader named(json, where);

  auto description = named.optional_string("description");
  if (!description)
    return description.error();
  capability.description = description->value_or("");
  auto windows = named.strings("windows");
  if (!windows)
    return windows.error();
  capability.windows = std::move(windows).value();
  auto webviews = named.strings("webviews");
  if (!webviews)
    return webviews.error();
  capability.webviews = std::move(webviews).value();
  if (const Json* local = named.member("local")) {
    if (!local->is_boolean())
      return named.fail("\"local\" is not true or false");
    capability.local = local->get<bool>();
  }
  // A "remote" object without "urls" ends up the same as no "remote" at all: an empty list of
  // URLs.
  if (const Json* remote = named.member("remote")) {
    ObjectReader remote_reader(*remote, where + " remote");
    if (auto st = remote_reader.check({"urls"}); !st)
      return st.error();
    auto urls = remote_reader.strings("urls");
    if (!urls)
      return urls.error();
    capability.remote_urls = std::move(urls).value();
  }
  // Unlike the other lists this one is required, and a missing member and one of the wrong type
  // get the same message. An empty list is accepted.
  const Json* permissions = named.member("permissions");
  if (permissions == nullptr || !permissions->is_array()) {
    return named.fail("has no list of \"permissions\"");
  }
  for (const Json& item : *permissions) {
    if (item.is_string()) {
      // A plain name carries no scope, whereas the object form below gets one even when it has
      // neither "allow" nor "deny".
      capability.permissions.push_back({item.get<std::string>(), std::nullopt});
      continue;
    }
    ObjectReader ref(item, where + " permission");
    if (auto st = ref.check({"identifier", "allow", "deny"}); !st)
      return st.error();
    auto id = ref.string("identifier");
    if (!id)
      return id.error();
    // Read here and not through read_scope, whose check would refuse the "identifier" that stands
    // in the same object.
    auto allow = ref.values("allow");
    if (!allow)
      return allow.error();
    auto deny = ref.values("deny");
    if (!deny)
      return deny.error();
    capability.permissions.push_back(
        {std::move(id).value(), Scope{std::move(allow).value(), std::move(deny).value()}});
  }
  auto platforms = named.optional_strings("platforms");
  if (!platforms)
    return platforms.error();
  capability.platforms = std::move(platforms).value();
  return capability;
}

Result<Capability> Capability::parse(std::string_view text) {
  auto json = parse_json(text, "a capability");
  if (!json)
    return json.error();
  return from_json(*json);
}

}  // namespace platform::access
