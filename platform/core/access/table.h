#pragma once
// The command-access table: which component commands web content may invoke, from which window or
// web view and from which content, and with which scope; and the decision for one invocation.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/access/glob.h"
#include "platform/core/access/remote_refusal.h"
#include "platform/core/access/scope.h"
#include "platform/url/url.h"

namespace platform::access {

// Content of the application's own front end (or the platform's content scheme).
struct LocalOrigin {
  friend bool operator==(const LocalOrigin&, const LocalOrigin&) = default;
};
// Other content whose address matches the pattern.
struct RemoteOrigin {
  Glob url;
  friend bool operator==(const RemoteOrigin&, const RemoteOrigin&) = default;
};
using OriginKind = std::variant<LocalOrigin, RemoteOrigin>;

struct GrantEntry {
  std::vector<Glob> windows;   // matched against the calling window's label
  std::vector<Glob> webviews;  // matched against the calling web view's label
  OriginKind origin = LocalOrigin{};
  std::optional<uint64_t> scope_id;
  friend bool operator==(const GrantEntry&, const GrantEntry&) = default;
};

using CommandMap = std::map<std::string, std::vector<GrantEntry>, std::less<>>;

// Where an invocation comes from, as the web engine reports it.
struct CallSite {
  std::string_view window_label;
  std::string_view webview_label;
  bool local = false;  // see is_local_content()
  std::string_view
      url;  // the calling frame's address: matched by remote patterns, named in refusals
};

// An allowed invocation, with the scope it runs with when its grant entry has one.
struct Granted {
  const Scope* scope = nullptr;
};

class CommandAccessTable {
 public:
  CommandAccessTable() = default;
  CommandAccessTable(CommandMap allowed, CommandMap denied, std::map<uint64_t, Scope> scopes,
                     std::map<std::string, Scope, std::less<>> component_scopes,
                     bool app_commands_subject_to_table, std::set<std::string, std::less<>> known);

  const CommandMap& allowed() const { return allowed_; }
  const CommandMap& denied() const { return denied_; }
  const std::map<uint64_t, Scope>& scopes() const { return scopes_; }
  const std::map<std::string, Scope, std::less<>>& component_scopes() const {
    return component_scopes_;
  }
  bool app_commands_subject_to_table() const { return app_commands_subject_to_table_; }
  // Every component command that the catalogue defines, by its full bridge name.
  const std::set<std::string, std::less<>>& known_commands() const { return known_; }

  // Whether any entry, allowed or denied, is for remote content.
  bool names_remote_content() const;
  // How every call of a document of an origin other than the front end's `site` is answered,
  // when this table decides all of them the same way: it names no remote content. Otherwise
  // none: such calls need the whole decision.
  std::optional<RemoteRefusal> remote_refusal(const url::Url& site) const;

  const Scope* scope(uint64_t id) const;
  const Scope* component_scope(std::string_view component) const;

  // The access decision for one invocation of `command` (its full bridge name). Component
  // commands ("plugin:...") need a fitting allowed entry and no fitting denied one; the
  // application's own (bare) commands run for local content without consulting the table unless
  // the table says they are subject to it. Refusals name the command and the reason.
  Result<Granted> decide(std::string_view command, const CallSite& site) const;

 private:
  CommandMap allowed_;
  CommandMap denied_;
  std::map<uint64_t, Scope> scopes_;
  std::map<std::string, Scope, std::less<>> component_scopes_;
  bool app_commands_subject_to_table_ = false;
  std::set<std::string, std::less<>> known_;
};

// Whether an entry fits a call: its origin kind fits the content, and one of its web view
// patterns matches the web view's label or one of its window patterns the window's label.
bool origin_fits(const GrantEntry& entry, const CallSite& site);
bool place_fits(const GrantEntry& entry, const CallSite& site);

}  // namespace platform::access
