#pragma once
// The application's configuration and the context that the platform builds the application from.
// Everything here is fixed before the event loop runs and only read afterwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/result.h"
#include "platform/core/webview/recovery_settings.h"
#include "platform/core/window_definition.h"
#include "platform/url/url.h"

namespace platform {

namespace access {
class CommandAccessTable;
}

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre;    // pre-release, without '-'
  std::string build;  // build metadata, without '+'
  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Where the windows' content comes from: an address, a folder of files, or a list of files.
struct FrontendAddress {
  std::string href;
};
struct FrontendFolder {
  std::string path;
};
struct FrontendFiles {
  std::vector<std::string> paths;
};
using FrontendLocation =
    std::variant<std::monostate, FrontendAddress, FrontendFolder, FrontendFiles>;

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  bool asset_protocol = false;
  std::vector<std::string> capabilities;  // identifiers of the enabled capabilities
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowDefinition> windows;
  FrontendLocation frontend;
  std::optional<std::string> dev_url;
  bool with_global_api = false;
  SecurityConfig security;
  std::vector<std::string> bundle_icons;
  Json plugins = Json::object();
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// An image in a file format the back-end decodes (PNG, ICO, ...), as bundled with the program.
struct Icon {
  std::string_view encoded;
};

struct Context {
  AppConfig config;
  PackageInfo package;
  std::optional<Icon> default_window_icon;  // none: windows get no icon of their own
  // The site: the address that the windows' app pages are relative to, and whose origin decides
  // what is local content. Parsed once, when the context is built; none when the front end is a
  // folder or a list of files.
  std::optional<url::Url> site;
  std::shared_ptr<const access::CommandAccessTable> access;
  webview::RecoverySettings recovery;
};

}  // namespace platform
