// The permission hook as a table: which kinds, for which origins, in which windows.

#include "src/site_permissions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessamo {
namespace {

using platform::Permission;
using platform::PermissionRequest;
using platform::WebviewRef;
using platform::url::Url;

std::optional<Url> origin(const char* text) {
  if (!text)
    return std::nullopt;
  auto url = Url::parse(text);
  EXPECT_TRUE(url.ok()) << text;
  return *url;
}

std::optional<WebviewRef> in(const char* label) {
  if (!label)
    return std::nullopt;
  return WebviewRef{label, label};
}

struct Case {
  Permission kind;
  const char* origin;  // nullptr: the engine did not say
  const char* window;  // nullptr: a standing decision for every web view
  bool allowed;
};

TEST(SitePermissions, AllowsTheSitesPagesOnlyWhatDictationAndPastingNeed) {
  const std::vector<Case> cases = {
      // What the site's pages get, in both windows.
      {Permission::microphone, "https://app.example.org", "main", true},
      {Permission::microphone, "https://app.example.org/", "quick", true},
      {Permission::device_info, "https://app.example.org", "main", true},
      {Permission::notifications, "https://app.example.org", "quick", true},
      {Permission::notifications, "https://app.example.org:443", nullptr, true},
      {Permission::clipboard_read, "https://app.example.org", "main", true},
      {Permission::clipboard_read, "https://app.example.org", "quick", true},
      {Permission::autoplay, "https://app.example.org", nullptr, true},
      // Everything else, whoever asks.
      {Permission::camera, "https://app.example.org", "main", false},
      {Permission::display_capture, "https://app.example.org", "main", false},
      {Permission::geolocation, "https://app.example.org", "main", false},
      {Permission::pointer_lock, "https://app.example.org", "main", false},
      {Permission::media_keys, "https://app.example.org", "main", false},
      {Permission::storage_access, "https://app.example.org", "main", false},
      {Permission::other, "https://app.example.org", "main", false},
      // Not the site: another scheme, host or port, an opaque origin, the shell's own pages,
      // an origin the engine did not tell.
      {Permission::microphone, "http://app.example.org", "main", false},
      {Permission::microphone, "https://app.example.org:8443", "main", false},
      {Permission::microphone, "https://evil.example.org", "main", false},
      {Permission::microphone, "https://app.example.org.evil.test", "main", false},
      {Permission::microphone, "data:text/html,hi", "main", false},
      {Permission::microphone, "about:blank", "main", false},
      {Permission::microphone, "app://localhost/error", "main", false},
      {Permission::microphone, nullptr, "main", false},
      {Permission::notifications, nullptr, nullptr, false},
      {Permission::clipboard_read, "https://evil.example.org", "main", false},
      {Permission::clipboard_read, nullptr, "main", false},
      {Permission::autoplay, "https://evil.example.org", nullptr, false},
      // Not one of the shell's windows.
      {Permission::microphone, "https://app.example.org", "other", false},
      {Permission::microphone, "https://app.example.org", "Main", false},
  };
  auto hook = make_permission_hook(*Url::parse("https://app.example.org/"));
  for (const Case& c : cases) {
    EXPECT_EQ(hook(PermissionRequest{c.kind, origin(c.origin), in(c.window)}), c.allowed)
        << "kind " << static_cast<int>(c.kind) << " origin " << (c.origin ? c.origin : "(none)")
        << " window " << (c.window ? c.window : "(none)");
  }
}

}  // namespace
}  // namespace tessamo
