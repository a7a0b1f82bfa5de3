#include "src/report_printing.h"

#include <utility>

#include "platform/base/utf8.h"
#include "platform/os/file_name.h"
#include "src/file_paths.h"
#include "src/report_downloads.h"

namespace tessamo {

namespace {

constexpr size_t kLongestStem = 200;  // bytes; file systems allow 255 for the whole name
constexpr std::string_view kSuffix = ".pdf";

bool ends_with_pdf(std::string_view name) {
  if (name.size() < kSuffix.size())
    return false;
  std::string_view tail = name.substr(name.size() - kSuffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != kSuffix[i])
      return false;
  }
  return true;
}

}  // namespace

std::string printed_file_name(std::string_view title) {
  const std::string text = platform::utf8::lossy(title);
  std::string name;
  bool space = false;
  for (size_t i = 0; i < text.size();) {
    const size_t length = platform::utf8::sequence_at(text, i);  // well formed: at least 1
    std::string_view character = std::string_view(text).substr(i, length);
    i += length;
    const auto c = static_cast<unsigned char>(character[0]);
    if (length == 1 && (c < 0x20 || c == 0x7F || c == ' ')) {
      space = true;  // runs of spaces and control characters are one space
      continue;
    }
    const bool gap = std::exchange(space, false) && !name.empty();
    if (name.size() + (gap ? 1 : 0) + character.size() > kLongestStem)
      break;
    if (gap)
      name.push_back(' ');
    if (!(name.empty() && character == "."))
      name.append(character);
  }
  if (name.empty())
    return report_file_name("");
  if (!ends_with_pdf(name))
    name.append(kSuffix);
  // What the system would not write as it reads ('/'; on Windows also ':' and the rest, a
  // device's name) made harmless; the suffix ends it, so something is always left.
  return platform::os::safe_file_name(name);
}

platform::PrintHook make_print_hook(platform::url::Url site_url, std::string download_folder,
                                    std::vector<std::string> staging_roots,
                                    UnsavedReportHandler on_unsaved) {
  return [site = site_url.origin(),
          reports = ReportDownloads(std::move(site_url), std::move(download_folder),
                                    std::move(staging_roots), std::move(on_unsaved))](
             const platform::WebviewRef& webview, platform::PrintEvent& event) {
    if (auto* request = std::get_if<platform::PrintRequested>(&event)) {
      // Origins compare by scheme, host and port; an opaque origin equals no other.
      if (!request->origin || !(request->origin->origin() == site))
        return false;
      std::string folder = reports.download_folder();
      if (folder.empty() || !file_paths::is_separator(folder.back()))
        folder.push_back('/');
      request->offered = unique_destination(folder + printed_file_name(request->title));
      return true;
    }
    if (auto* to_file = std::get_if<platform::PrintToFile>(&event)) {
      auto staged = reports.stage(report_file_name(to_file->offered), webview);
      if (!staged)
        return false;
      to_file->destination = std::move(*staged);
      return true;
    }
    const auto& done = std::get<platform::PrintFinished>(event);
    reports.settle(webview, done.path, done.success, done.error);
    return true;
  };
}

}  // namespace tessamo
