#include "src/site.h"

namespace tessamo {

platform::Result<platform::url::Url> take_site_url(const platform::Context& context) {
  if (!std::holds_alternative<platform::FrontendAddress>(context.config.frontend))
    return platform::make_error(
        "The frontend location in the configuration file must be the site's address (a URL), "
        "not a folder or a list of files");
  if (!context.site)
    return platform::make_error("The configuration has no site address");
  return *context.site;
}

}  // namespace tessamo
