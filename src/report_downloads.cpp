/*
 * Takes a blob download through two notices. The requested notice checks that a page of the site
 * made the blob and points the engine at a file in a new staging folder; the finished notice
 * recognises that file by its path and publishes it into the download folder. Nothing is
 * remembered between the two, so the staging prefix and the list of roots are what ties them
 * together. A report that cannot be staged or published goes to the unsaved handler, if there is
 * one.
 */
#include "src/report_downloads.h"

#include <cstdint>
#include <string_view>

#include "platform/base/utf8.h"
#include "platform/os/file_name.h"
#include "src/file_paths.h"
#include "src/navigation_guard.h"
#include "src/texts.h"

namespace tessamo {

namespace {

using file_paths::join;
using file_paths::last_component;
using file_paths::parent_of;

constexpr std::string_view kFallbackName = "Tessamo report.pdf";
// The private folders that the engine writes reports into.
constexpr std::string_view kStagingPrefix = "tessamo-report-";

// The names unique_destination tries, in order: the path itself, then "stem (2)suffix",
// "stem (3)suffix", ... in the same folder.
class Candidates {
 public:
  explicit Candidates(const std::string& path) : path_(path) {}

  // The counter is already raised when the number is built: for "a.pdf" the first call returns the
  // path and leaves n_ at 2, the second raises it to 3 and gives "a (2).pdf".
  std::string next() {
    if (n_++ == 1)
      return path_;
    // The split waits for the second call, so a free first name costs none of it.
    if (!split_)
      split();
    return folder_ + stem_ + " (" + std::to_string(n_ - 1) + ")" + suffix_;
  }

 private:
  void split() {
    split_ = true;
    size_t slash = file_paths::last_separator(path_);
    // Keeps the trailing separator, so next() can append the stem directly; a path without one
    // gets an empty folder.
    folder_ = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    std::string_view name = std::string_view(path_).substr(folder_.size());
    // Only the last dot splits, and a leading one does not: "a.tar.gz" becomes "a.tar (2).gz", and
    // ".notes" becomes ".notes (2)".
    size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos && dot != 0) {
      stem_ = platform::utf8::lossy(name.substr(0, dot));
      suffix_ = platform::utf8::lossy(name.substr(dot));
    } else {
      stem_ = platform::utf8::lossy(name);
    }
  }

  std::string path_;
  uint64_t n_ = 1;
  bool split_ = false;
  std::string folder_;
  std::string stem_;
  std::string suffix_;
};

// `from` moved onto the name `to` if that is free: a hard link, else an exclusive rename, else
// (a file system with neither) an exclusive copy.
files::Outcome place(const std::string& from, const std::string& to) {
  // Only an unsupported outcome moves on to the next method. A taken name, a crossed file system
  // and other failures go back to publish_report, which tells them apart.
  files::Outcome linked = files::link_exclusively(from, to);
  if (linked.problem != files::Problem::unsupported)
    return linked;
  files::Outcome renamed = files::rename_exclusively(from, to);
  if (renamed.problem != files::Problem::unsupported)
    return renamed;
  files::Outcome copied = files::copy_exclusively(from, to);
  // A copy leaves its source behind, so it is removed here, and only after the copy succeeded.
  if (copied)
    files::remove_file(from);
  return copied;
}

}  // namespace

std::string unique_destination(const std::string& path) {
  Candidates candidates(path);
  while (true) {
    std::string candidate = candidates.next();
    if (!files::has_entry(candidate))
      return candidate;
  }
}

std::string report_file_name(const std::string& proposed_destination) {
  const std::string name = last_component(proposed_destination);
  // Joined to a folder, these would name that folder or its parent instead of a file in it.
  if (name == "." || name == "..")
    return std::string(kFallbackName);
  std::string safe = platform::os::safe_file_name(name);
  if (safe.empty())
    return std::string(kFallbackName);
  return safe;
}

