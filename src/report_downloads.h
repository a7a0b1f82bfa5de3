#pragma once
// Report downloads: blobs made by the site's own pages go to the Downloads folder under a free
// name, never over an existing file; every other download is refused.

#include <string>

#include "platform/core/download.h"
#include "platform/core/window.h"
#include "platform/url/url.h"

namespace tessamo {

// The path itself when the file system has no entry there (a failing probe counts as none),
// else the same folder with "stem (n)suffix" for the first free n >= 2. Directories and
// symbolic links count as entries. Only looks; the name is not held for anyone.
std::string unique_destination(const std::string& path);

// A destination chosen and held: the file at `path` was created, empty, by this call.
struct ReservedDestination {
  std::string path;
  // false only when the file could not be created for a reason other than the name being
  // taken (a missing or read-only folder...): the path is then the free name that was probed.
  bool reserved = false;
};

// unique_destination that also holds the name: each candidate is created exclusively, so a name
// that another download (or another program) takes between the probe and the creation is
// skipped, and two calls never return the same reserved path.
ReservedDestination reserve_unique_destination(const std::string& path);

// The file name used for a proposed destination: its last component as it is, or
// "Tessamo report.pdf" when that is empty, "." or "..".
std::string report_file_name(const std::string& proposed_destination);

// The download hook's state and decision.
class ReportDownloads {
 public:
  ReportDownloads(platform::url::Url site_url, std::string download_folder);

  // Requested notices: true for a blob made by a page of the site, with the notice's
  // destination replaced by a reserved free path in the download folder; false (nothing
  // written) otherwise. Finished notices: true, nothing else.
  bool handle_download(const platform::WebviewRef& webview, platform::DownloadEvent& event) const;

 private:
  const platform::url::Url site_url_;
  const std::string download_folder_;
};

platform::DownloadHook make_download_hook(platform::url::Url site_url, std::string download_folder);

}  // namespace tessamo
