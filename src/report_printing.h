#pragma once
// Printing: the site's own pages in `main` may print (window.print()); a page printed to a file
// goes to the Downloads folder under a free name, never over an existing file, as a report
// download does. Every other document is refused.

#include <string>
#include <string_view>

#include "platform/core/print.h"
#include "platform/url/url.h"

namespace tessamo {

// The file name for a printed document: its title as one name ('/' and control characters made
// harmless, no leading dots, at most 200 bytes without cutting a character) with ".pdf", unless
// it ends so already; "Tessamo report.pdf" when nothing of the title is left.
std::string printed_file_name(std::string_view title);

// The print hook, owning its copy of the site address and the download folder: a document of
// the site's origin is offered a free file in the folder, held once it prints into it; others
// get nothing.
platform::PrintHook make_print_hook(platform::url::Url site_url, std::string download_folder);

}  // namespace tessamo
