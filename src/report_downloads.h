#pragma once
// Report downloads: blobs made by the site's own pages go to the Downloads folder under a free
// name, never over an existing file; every other download is refused.
//
// The engine writes a report into a private folder of ours first (the staging folder, outside
// the Downloads folder and outside HOME where the desktop gives one), and only a whole report
// is put into the Downloads folder, under the first free name at that moment, exclusively: two
// reports of one name never take the same file, and an older file is never touched. A report
// that cannot be put there stays staged, and the user is told (UnsavedReport).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/download.h"
#include "platform/core/window.h"
#include "platform/os/files.h"
#include "platform/url/url.h"

namespace tessamo {

namespace files = platform::os::files;

// The name of a report copied into a folder before it takes its own name there (and of the copy
// that replaces a file the user chose): hidden, and ours.
inline constexpr std::string_view kHiddenCopyPrefix = ".tessamo-saving-";

// The path itself when the file system has no entry there (a failing probe counts as none),
// else the same folder with "stem (n)suffix" for the first free n >= 2. Directories and
// symbolic links count as entries. Only looks; the name is not held for anyone.
std::string unique_destination(const std::string& path);

// The file name used for a proposed destination: its last component made safe for this system
// (platform::os::safe_file_name: as it is on Linux; on Windows without what it forbids or reads
// as a device), or "Tessamo report.pdf" when that is empty, "." or "..", or nothing is left.
std::string report_file_name(const std::string& proposed_destination);

// `source` (a whole file) put into `folder` as `name`, or under the next free name in the order
// of unique_destination, never over anything: the folder is made if it is missing, and the name
// is taken exclusively (a hard link or an exclusive rename; across file systems a hidden copy in
// the folder first). On success `source` is gone and `path` is where the file is; on failure
// `source` is as it was and nothing of it is left in the folder.
struct Published {
  std::string path;
  files::Outcome outcome;
};
Published publish_report(const std::string& source, const std::string& folder,
                         const std::string& name);

// A report that did not reach the Downloads folder.
struct UnsavedReport {
  std::string name;                   // the name it was to have
  std::string folder;                 // where it was to go
  std::optional<std::string> staged;  // the whole report, kept; none: the engine gave nothing
  std::string reason;                 // why, as the end of a sentence for the user
  std::string webview;                // label of the web view that downloaded it
};
using UnsavedReportHandler = std::function<void(UnsavedReport)>;

// The download hook's state and decision.
class ReportDownloads {
 public:
  // `staging_roots`: folders to make the private staging folders in, the first that can hold
  // one is used (say the runtime folder, then the temporary one).
  ReportDownloads(platform::url::Url site_url, std::string download_folder,
                  std::vector<std::string> staging_roots, UnsavedReportHandler on_unsaved);

  // Requested notices: true for a blob made by a page of the site, with the notice's
  // destination replaced by a file of the report's name in a new staging folder; false (nothing
  // written) otherwise, and also when no staging folder can be made (the user is told).
  // Finished notices: a whole report is published into the download folder; whatever does not
  // get there is handed to `on_unsaved`. The answer is true.
  bool handle_download(const platform::WebviewRef& webview, platform::DownloadEvent& event) const;

  // What a requested notice gets: a file named `name` in a new staging folder; none when no
  // staging folder can be made (the user is told).
  std::optional<std::string> stage(const std::string& name,
                                   const platform::WebviewRef& webview) const;
  // What a finished notice does with a staged file: published into the download folder, or
  // handed to `on_unsaved`. Anything not staged by this is left alone.
  void settle(const platform::WebviewRef& webview, const std::optional<std::string>& path,
              bool success, const std::string& error) const;

  const std::string& download_folder() const { return download_folder_; }

 private:
  bool is_staged(const std::string& path) const;

  const platform::url::Url site_url_;
  const std::string download_folder_;
  const std::vector<std::string> staging_roots_;
  const UnsavedReportHandler on_unsaved_;
};

platform::DownloadHook make_download_hook(platform::url::Url site_url, std::string download_folder,
                                          std::vector<std::string> staging_roots,
                                          UnsavedReportHandler on_unsaved);

}  // namespace tessamo
