/*
 * Turns the JSON configuration into the application context. A Reader pulls typed values out of
 * the document and keeps the first type error, so parse can read through the sections and check
 * once at the end. After that check it parses the addresses and the package version, attaches the
 * window icon and resolves the grants; a step that fails returns its error and no context. The
 * public functions differ in their sources: build_context takes them from the caller,
 * built_in_context from data compiled into the program.
 */
#include "src/lib/context.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/base/json.h"
#include "platform/url/url.h"
#include "src/lib/grants.h"
#include "src/site_address.h"
#include "tessamo_config_data.h"
#include "tessamo_icon_data.h"

namespace tessamo {

namespace {

using platform::Error;
using platform::Json;
using platform::make_error;
using platform::Result;

// Compared with the whole frontendDist value, so a text that merely contains it is not replaced.
constexpr std::string_view kSitePlaceholder = "@SITE_URL@";

// Reads members by their type without throwing: a member that is absent (or null) is its
// fallback, one of another type the first error, named by its place ("app.windows[0].width").
// After an error every read gives its fallback, so a reading goes on to its end and is then
// refused as a whole.
class Reader {
 public:
  std::string text(const Json& object, std::string_view key, std::string fallback,
                   std::string_view where) {
    const Json* member = find(object, key, "a text", where, &Json::is_string);
    return member ? member->get<std::string>() : std::move(fallback);
  }
  bool flag(const Json& object, std::string_view key, bool fallback, std::string_view where) {
    const Json* member = find(object, key, "true or false", where, &Json::is_boolean);
    return member ? member->get<bool>() : fallback;
  }
  double number(const Json& object, std::string_view key, double fallback, std::string_view where) {
    const Json* member = find(object, key, "a number", where, &Json::is_number);
    return member ? member->get<double>() : fallback;
  }
  // An object member; an empty object when it is absent.
  const Json& object(const Json& object, std::string_view key, std::string_view where) {
    const Json* member = find(object, key, "an object", where, &Json::is_object);
    return member ? *member : empty_object();
  }
  // A list member; an empty list when it is absent.
  const Json& list(const Json& object, std::string_view key, std::string_view where) {
    // Static because the function returns a reference, which must stay valid after the call.
    static const Json kEmpty = Json::array();
    const Json* member = find(object, key, "a list", where, &Json::is_array);
    return member ? *member : kEmpty;
  }
  std::vector<std::string> texts(const Json& object, std::string_view key, std::string_view where) {
    std::vector<std::string> out;
    const Json& items = list(object, key, where);
    for (const Json& item : items) {
      if (!item.is_string()) {
        fail(place(where, key) + " holds something other than a text");
        // One bad item discards the whole list, including the texts already collected.
        return {};
      }
      out.push_back(item.get<std::string>());
    }
    return out;
  }
  void fail(std::string what) {
    // Later failures are ignored, so the message names the first problem in reading order.
    if (!error)
      error = std::move(what);
  }

  std::optional<std::string> error;

