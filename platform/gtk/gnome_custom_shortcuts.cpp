/*
 * Reads and extends GNOME's list of custom shortcuts through GSettings. The list holds paths, and
 * each path is an entry of its own with a name, a command and a binding, so a lookup goes from the
 * list to the entries and an addition writes both. Objects are made only after both schemas were
 * found installed, which the rest of the code relies on.
 */
#include "platform/gtk/gnome_custom_shortcuts.h"

#include <gio/gio.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/gtk/hotkey/portal_trigger.h"

namespace platform::gtk {
namespace {

constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kListKey = "custom-keybindings";
constexpr const char* kEntrySchema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr std::string_view kEntryPrefix =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// GSettings aborts the process when asked for a schema that is not installed, so this has to be
// checked before g_settings_new. TRUE makes the lookup go through the parent sources too.
bool installed(const char* schema) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr)
    return false;
  GSettingsSchema* found = g_settings_schema_source_lookup(source, schema, TRUE);
  if (found == nullptr)
    return false;
  g_settings_schema_unref(found);
  return true;
}

std::vector<std::string> entry_paths() {
  GSettings* list = g_settings_new(kListSchema);
  gchar** paths = g_settings_get_strv(list, kListKey);
  std::vector<std::string> out;
  for (gchar** p = paths; p && *p; ++p)
    out.emplace_back(*p);
  g_strfreev(paths);
  g_object_unref(list);
  return out;
}

std::string entry_string(const std::string& path, const char* key) {
  // A path of the list that is not a valid settings path (GSettings would abort on it) is
  // skipped: '/' first and last, no empty element.
  if (!path.starts_with('/') || !path.ends_with('/') || path.find("//") != std::string::npos)
    return {};
  GSettings* entry = g_settings_new_with_path(kEntrySchema, path.c_str());
  gchar* value = g_settings_get_string(entry, key);
  std::string out = value ? value : "";
  g_free(value);
  g_object_unref(entry);
  return out;
}

}  // namespace

std::unique_ptr<GnomeCustomShortcuts> GnomeCustomShortcuts::find() {
  const char* desktops = g_getenv("XDG_CURRENT_DESKTOP");
  if (desktops == nullptr)
    return nullptr;
  gchar** names = g_strsplit(desktops, ":", -1);
  bool gnome = false;
  // The variable is a colon-separated list compared name by name, ignoring case: "ubuntu:GNOME"
  // matches, while "GNOME-Classic" alone does not.
  for (gchar** n = names; *n; ++n)
    gnome = gnome || g_ascii_strcasecmp(*n, "GNOME") == 0;
  g_strfreev(names);
  return gnome ? open() : nullptr;
}

std::unique_ptr<GnomeCustomShortcuts> GnomeCustomShortcuts::open() {
  if (!installed(kListSchema) || !installed(kEntrySchema))
    return nullptr;
  return std::unique_ptr<GnomeCustomShortcuts>(new GnomeCustomShortcuts());
}

// The modifiers come in a fixed order, Control, Alt, Shift, Super, so one shortcut has one
// spelling.
std::string GnomeCustomShortcuts::binding(const hotkey::Shortcut& shortcut) {
  std::string out;
  if (shortcut.mods.has_control())
    out += "<Control>";
  if (shortcut.mods.has_alt())
    out += "<Alt>";
  if (shortcut.mods.has_shift())
    out += "<Shift>";
  if (shortcut.mods.has_super())
    out += "<Super>";
  return out + hotkey::keysym_name(shortcut.key);
}

// The comparison is exact: the same program with other arguments or spacing counts as a different
// command.
bool GnomeCustomShortcuts::runs(const std::string& command) const {
  const auto paths = entry_paths();
  return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
    return entry_string(path, "command") == command;
  });
}

Status GnomeCustomShortcuts::add(const std::string& name, const std::string& command,
                                 const hotkey::Shortcut& shortcut) {
  std::vector<std::string> paths = entry_paths();
  std::string path;
  // Takes the lowest number absent from the list: with custom0 and custom2 taken, n stops at 1.
  // Paths elsewhere in the list do not matter.
  for (int n = 0; path.empty(); ++n) {
    std::string candidate = std::string(kEntryPrefix) + "custom" + std::to_string(n) + "/";
    if (std::find(paths.begin(), paths.end(), candidate) == paths.end())
      path = candidate;
  }
  GSettings* entry = g_settings_new_with_path(kEntrySchema, path.c_str());
  // Stops at the first value refused; the list is then left alone, so a half-written entry is not
  // announced to GNOME.
  const bool written = g_settings_set_string(entry, "name", name.c_str()) &&
                       g_settings_set_string(entry, "command", command.c_str()) &&
                       g_settings_set_string(entry, "binding", binding(shortcut).c_str());
  g_object_unref(entry);
  if (!written)
    return make_error("GNOME's settings did not take the custom shortcut");
  // The entry first, then the list that makes GNOME's settings daemon read it.
  paths.push_back(path);
  std::vector<const char*> list;
  for (const std::string& p : paths)
    list.push_back(p.c_str());
  // GSettings expects a null-terminated array. The pointers borrow from paths, which must not
  // change until the list is written.
  list.push_back(nullptr);
  GSettings* settings = g_settings_new(kListSchema);
  const bool listed = g_settings_set_strv(settings, kListKey, list.data());
  g_object_unref(settings);
  // Writes are queued, so this waits for them to reach the store in case the process ends soon
  // after.
  g_settings_sync();
  if (!listed)
    return make_error("GNOME's settings did not take the list of custom shortcuts");
  return ok_status();
}

}  // namespace platform::gtk
