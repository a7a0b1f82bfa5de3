/*
 * Keeps each report that could not be saved under a number and leads the user through a loop:
 * notice, save dialog, copy, and back to the notice if the dialog is cancelled or the copy fails.
 * The loop ends when a copy succeeds or the notice is dismissed, and the staged file is then
 * removed. The steps are callbacks that carry only the number and look the report up again, so one
 * that comes late finds nothing and does nothing.
 */
#include "src/unsaved_reports.h"

#include <string_view>
#include <utility>

#include "src/report_files.h"
#include "src/texts.h"

namespace tessamo {

namespace {
constexpr std::string_view kLogTarget = "tessamo_lib";
constexpr const char* kSaveAs = "save-as";

// "/a/b.pdf" gives "/a", "/b.pdf" gives "/" and a bare "b.pdf" gives ".".
std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}
}  // namespace

std::shared_ptr<UnsavedReports> UnsavedReports::create(platform::App& app) {
  // The constructor is private, out of make_shared's reach, hence the plain new.
  return std::shared_ptr<UnsavedReports>(new UnsavedReports(app));
}

UnsavedReports::~UnsavedReports() {
  for (const auto& [id, kept] : kept_)
    files::remove_private_folder(folder_of(kept.staged));
}

UnsavedReportHandler UnsavedReports::handler() {
  // Holds a strong reference: the set-up keeps only this handler, so the handler is what keeps the
  // object alive.
  return [self = shared_from_this()](UnsavedReport report) { self->add(std::move(report)); };
}

void UnsavedReports::add(UnsavedReport report) {
  if (!report.staged) {  // nothing arrived that could be saved elsewhere: only the news
    platform::NoticeHandlers handlers;
    // Captures the logger alone, as there is no kept report to come back to.
    handlers.failed = [&logger = app_.logger()](const std::string& why) {
      logger.warn(kLogTarget,
                  "a report was not downloaded, and the user could not be told: " + why);
    };
    app_.notify({texts::report_not_saved(),
                 texts::report_not_downloaded(report.name, report.reason),
                 {},
                 platform::NoticeUrgency::critical},
                std::move(handlers));
    return;
  }
  // Numbers only go up, so a late callback cannot hit a newer report.
  const uint64_t id = next_id_++;
  kept_[id] = Kept{report.name, *report.staged, report.webview};
  tell(id, report.folder, report.reason);
}

void UnsavedReports::tell(uint64_t id, const std::string& folder, const std::string& reason) {
  auto found = kept_.find(id);
  if (found == kept_.end())
    return;
  // Weak, so that an open notice does not keep the object, and its staged files, past the shell's
  // end.
  std::weak_ptr<UnsavedReports> weak = weak_from_this();
  platform::NoticeHandlers handlers;
  handlers.chosen = [weak, id, folder, reason](const std::string&) {
    if (auto self = weak.lock())
      self->ask_where(id, folder, reason);
  };
  handlers.closed = [weak, id](bool dismissed) {
    if (auto self = weak.lock(); self && dismissed)
      self->discard(id);  // the user's decision; expired notices keep the report
  };
  handlers.failed = [weak, id, folder, reason](const std::string& why) {
    auto self = weak.lock();
    if (!self)
      return;
    // No button to offer: the save dialog straight away.
    self->app_.logger().warn(kLogTarget,
                             "the notice of an unsaved report could not offer its "
                             "button (" +
                                 why + "); asking where to save it");
    self->ask_where(id, folder, reason);
  };
  app_.notify({texts::report_not_saved(),
               texts::report_not_saved_in(found->second.name, folder, reason),
               {{kSaveAs, texts::save_as()}},
               platform::NoticeUrgency::critical},
              std::move(handlers));
}

void UnsavedReports::ask_where(uint64_t id, const std::string& folder, const std::string& reason) {
  auto found = kept_.find(id);
  if (found == kept_.end())
    return;
  std::weak_ptr<UnsavedReports> weak = weak_from_this();
  // The dialog suggests the report's own name and is given the label of the web view it came from.
  app_.choose_save_path({texts::save_report_title(), found->second.name, found->second.webview},
                        [weak, id, folder, reason](std::optional<std::string> path) {
                          auto self = weak.lock();
                          if (!self)
                            return;
                          if (path)
                            self->save(id, *path);
                          else
                            self->tell(id, folder, reason);  // not decided yet: the notice again
                        });
}

void UnsavedReports::save(uint64_t id, const std::string& path) {
  auto found = kept_.find(id);
  if (found == kept_.end())
    return;
  files::Outcome copied = files::copy_replacing(found->second.staged, path);
  // The staged file goes only after a successful copy. Otherwise it stays, and the new notice
  // names the folder just tried and its reason.
  if (copied)
    return discard(id);
  tell(id, folder_of(path), texts::reason(copied));
}

void UnsavedReports::discard(uint64_t id) {
  auto found = kept_.find(id);
  if (found == kept_.end())
    return;
  // Removes the whole folder around the staged file, so no two reports may share one. It comes
  // before the erase, which ends the entry that holds the path.
  files::remove_private_folder(folder_of(found->second.staged));
  kept_.erase(found);
}

}  // namespace tessamo