Published publish_report(const std::string& source, const std::string& folder,
                         const std::string& name) {
  if (files::Outcome made = files::make_folders(folder); !made)
    return {{}, made};
  std::string from = source;
  bool copied_in = false;  // `from` is our hidden copy inside the folder
  Candidates candidates(join(folder, name));
  std::string candidate = candidates.next();
  while (true) {
    if (files::has_entry(candidate)) {  // known to be taken: no need to try
      candidate = candidates.next();
      continue;
    }
    // The probe above only saves attempts; this exclusive step decides who gets the name.
    files::Outcome placed = place(from, candidate);
    if (placed) {
      // What was moved was the hidden copy, so the original is still there and goes now.
      if (copied_in)
        files::remove_file(source);
      return {candidate, {}};
    }
    if (placed.problem == files::Problem::taken) {  // appeared since the probe
      candidate = candidates.next();
      continue;
    }
    // The flag lets this branch run once: a second cross_device outcome ends as an ordinary
    // failure instead of copying for ever.
    if (placed.problem == files::Problem::cross_device && !copied_in) {
      // The whole report into the folder under a hidden name first, so that the report's own
      // name only ever holds all of it; then the same name again, from there.
      files::HiddenCopy copy = files::copy_to_hidden(source, folder, kHiddenCopyPrefix);
      if (!copy.outcome)
        return {{}, copy.outcome};
      from = copy.path;
      copied_in = true;
      continue;
    }
    // Only the hidden copy is cleaned up; `source` stays whole, and settle() relies on that.
    if (copied_in)
      files::remove_file(from);
    return {{}, placed};
  }
}

ReportDownloads::ReportDownloads(platform::url::Url site_url, std::string download_folder,
                                 std::vector<std::string> staging_roots,
                                 UnsavedReportHandler on_unsaved)
    : site_url_(std::move(site_url)),
      download_folder_(std::move(download_folder)),
      staging_roots_(std::move(staging_roots)),
      on_unsaved_(std::move(on_unsaved)) {}

bool ReportDownloads::handle_download(const platform::WebviewRef& webview,
                                      platform::DownloadEvent& event) const {
  if (const auto* done = std::get_if<platform::DownloadFinished>(&event)) {
    settle(webview, done->path, done->success, done->error);
    return true;
  }
  auto& request = std::get<platform::DownloadRequested>(event);
  if (request.url.scheme() != "blob")
    return false;
  auto creator = platform::url::Url::parse(request.url.pathname());
  if (!creator || !is_site_url(*creator, site_url_))
    return false;
  auto staged = stage(report_file_name(request.destination), webview);
  if (!staged)
    return false;
  request.destination = std::move(*staged);
  return true;
}

std::optional<std::string> ReportDownloads::stage(const std::string& name,
                                                  const platform::WebviewRef& webview) const {
  for (const std::string& root : staging_roots_) {
    if (auto staging = files::make_private_folder(root, kStagingPrefix))
      return join(*staging, name);
  }
  // There is no staged file to offer yet, hence the nullopt. The handler may be empty, so each use
  // of it is checked first.
  if (on_unsaved_)
    on_unsaved_({name, download_folder_, std::nullopt, texts::reason_no_room_to_receive(),
                 webview.window_label});
  return std::nullopt;
}

// Expects the shape root/prefix.../file: for "/tmp/tessamo-report-ab/r.pdf" the folder name must
// start with the prefix and "/tmp" must be a known root. settle() deletes the parent folder of a
// path that passes, so both tests matter.
bool ReportDownloads::is_staged(const std::string& path) const {
  const std::string staging = parent_of(path);
  if (!last_component(staging).starts_with(kStagingPrefix))
    return false;
  const std::string root = parent_of(staging);
  for (const std::string& known : staging_roots_) {
    if (file_paths::names_folder(root, known))
      return true;
  }
  return false;
}

void ReportDownloads::settle(const platform::WebviewRef& webview,
                             const std::optional<std::string>& path, bool success,
                             const std::string& error) const {
  if (!path || !is_staged(*path))
    return;  // not one of ours
  const std::string staging = parent_of(*path);
  const std::string name = last_component(*path);
  if (!success) {
    files::remove_private_folder(staging);  // whatever part of it the engine left
    if (on_unsaved_)
      on_unsaved_({name, download_folder_, std::nullopt, texts::reason_system(error),
                   webview.window_label});
    return;
  }
  Published published = publish_report(*path, download_folder_, name);
  // The report has left the staging folder, which can go.
  if (published.outcome) {
    files::remove_private_folder(staging);
    return;
  }
  // The handler is given the path of the whole report, so the staging folder must stay. With no
  // handler nobody would learn of the file, and it is removed.
  if (on_unsaved_)
    on_unsaved_(
        {name, download_folder_, *path, texts::reason(published.outcome), webview.window_label});
  else
    files::remove_private_folder(staging);
}

platform::DownloadHook make_download_hook(platform::url::Url site_url, std::string download_folder,
                                          std::vector<std::string> staging_roots,
                                          UnsavedReportHandler on_unsaved) {
  // The hook owns its ReportDownloads, so the settings live as long as the hook does.
  return [downloads = ReportDownloads(std::move(site_url), std::move(download_folder),
                                      std::move(staging_roots), std::move(on_unsaved))](
             const platform::WebviewRef& webview, platform::DownloadEvent& event) {
    return downloads.handle_download(webview, event);
  };
}

}  // namespace tessamo
