#include "src/report_downloads.h"

#include "platform/base/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

#include "src/navigation_guard.h"

namespace tessamo {

namespace {

constexpr std::string_view kFallbackName = "Tessamo report.pdf";

bool has_entry(const std::string& path) {
  struct stat st;
  // lstat: a symbolic link is an entry of its own, even one pointing nowhere, and writing
  // through it would put the report somewhere else.
  return ::lstat(path.c_str(), &st) == 0;
}

// A path taken apart into the folder (with its final '/') and "stem" + "suffix".
struct SplitPath {
  std::string folder;
  std::string stem;
  std::string suffix;
};

SplitPath split_for_numbering(const std::string& path) {
  size_t slash = path.find_last_of('/');
  SplitPath parts;
  parts.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string_view name = std::string_view(path).substr(parts.folder.size());
  size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot != 0) {
    parts.stem = platform::utf8::lossy(name.substr(0, dot));
    parts.suffix = platform::utf8::lossy(name.substr(dot));
  } else {
    parts.stem = platform::utf8::lossy(name);
  }
  return parts;
}

std::string numbered(const SplitPath& parts, uint64_t n) {
  return parts.folder + parts.stem + " (" + std::to_string(n) + ")" + parts.suffix;
}

enum class Claim { kCreated, kTaken, kFailed };

Claim claim(const std::string& path) {
  // O_EXCL: fails when anything is there, a dangling symbolic link included.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return Claim::kCreated;
  }
  return errno == EEXIST ? Claim::kTaken : Claim::kFailed;
}

}  // namespace

std::string unique_destination(const std::string& path) {
  if (!has_entry(path))
    return path;
  const SplitPath parts = split_for_numbering(path);
  for (uint64_t n = 2;; ++n) {
    std::string candidate = numbered(parts, n);
    if (!has_entry(candidate))
      return candidate;
  }
}

ReservedDestination reserve_unique_destination(const std::string& path) {
  // The same order of names as unique_destination; the probe only skips names known to be
  // taken, the exclusive creation decides.
  auto attempt = [](std::string candidate) -> std::optional<ReservedDestination> {
    if (has_entry(candidate))
      return std::nullopt;
    switch (claim(candidate)) {
      case Claim::kCreated:
        return ReservedDestination{std::move(candidate), true};
      case Claim::kTaken:
        return std::nullopt;  // appeared since the probe
      case Claim::kFailed:
        break;
    }
    // Not creatable for another reason: the name counts as free, as a failed probe does; the
    // engine will meet the same error and report the download as failed.
    return ReservedDestination{std::move(candidate), false};
  };
  if (auto chosen = attempt(path))
    return *chosen;
  const SplitPath parts = split_for_numbering(path);
  for (uint64_t n = 2;; ++n) {
    if (auto chosen = attempt(numbered(parts, n)))
      return *chosen;
  }
}

std::string report_file_name(const std::string& proposed_destination) {
  size_t slash = proposed_destination.find_last_of('/');
  std::string name =
      slash == std::string::npos ? proposed_destination : proposed_destination.substr(slash + 1);
  if (name.empty() || name == "." || name == "..")
    return std::string(kFallbackName);
  return name;
}

ReportDownloads::ReportDownloads(platform::url::Url site_url, std::string download_folder)
    : site_url_(std::move(site_url)), download_folder_(std::move(download_folder)) {}

bool ReportDownloads::handle_download(const platform::WebviewRef&,
                                      platform::DownloadEvent& event) const {
  auto* request = std::get_if<platform::DownloadRequested>(&event);
  if (!request)
    return true;  // finished: nothing to do
  if (request->url.scheme() != "blob")
    return false;
  auto creator = platform::url::Url::parse(request->url.pathname());
  if (!creator || !is_site_url(*creator, site_url_))
    return false;
  std::string candidate = download_folder_;
  if (candidate.empty() || candidate.back() != '/')
    candidate.push_back('/');
  candidate += report_file_name(request->destination);
  ReservedDestination chosen = reserve_unique_destination(candidate);
  request->destination = std::move(chosen.path);
  request->destination_reserved = chosen.reserved;
  return true;
}

platform::DownloadHook make_download_hook(platform::url::Url site_url,
                                          std::string download_folder) {
  return [downloads = ReportDownloads(std::move(site_url), std::move(download_folder))](
             const platform::WebviewRef& webview, platform::DownloadEvent& event) {
    return downloads.handle_download(webview, event);
  };
}

}  // namespace tessamo
