#include "src/report_downloads.h"

#include <sys/stat.h>

#include "src/navigation_guard.h"

namespace tessamo {

namespace {

constexpr std::string_view kFallbackName = "Tessamo report.pdf";

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string last_component(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..")
    return std::string(kFallbackName);
  return name;
}

bool handle_requested(const platform::url::Url& site_url, const std::string& folder,
                      platform::DownloadRequested& request) {
  if (request.url.scheme() != "blob")
    return false;
  auto inner = platform::url::Url::parse(request.url.pathname());
  if (!inner || !is_site_url(*inner, site_url))
    return false;
  request.destination = unique_destination(folder + "/" + last_component(request.destination));
  return true;
}

}  // namespace

std::string unique_destination(const std::string& path) {
  if (!exists(path))
    return path;
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = path.substr(dir.size());
  size_t dot = name.find_last_of('.');
  std::string stem = name, suffix;
  if (dot != std::string::npos && dot != 0) {
    stem = name.substr(0, dot);
    suffix = name.substr(dot);
  }
  for (unsigned long n = 2;; ++n) {
    std::string candidate = dir + stem + " (" + std::to_string(n) + ")" + suffix;
    if (!exists(candidate))
      return candidate;
  }
}

platform::DownloadHook make_download_hook(platform::url::Url site_url,
                                          std::string download_folder) {
  return [site_url = std::move(site_url), folder = std::move(download_folder)](
             const platform::WebviewRef&, platform::DownloadEvent& event) {
    if (auto* requested = std::get_if<platform::DownloadRequested>(&event))
      return handle_requested(site_url, folder, *requested);
    return true;
  };
}

}  // namespace tessamo
