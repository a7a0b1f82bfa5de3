/*
 * Translates an accelerator into the form GTK parses in three steps: it splits the text at plus
 * signs, maps each part but the last to a modifier, and maps the last to a key name. Upper and
 * lower case are treated alike. A missing key, an unknown modifier or an unknown key gives an
 * error that quotes the accelerator.
 */
#include "platform/core/ui/model/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace platform::ui {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

Result<std::string> gtk_accelerator(std::string_view accelerator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // "Ctrl++" names the plus key: a "+" right after a separator is a key, not a separator.
  for (size_t i = 0; i <= accelerator.size(); ++i) {
    // For "Ctrl++" the plus at 4 ends "Ctrl" and sets start to 5; the plus at 5 is not past start,
    // so it stays and becomes the last part. "Ctrl+" leaves an empty last part, refused below as
    // having no key.
    if (i == accelerator.size() || (accelerator[i] == '+' && i > start)) {
      parts.emplace_back(accelerator.substr(start, i - start));
      start = i + 1;
    }
  }
  auto bad = [&](std::string why) {
    return make_error("accelerator \"" + std::string(accelerator) + "\": " + why);
  };
  if (accelerator.empty() || parts.empty() || parts.back().empty())
    return bad("no key");
  std::string mods;
  // Several names map to one modifier, so repeats are dropped: "Control+Cmd+q" gives a single
  // <Control>.
  auto add = [&mods](std::string_view m) {
    if (mods.find(m) == std::string::npos)
      mods += m;
  };
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = lower(parts[i]);
    if (m == "ctrl" || m == "control" || m == "cmd" || m == "command" || m == "cmdorctrl" ||
        m == "commandorcontrol" || m == "cmdorcontrol" || m == "commandorctrl")
      add("<Control>");
    else if (m == "shift")
      add("<Shift>");
    else if (m == "alt" || m == "option")
      add("<Alt>");
    else if (m == "super" || m == "meta")
      add("<Super>");
    else
      return bad("unknown modifier \"" + parts[i] + "\"");
  }
  const std::string& key = parts.back();
  const std::string k = lower(key);
  std::string name;
  // "K" and "k" name the same key; Shift counts only when it is written as a modifier.
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    name = k;
  } else if (k.size() >= 2 && k[0] == 'f' &&
             std::all_of(k.begin() + 1, k.end(), [](char c) { return std::isdigit(c); }) &&
             k.size() <= 3 && std::stoi(k.substr(1)) >= 1 && std::stoi(k.substr(1)) <= 24) {
    // At most two digits reach std::stoi, so it cannot overflow, and the range check has turned
    // away "F0" and "F25".
    name = "F" + k.substr(1);
  } else {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 32> named = {{
        {"enter", "Return"},
        {"return", "Return"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"tab", "Tab"},
        {"space", "space"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"del", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"},
        {"up", "Up"},
        {"down", "Down"},
        {"left", "Left"},
        {"right", "Right"},
        {"arrowup", "Up"},
        {"arrowdown", "Down"},
        {"arrowleft", "Left"},
        {"arrowright", "Right"},
        {"plus", "plus"},
        {"+", "plus"},
        {"-", "minus"},
        {"minus", "minus"},
        {"=", "equal"},
        {",", "comma"},
        {".", "period"},
        {"/", "slash"},
        {";", "semicolon"},
        {"`", "grave"},
    }};
    for (const auto& [from, to] : named)
      if (from == k)
        name = to;
    if (name.empty())
      return bad("unknown key \"" + key + "\"");
  }
  return mods + name;
}

}  // namespace platform::ui
