#include "src/texts.h"

namespace tessamo::texts {

std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  while (!text.empty()) {
    size_t open = text.find('{');
    size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) {
      out.append(text);
      break;
    }
    out.append(text.substr(0, open));
    std::string_view key = text.substr(open + 1, close - open - 1);
    bool known = false;
    for (const auto& [k, v] : values) {
      if (k == key) {
        out.append(v);
        known = true;
        break;
      }
    }
    if (!known)
      out.append(text.substr(open, close - open + 1));
    text.remove_prefix(close + 1);
  }
  return out;
}

std::string report_not_saved() {
  return "Report not saved";
}

std::string report_not_saved_in(std::string_view name, std::string_view folder,
                                std::string_view reason) {
  return fill("\u201c{name}\u201d could not be saved in {folder}: {reason}.",
              {{"name", name}, {"folder", folder}, {"reason", reason}});
}

std::string report_not_downloaded(std::string_view name, std::string_view reason) {
  return fill("\u201c{name}\u201d could not be downloaded: {reason}.",
              {{"name", name}, {"reason", reason}});
}

std::string save_as() {
  return "Save As\u2026";
}

std::string save_report_title() {
  return "Save Report";
}

std::string reason(const files::Outcome& failed) {
  switch (failed.problem) {
    case files::Problem::read_only:
      return "the folder is read-only";
    case files::Problem::no_permission:
      return "you are not allowed to write there";
    case files::Problem::no_space:
      return "the disk is full";
    case files::Problem::missing:
      return "the folder is missing and could not be created";
    default:
      return reason_system(failed.detail);
  }
}

std::string reason_system(std::string_view words) {
  return fill("the system reported \u201c{words}\u201d", {{"words", words}});
}

std::string reason_no_room_to_receive() {
  return "there is no folder to receive it in";
}

}  // namespace tessamo::texts
