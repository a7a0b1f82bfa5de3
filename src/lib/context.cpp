#include "src/lib/context.h"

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

constexpr std::string_view kSitePlaceholder = "@SITE_URL@";

platform::WindowDefinition parse_window(const Json& w) {
  platform::WindowDefinition d;
  d.label = w.value("label", d.label);
  d.create = w.value("create", d.create);
  d.title = w.value("title", d.title);
  if (w.contains("url"))
    d.content = platform::AppPage{w.at("url").get<std::string>()};
  d.inner_size = {w.value("width", d.inner_size.width), w.value("height", d.inner_size.height)};
  if (w.contains("minWidth") || w.contains("minHeight"))
    d.min_inner_size = platform::LogicalSize{w.value("minWidth", 0.0), w.value("minHeight", 0.0)};
  if (w.contains("maxWidth") || w.contains("maxHeight"))
    d.max_inner_size = platform::LogicalSize{w.value("maxWidth", 1e9), w.value("maxHeight", 1e9)};
  d.resizable = w.value("resizable", d.resizable);
  d.visible = w.value("visible", d.visible);
  d.focus = w.value("focus", d.focus);
  d.decorations = w.value("decorations", d.decorations);
  d.always_on_top = w.value("alwaysOnTop", d.always_on_top);
  d.skip_taskbar = w.value("skipTaskbar", d.skip_taskbar);
  d.center = w.value("center", d.center);
  return d;
}

platform::FrontendLocation parse_frontend(const Json& value, std::string_view site) {
  if (value.is_array())
    return platform::FrontendFiles{value.get<std::vector<std::string>>()};
  if (!value.is_string())
    return std::monostate{};
  std::string text = value.get<std::string>();
  if (text == kSitePlaceholder)
    text = std::string(site);
  // An address has a scheme; anything else names files on disk.
  if (text.find("://") != std::string::npos)
    return platform::FrontendAddress{text};
  return platform::FrontendFolder{text};
}

Result<platform::Context> parse(const ContextSources& sources,
                                const std::vector<std::string_view>& capabilities) {
  Json doc = Json::parse(sources.configuration);
  platform::Context context;
  platform::AppConfig& config = context.config;
  config.product_name = doc.value("productName", "");
  config.version = doc.value("version", "");
  config.identifier = doc.value("identifier", "");

  const Json& app = doc.value("app", Json::object());
  for (const Json& w : app.value("windows", Json::array()))
    config.windows.push_back(parse_window(w));
  config.with_global_api = app.value("withGlobalApi", false);
  const Json& security = app.value("security", Json::object());
  if (security.contains("csp") && security["csp"].is_string())
    config.security.csp = security["csp"];
  config.security.freeze_prototype = security.value("freezePrototype", false);
  config.security.asset_protocol =
      security.value("assetProtocol", Json::object()).value("enable", false);
  config.security.capabilities =
      security.value("capabilities", Json::array()).get<std::vector<std::string>>();

  const Json& build = doc.value("build", Json::object());
  config.frontend = parse_frontend(build.value("frontendDist", Json()), sources.site_address);
  if (build.contains("devUrl"))
    config.dev_url = build["devUrl"].get<std::string>();
  config.bundle_icons = doc.value("bundle", Json::object())
                            .value("icon", Json::array())
                            .get<std::vector<std::string>>();
  config.plugins = doc.value("plugins", Json::object());

  // Both addresses must be URLs, and the package version a semantic version.
  if (const auto* address = std::get_if<platform::FrontendAddress>(&config.frontend)) {
    auto parsed = platform::url::Url::parse(address->href);
    if (!parsed)
      return make_error("frontend address: " + parsed.error().message);
    context.site = *parsed;
  }
  if (config.dev_url) {
    auto parsed = platform::url::Url::parse(*config.dev_url);
    if (!parsed)
      return make_error("development server address: " + parsed.error().message);
    if (sources.development)
      context.site = *parsed;
  }

  const Json& package = doc.value("package", Json::object());
  context.package.name = package.value("name", config.product_name);
  auto version = platform::SemVer::parse(package.value("version", config.version));
  if (!version)
    return version.error();
  context.package.version = *version;
  context.package.authors = package.value("authors", "");
  context.package.description = package.value("description", "");
  context.package.crate_name = package.value("crateName", "");

  if (!sources.window_icon.empty())
    context.default_window_icon = platform::Icon{sources.window_icon};

  auto access = build_grants(config.security.capabilities, capabilities);
  if (!access)
    return access.error();
  context.access = std::move(*access);
  return context;
}

}  // namespace

Result<platform::Context> build_context(const ContextSources& sources,
                                        const std::vector<std::string_view>& capabilities) {
  try {
    return parse(sources, capabilities);
  } catch (const Json::exception& e) {
    return make_error(std::string("invalid configuration: ") + e.what());
  }
}

Result<platform::Context> built_in_context() {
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
