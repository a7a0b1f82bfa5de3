#pragma once
// Printing: the site's own pages in `main` may print (window.print()); a page printed to the
// file offered goes to the Downloads folder the way a report download does (written into a
// private staging folder first, then put there under the first free name, never over an
// existing file; the user is told when it cannot be). Every other document is refused.

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/print.h"
#include "platform/url/url.h"
#include "src/report_downloads.h"

namespace tessamo {

// The file name for a printed page: its title as one name (control characters made spaces, no
// leading dots, at most 200 bytes without cutting a character) with ".pdf", unless it ends so
// already, made safe for this system (platform::os::safe_file_name: '/' is '-'; on Windows also
// ':' and the other forbidden characters, and a device's name is altered); "Tessamo report.pdf"
// when nothing of the title is left.
std::string printed_file_name(std::string_view title);

// The print hook, with the report downloads' folders and their handler of unsaved reports.
platform::PrintHook make_print_hook(platform::url::Url site_url, std::string download_folder,
                                    std::vector<std::string> staging_roots,
                                    UnsavedReportHandler on_unsaved);

}  // namespace tessamo
