#pragma once
// Report downloads: blobs made by the site's own pages go to the Downloads folder under a free
// name; every other download is refused.

#include <string>

#include "platform/core/download.h"
#include "platform/url/url.h"

namespace tessamo {

// The path itself when nothing exists there, else "stem (n)suffix" for the first free n >= 2.
std::string unique_destination(const std::string& path);

platform::DownloadHook make_download_hook(platform::url::Url site_url, std::string download_folder);

}  // namespace tessamo
