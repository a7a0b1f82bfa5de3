/*
 * Decides whether one call of a command may go ahead, and with which scope. A call is checked
 * first by the kind of command, then against the denied entries, and last against the allowed
 * ones, where an entry must fit both the content's origin and the window or web view. The table is
 * only read after construction, and the scopes it hands out are pointers into itself, so it must
 * outlive every Granted it returns.
 */
#include "platform/core/access/table.h"

#include <algorithm>

#include "platform/core/access/remote_refusal.h"

namespace platform::access {
namespace {

// An empty list matches nothing, so an entry with neither window nor web view patterns never fits
// a call.
bool any_matches(const std::vector<Glob>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const Glob& g) { return g.matches(label); });
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

std::string where(const CallSite& site) {
  std::string out = "on window " + quoted(site.window_label);
  if (site.webview_label != site.window_label)
    out += " (web view " + quoted(site.webview_label) + ")";
  return out;
}

Error refusal(std::string_view command, const std::string& reason,
              ErrorCode code = ErrorCode::not_allowed) {
  return make_error(std::string(command) + " " + reason, code);
}

}  // namespace

// The two kinds exclude each other: a remote pattern that happens to match the front end's own
// address still grants nothing to local content.
bool origin_fits(const GrantEntry& entry, const CallSite& site) {
  if (std::holds_alternative<LocalOrigin>(entry.origin))
    return site.local;
  return !site.local && std::get<RemoteOrigin>(entry.origin).url.matches(site.url);
}

// Either match is enough, so a window pattern admits every web view in that window, whatever its
// label.
bool place_fits(const GrantEntry& entry, const CallSite& site) {
  return any_matches(entry.webviews, site.webview_label) ||
         any_matches(entry.windows, site.window_label);
}

CommandAccessTable::CommandAccessTable(CommandMap allowed, CommandMap denied,
                                       std::map<uint64_t, Scope> scopes,
                                       std::map<std::string, Scope, std::less<>> component_scopes,
                                       bool app_commands_subject_to_table,
                                       std::set<std::string, std::less<>> known)
    : allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      scopes_(std::move(scopes)),
      component_scopes_(std::move(component_scopes)),
      app_commands_subject_to_table_(app_commands_subject_to_table),
      known_(std::move(known)) {}

bool CommandAccessTable::names_remote_content() const {
  const auto remote = [](const CommandMap& map) {
    return std::any_of(map.begin(), map.end(), [](const auto& command) {
      return std::any_of(command.second.begin(), command.second.end(), [](const GrantEntry& e) {
        return std::holds_alternative<RemoteOrigin>(e.origin);
      });
    });
  };
  // Denied entries count as well, because a fitting one changes the refusal from "not allowed for
  // remote content" to "is denied".
  return remote(allowed_) || remote(denied_);
}

std::optional<RemoteRefusal> CommandAccessTable::remote_refusal(const url::Url& site) const {
  const url::Origin origin = site.origin();
  if (origin.is_opaque() || names_remote_content())
    return std::nullopt;
  return RemoteRefusal{origin.serialize(), {known_.begin(), known_.end()}};
}

const Scope* CommandAccessTable::scope(uint64_t id) const {
  auto it = scopes_.find(id);
  return it == scopes_.end() ? nullptr : &it->second;
}

const Scope* CommandAccessTable::component_scope(std::string_view component) const {
  auto it = component_scopes_.find(component);
  return it == component_scopes_.end() ? nullptr : &it->second;
}

Result<Granted> CommandAccessTable::decide(std::string_view command, const CallSite& site) const {
  const bool component_command = command.starts_with(kComponentPrefix);
  if (!component_command && !app_commands_subject_to_table_) {
    if (site.local)
      return Granted{};
    return make_error(remote_content_text(command, site.url), ErrorCode::not_allowed);
  }
  // Tested before the origin, so remote callers also get unknown_command here, in step with
  // RemoteRefusal::answer. Bare commands skip the test because known_ lists component commands
  // only.
  if (component_command && !known_.contains(command)) {
    return make_error(not_known_text(command), ErrorCode::unknown_command);
  }

  // Runs before the allowed entries are looked at, so one fitting denial outweighs any number of
  // grants. Scopes play no part in it.
  if (auto denied = denied_.find(command); denied != denied_.end()) {
    for (const GrantEntry& entry : denied->second) {
      if (origin_fits(entry, site) && place_fits(entry, site)) {
        return refusal(command, "is denied " + where(site));
      }
    }
  }

  // Tells two refusals of remote content apart: no grant covers its address, or one does but for
  // another window or web view.
  bool origin_seen = false;
  if (auto allowed = allowed_.find(command); allowed != allowed_.end()) {
    // The first scoped entry that fits is kept. With an unscoped entry followed by scopes 3 and 5,
    // the call runs with scope 3.
    const GrantEntry* fitting = nullptr;
    for (const GrantEntry& entry : allowed->second) {
      if (!origin_fits(entry, site))
        continue;
      origin_seen = true;
      if (!place_fits(entry, site))
        continue;
      // A scoped entry says what the command may act on, so it wins over an unscoped one.
      if (fitting == nullptr || (!fitting->scope_id && entry.scope_id))
        fitting = &entry;
    }
    if (fitting != nullptr) {
      return Granted{fitting->scope_id ? scope(*fitting->scope_id) : nullptr};
    }
  }
  if (!site.local && !origin_seen)
    return make_error(remote_content_text(command, site.url), ErrorCode::not_allowed);
  return refusal(command, "not allowed " + where(site));
}

}  // namespace platform::access
