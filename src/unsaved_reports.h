#pragma once
// Reports that could not be saved where they were to go. The user is told in a desktop
// notification that names the report and says why; its button opens a save dialog to put the
// same report elsewhere. What the engine delivered is kept until the user has decided: saved
// elsewhere, or the notification dismissed. (Cancelling the dialog brings the notification
// back.) Whatever is still kept when the shell ends is removed with it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/core/app.h"
#include "src/report_downloads.h"

namespace tessamo {

class UnsavedReports : public std::enable_shared_from_this<UnsavedReports> {
 public:
  static std::shared_ptr<UnsavedReports> create(platform::App& app);
  ~UnsavedReports();
  UnsavedReports(const UnsavedReports&) = delete;
  UnsavedReports& operator=(const UnsavedReports&) = delete;

  void add(UnsavedReport report);
  // What the download hook hands its unsaved reports to.
  UnsavedReportHandler handler();

  size_t kept() const { return kept_.size(); }

 private:
  explicit UnsavedReports(platform::App& app) : app_(app) {}
  struct Kept {
    std::string name;
    std::string staged;
    std::string webview;
  };
  void tell(uint64_t id, const std::string& folder, const std::string& reason);
  void ask_where(uint64_t id, const std::string& folder, const std::string& reason);
  void save(uint64_t id, const std::string& path);
  void discard(uint64_t id);

  platform::App& app_;
  std::map<uint64_t, Kept> kept_;
  uint64_t next_id_ = 1;
};

}  // namespace tessamo