 private:
  static const Json& empty_object() {
    static const Json kEmpty = Json::object();
    return kEmpty;
  }
  // Builds the quoted place for messages: "app.windows[1]" and "width" give
  // "app.windows[1].width", and an empty where gives the key alone, without a leading dot.
  static std::string place(std::string_view where, std::string_view key) {
    std::string out(where);
    if (!out.empty())
      out += '.';
    out += key;
    return "\"" + out + "\"";
  }
  // The typed readers all go through here. The predicate `is` decides whether the member has the
  // wanted type, and `type` is its wording in the message. The pointer returned leads into the
  // given object and is valid only as long as that is; null tells the caller to use its fallback.
  const Json* find(const Json& object, std::string_view key, const char* type,
                   std::string_view where, bool (Json::*is)() const noexcept) {
    // The check for an earlier error is what makes reads after a failure give their fallbacks.
    if (error || !object.is_object())
      return nullptr;
    auto it = object.find(key);
    // A null member counts as absent and so is never a type error.
    if (it == object.end() || it->is_null())
      return nullptr;
    if (!((*it).*is)()) {
      fail(place(where, key) + " is not " + type);
      return nullptr;
    }
    return &*it;
  }
};

// Reads one entry of the window list. The definition starts with its own defaults, and each is
// passed as the fallback, so a key left out of the configuration keeps the default.
platform::WindowDefinition parse_window(Reader& r, const Json& w, const std::string& where) {
  platform::WindowDefinition d;
  if (!w.is_object()) {
    r.fail("\"" + where + "\" is not an object");
    return d;
  }
  d.label = r.text(w, "label", d.label, where);
  d.create = r.flag(w, "create", d.create, where);
  d.title = r.text(w, "title", d.title, where);
  // The content is replaced only when the key is present; otherwise the definition's default
  // content stays.
  if (w.contains("url"))
    d.content = platform::AppPage{r.text(w, "url", "", where)};
  d.inner_size = {r.number(w, "width", d.inner_size.width, where),
                  r.number(w, "height", d.inner_size.height, where)};
  // Either key alone is enough to set a minimum, and the missing side becomes 0: minWidth 300
  // without minHeight gives 300 by 0. With neither key no limit is set. The maximum below works
  // the same way, with 1e9 for the missing side.
  if (w.contains("minWidth") || w.contains("minHeight"))
    d.min_inner_size = platform::LogicalSize{r.number(w, "minWidth", 0.0, where),
                                             r.number(w, "minHeight", 0.0, where)};
  if (w.contains("maxWidth") || w.contains("maxHeight"))
    d.max_inner_size = platform::LogicalSize{r.number(w, "maxWidth", 1e9, where),
                                             r.number(w, "maxHeight", 1e9, where)};
  d.resizable = r.flag(w, "resizable", d.resizable, where);
  d.visible = r.flag(w, "visible", d.visible, where);
  d.focus = r.flag(w, "focus", d.focus, where);
  d.decorations = r.flag(w, "decorations", d.decorations, where);
  d.always_on_top = r.flag(w, "alwaysOnTop", d.always_on_top, where);
  d.skip_taskbar = r.flag(w, "skipTaskbar", d.skip_taskbar, where);
  d.center = r.flag(w, "center", d.center, where);
  return d;
}

// The JSON type picks the kind of front end: a list gives files, a text gives an address or a
// folder, and anything else gives none, without recording an error.
platform::FrontendLocation parse_frontend(Reader& r, const Json& build, std::string_view site) {
  auto value = build.is_object() ? build.find("frontendDist") : build.end();
  if (value == build.end())
    return std::monostate{};
  if (value->is_array())
    return platform::FrontendFiles{r.texts(build, "frontendDist", "build")};
  if (!value->is_string())
    return std::monostate{};
  std::string text = value->get<std::string>();
  // The placeholder is replaced before the scheme test, so the site address put in its place is
  // classified like a text written in the configuration.
  if (text == kSitePlaceholder)
    text = std::string(site);
  // An address has a scheme; anything else names files on disk.
  if (text.find("://") != std::string::npos)
    return platform::FrontendAddress{text};
  return platform::FrontendFolder{text};
}

Result<platform::Context> parse(const ContextSources& sources,
                                const std::vector<std::string_view>& capabilities) {
  auto read = platform::read_json(sources.configuration);
  if (!read)
    return make_error("invalid configuration: " + read.error().message);
  // The references taken below point into this document or to the Reader's static empty values, so
  // `read` has to live until parse returns.
  const Json& doc = *read;
  if (!doc.is_object())
    return make_error("invalid configuration: not a JSON object");
  Reader r;
  platform::Context context;
  platform::AppConfig& config = context.config;
  config.product_name = r.text(doc, "productName", "", "");
  config.version = r.text(doc, "version", "", "");
  config.identifier = r.text(doc, "identifier", "", "");

  const Json& app = r.object(doc, "app", "");
  const Json& windows = r.list(app, "windows", "app");
  for (size_t i = 0; i < windows.size(); ++i)
    config.windows.push_back(parse_window(r, windows[i], "app.windows[" + std::to_string(i) + "]"));
  config.with_global_api = r.flag(app, "withGlobalApi", false, "app");
  const Json& security = r.object(app, "security", "app");
  // Read directly instead of through the Reader, so a csp that is not a text is passed over and
  // not reported.
  if (auto csp = security.find("csp"); csp != security.end() && csp->is_string())
    config.security.csp = csp->get<std::string>();
  config.security.freeze_prototype = r.flag(security, "freezePrototype", false, "app.security");
  config.security.asset_protocol = r.flag(r.object(security, "assetProtocol", "app.security"),
                                          "enable", false, "app.security.assetProtocol");
  config.security.capabilities = r.texts(security, "capabilities", "app.security");

  const Json& build = r.object(doc, "build", "");
  config.frontend = parse_frontend(r, build, sources.site_address);
  if (build.contains("devUrl"))
    config.dev_url = r.text(build, "devUrl", "", "build");
  config.bundle_icons = r.texts(r.object(doc, "bundle", ""), "icon", "bundle");
  // Copied whole and without a type check here.
  if (auto plugins = doc.find("plugins"); plugins != doc.end())
    config.plugins = *plugins;

  const Json& package = r.object(doc, "package", "");
  // The package's name and version fall back to the product's, so a configuration without a
  // package section still has both.
  context.package.name = r.text(package, "name", config.product_name, "package");
  const std::string version_text = r.text(package, "version", config.version, "package");
  context.package.authors = r.text(package, "authors", "", "package");
  context.package.description = r.text(package, "description", "", "package");
  context.package.crate_name = r.text(package, "crateName", "", "package");
  // Must come before the values are used: after an error they may be fallbacks and not what the
  // document says.
  if (r.error)
    return make_error("invalid configuration: " + *r.error);

  // Both addresses must be URLs, and the package version a semantic version.
  if (const auto* address = std::get_if<platform::FrontendAddress>(&config.frontend)) {
    auto parsed = platform::url::Url::parse(address->href);
    if (!parsed)
      return make_error("frontend address: " + parsed.error().message);
    context.site = *parsed;
  }
  // The development address is checked in every build that configures one, but becomes the site
  // only when sources.development is set. It then overrides the site taken from the front-end
  // address above.
  if (config.dev_url) {
    auto parsed = platform::url::Url::parse(*config.dev_url);
    if (!parsed)
      return make_error("development server address: " + parsed.error().message);
    if (sources.development)
      context.site = *parsed;
  }
  // version_text is the package's version or, without one, the top-level version; if both are
  // absent the text parsed here is empty.
  auto version = platform::SemVer::parse(version_text);
  if (!version)
    return version.error();
  context.package.version = *version;

  if (!sources.window_icon.empty())
    context.default_window_icon = platform::Icon{sources.window_icon};

  // Resolved from the capability names read above, so this has to follow the error check.
  auto access = build_grants(config.security.capabilities, capabilities);
  if (!access)
    return access.error();
  context.access = std::move(*access);
  return context;
}

}  // namespace

Result<platform::Context> build_context(const ContextSources& sources,
                                        const std::vector<std::string_view>& capabilities) {
  return parse(sources, capabilities);
}

Result<platform::Context> built_in_context() {
  // The fields are given by position, in the order ContextSources declares them. The last,
  // development, is fixed at build time by TESSAMO_DEV.
  return build_context(ContextSources{tessamo::config::tessamo_conf(), built_in_site_address(),
                                      tessamo::icons::window_icon(),
#ifdef TESSAMO_DEV
                                      true
#else
                                      false
#endif
  });
}

}  // namespace tessamo
