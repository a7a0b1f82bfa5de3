#include "platform/plugins/oauth/page.h"

namespace platform::plugins::oauth {
namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + to.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t found = text.find(from, pos);
    if (found == std::string_view::npos)
      break;
    out.append(text.substr(pos, found - pos));
    out.append(to);
    pos = found + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string_view script_host(std::string_view host_header) {
  return host_header.starts_with("localhost") ? "localhost" : "127.0.0.1";
}

std::string callback_script(std::string_view host, uint16_t port) {
  std::string script = "<script>fetch(\"http://";
  script.append(host);
  script.push_back(':');
  script.append(std::to_string(port));
  script.append(
      "/cb\",{headers:{\"Full-Url\":window.location.href}}).catch(function(){});</script>");
  return script;
}

CallbackPage build_callback_page(const std::optional<std::string>& response, std::string_view host,
                                 uint16_t port) {
  const std::string script = callback_script(host, port);
  CallbackPage page;
  if (!response) {
    page.html = "<html><head>" + script + "</head><body>Please return to the app.</body></html>";
  } else if (response->find("<head>") != std::string::npos) {
    page.html = replace_all(*response, "<head>", "<head>" + script);
  } else if (response->find("<body>") != std::string::npos) {
    page.html = replace_all(*response, "<body>", "<head>" + script + "</head><body>");
  } else {
    page.html = "<head>" + script + "</head>" + *response;
    page.prepended_head = true;
  }
  return page;
}

}  // namespace platform::plugins::oauth
