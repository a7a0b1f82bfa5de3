/* Real key presses under kwin_wayland, for the end-to-end tests: through KWin's fake-input
 * protocol (org_kde_kwin_fake_input), which KWin feeds into its own input path, so shortcuts,
 * focus and clients see them as they see a keyboard's. KWin offers the protocol to any client
 * only with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1.
 *
 * Usage: e2e-kwin-fake-input COMBO...   e.g. ctrl+shift+space a return
 * Each combo presses its keys in order and lets them go in reverse. */
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

/* Turns each command-line combo into key events sent to the compositor. The registry listener
   binds the global during the first roundtrip and leaves the proxy and its version in these two
   statics, which main checks before sending anything. Each combo is then parsed completely before
   its first press, so a bad name sends nothing of that combo, though earlier combos have already
   been played. Exit status 2 means bad arguments, 1 a display or protocol problem. */
static struct org_kde_kwin_fake_input* fake_input;
static uint32_t fake_input_version;

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
    /* Binding above the advertised version is a protocol error, and nothing here needs more than
       4: an offer of 5 binds 4, an offer of 2 binds 2 and main then stops. */
    fake_input_version = version < 4 ? version : 4;
    fake_input =
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, fake_input_version);
  }
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

struct key_name {
  const char* name;
  uint32_t code;
};

static const struct key_name keys[] = {
    {"ctrl", KEY_LEFTCTRL},   {"shift", KEY_LEFTSHIFT}, {"alt", KEY_LEFTALT},
    {"super", KEY_LEFTMETA},  {"space", KEY_SPACE},     {"return", KEY_ENTER},
    {"escape", KEY_ESC},      {"tab", KEY_TAB},         {"a", KEY_A},
    {"b", KEY_B},             {"c", KEY_C},             {"x", KEY_X},
    {"rightctrl", KEY_RIGHTCTRL}, {"rightshift", KEY_RIGHTSHIFT},
};

/* Matches whole names, case included, so "Ctrl" is not found. On failure it returns 0 and leaves
   *code untouched. */
static int key_code(const char* name, uint32_t* code) {
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; i++) {
    if (strcmp(keys[i].name, name) == 0) {
      *code = keys[i].code;
      return 1;
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s COMBO...\n", argv[0]);
    return 2;
  }
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  /* Blocks until the compositor has announced its globals, so on_global has run by the time
     fake_input is tested. */
  wl_display_roundtrip(display);
  if (!fake_input) {
    fprintf(stderr, "the compositor offers no org_kde_kwin_fake_input "
                    "(KWin: KWIN_WAYLAND_NO_PERMISSION_CHECKS=1)\n");
    return 1;
  }
  if (fake_input_version < 4) {
    fprintf(stderr, "org_kde_kwin_fake_input version %u has no keyboard keys\n",
            fake_input_version);
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fake_input, "tessamo end-to-end tests",
                                       "presses keys as a user would");
  for (int i = 1; i < argc; i++) {
    uint32_t codes[8];
    int count = 0;
    /* strtok overwrites the separators, so it works on a copy and argv[i] stays whole for the
       error message. */
    char* combo = strdup(argv[i]);
    /* Empty parts are skipped: "a++b" gives two keys, and an empty argument gives none. */
    for (char* part = strtok(combo, "+"); part; part = strtok(NULL, "+")) {
      /* The count test comes first, so a ninth key is refused before &codes[8] is handed out for
         writing. */
      if (count == 8 || !key_code(part, &codes[count])) {
        fprintf(stderr, "unknown key or too many keys in %s: %s\n", argv[i], part);
        return 2;
      }
      count++;
    }
    free(combo);
    for (int k = 0; k < count; k++) {
      org_kde_kwin_fake_input_keyboard_key(fake_input, codes[k], WL_KEYBOARD_KEY_STATE_PRESSED);
      /* Waits until the compositor has processed this press before sending the next. */
      wl_display_roundtrip(display);
    }
    /* For ctrl+shift+space, k runs 2, 1, 0: space goes up while both modifiers are still held. */
    for (int k = count - 1; k >= 0; k--) {
      org_kde_kwin_fake_input_keyboard_key(fake_input, codes[k], WL_KEYBOARD_KEY_STATE_RELEASED);
      wl_display_roundtrip(display);
    }
  }
  org_kde_kwin_fake_input_destroy(fake_input);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
