"""The quick bar and its shortcut under the Wayland compositors of GNOME (mutter), KDE
(kwin_wayland, with the KDE portal on the bus) and sway, headless, with another program holding
the keyboard focus. One table of compositors; for each:

- the bar: shown at the top centre of the output (750, 40 on 1920 wide), 420 by 76, above the
  other windows, on every workspace, out of the task bar, never focused, never flagged as
  demanding attention. mutter and KWin manage it as an X11 window through Xwayland; sway's
  Xwayland window manager keeps nothing above, so there it is an unmanaged window, and what the
  user sees is checked on sway's own screen (grim). These rows show the bar through Xwayland's
  own key path (the X11 grab, with an X11 client focused), so that they hold whatever route the
  desktop's shortcut takes.
- the press of Ctrl+Shift+Space through the compositor's own input path, with a Wayland client
  and then with an X11 client focused, by the route that desktop offers (`route`): it reaches
  the page exactly once, the space never reaches the focused program, which keeps the keyboard.
  Where the route is a shortcut of the desktop's own that runs `--quick` and the compositor
  alone does not run it (bare mutter), the row runs that command as the desktop would."""

import unittest

import compositors
import harness
from harness import loaded

SUBSCRIBE = """
await harness.listen("quick:toggle", (e) => harness.report("toggle", {event: e.event}));
return true;
"""

QUICK_COLOUR = (0x20, 0x30, 0x40)  # the test site's quick page background
SCREEN = (1920, 1080)
BAR = (750, 40, 420, 76)  # x, y, width, height


class BarCase(compositors.CompositorTestCase):
    screen = SCREEN
    unmanaged = False  # how the compositor holds the bar
    # How the desktop's shortcut reaches the shell: prepare_route() sets it up.
    route = ""

    def setUp(self):
        super().setUp()
        self.main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/quick"))
        self.quick = self.quick_window(self.main)
        self.assertTrue(self.run_js(SUBSCRIBE))

    # --- what is seen

    def toggles(self) -> list[dict]:
        return self.site.find_reports("toggle")

    def assert_bar_shown_unfocused(self, client: compositors.FocusClient) -> None:
        harness.wait_until(lambda: self.x.info(self.quick).viewable, what="the bar to be shown")
        info = self.x.info(self.quick)
        self.assertEqual(self.x.outer_geometry(self.quick), harness.Geometry(*BAR))
        self.assertEqual(info.override_redirect, self.unmanaged)
        if not self.unmanaged:
            state = self.x.net_wm_state(self.quick)
            self.assertIn("ABOVE", state)
            self.assertIn("SKIP_TASKBAR", state)
            self.assertTrue(self.x.is_sticky(self.quick), "the bar is not on every workspace")
            self.assertNotIn("DEMANDS_ATTENTION", state, "the bar is flagged for attention")
        self.assert_keeps_keyboard(client)
        self.assertNotIn(self.quick, self.active.seen(), "the bar was activated")
        self.assertEqual(self.site.find_reports(
            lambda r: r["kind"] == "focus" and r["href"].endswith("/quick")), [])

    def assert_keeps_keyboard(self, client: compositors.FocusClient) -> None:
        """The program the user works in keeps the keyboard: a key after the show reaches it."""
        client.wait_for_key("x", press="x")
        self.assertTrue(client.has_focus(), client.events())

    def spawn(self, title: str, backend: str = "wayland") -> compositors.FocusClient:
        """Another program, holding the focus: the user minimised the shell's window first, so
        the new window gets the focus as the only one left."""
        if backend == "wayland" and not self.unmanaged:
            self.x.minimise(self.main)
            harness.wait_until(lambda: self.x.wm_state(self.main) == harness.WM_STATE_ICONIC,
                               what="main to be minimised")
        return self.display.spawn_client(title, backend=backend)

    def show_through_xwayland(self) -> None:
        """The shortcut through Xwayland's own key path (XTEST), which the shell's X11 grab
        takes while an X11 window has the focus: the bar's rows do not depend on the desktop's
        route."""
        self.x.key("ctrl+shift+space")
        harness.wait_until(lambda: self.toggles(), what="quick:toggle in the main page")

    def cover_the_bar(self, client: compositors.FocusClient) -> None:
        """The program the user works in lies under the bar's place: where the focused window
        and a new one that the window manager keeps from the focus overlap, mutter stacks the
        new one below and flags it as demanding attention."""
        window, = [w for w in self.x.client_windows() if self.x.title(w) == client.title]
        x, y, width, height = BAR
        self.x.move(window, x - 100, 0)
        harness.wait_until(lambda: self._covers(self.x.outer_geometry(window)),
                           what="the X11 client over the bar's place")

    @staticmethod
    def _covers(g: harness.Geometry) -> bool:
        x, y, width, height = BAR
        return g.x <= x and g.y <= y and g.x + g.width >= x + width and \
            g.y + g.height >= y + height

    def test_the_bar(self):
        client = self.spawn("X11 client", backend="x11")
        if not self.unmanaged:
            self.cover_the_bar(client)
        self.show_through_xwayland()
        self.assert_bar_shown_unfocused(client)
        self.check_bar_as_seen()

    def check_bar_as_seen(self) -> None:
        """What only the compositor knows of the bar: its own view of it."""

    # --- the press

    def prepare_route(self) -> None:
        """What the desktop needs so that its shortcut reaches the shell."""

    def press_once(self, client: compositors.FocusClient, press=None, route: str = "") -> None:
        """press: what the user's shortcut sets off (by default Ctrl+Shift+Space through the
        compositor's own input path)."""
        self.prepare_route()
        client.wait_for_key("x", press="x")  # the client has the keyboard before the press
        (press or (lambda: self.display.key("ctrl+shift+space")))()
        harness.wait_until(lambda: self.toggles(), timeout=30,
                           what=f"the press to reach the page by {route or self.route}")
        self.assert_bar_shown_unfocused(client)
        self.run_js("return 1")  # a round trip through the page: a second event would be in
        self.assertEqual(len(self.toggles()), 1, self.toggles())
        self.assertNotIn("space", client.keys(), "the space reached the focused program")

    def test_the_press_with_a_wayland_client_focused(self):
        self.press_once(self.spawn("Wayland client"))

    def test_the_press_with_an_x11_client_focused(self):
        self.press_once(self.spawn("X11 client", backend="x11"))


class MutterTest(BarCase):
    """mutter, GNOME's compositor: the bar is managed; GNOME 43 has no global shortcut service
    (its portal has no GlobalShortcuts). With an X11 client focused the press comes from the X11
    grab; with a Wayland client focused Xwayland sees no key, and the route is GNOME's custom
    shortcut running the shell's command line, which the shell offers to add."""
    compositor = compositors.Mutter
    route = "the X11 grab"

    # Bare mutter runs no custom shortcuts: GNOME's settings daemon (media-keys, under GNOME
    # Shell) does, and the press through mutter stays the focused client's. What this row shows
    # is what the shortcut's command does with a Wayland client focused.
    test_the_press_with_a_wayland_client_focused = None

    def test_the_custom_shortcut_command_with_a_wayland_client_focused(self):
        client = self.spawn("Wayland client")
        # The command the shell writes into GNOME's custom shortcut, run as the settings daemon
        # runs it: in the session, as the user.
        self.press_once(client, press=lambda: self.display.run(self.shell.argv[0], "--quick"),
                        route="GNOME's custom shortcut running --quick")


class KWinTest(BarCase):
    """kwin_wayland with the KDE portal: the bar is managed; the press comes from KDE's global
    shortcut service."""
    compositor = compositors.KWin
    route = "KDE's global shortcuts"

    def show_through_xwayland(self) -> None:
        # KDE's service holds the shortcut, so the shell makes no X11 grab beside it, and
        # Xwayland's own key path reaches nothing: the bar's row presses through KWin too.
        self.display.key("ctrl+shift+space")
        harness.wait_until(lambda: self.toggles(), what="quick:toggle in the main page")


class SwayTest(BarCase):
    """sway: the bar is unmanaged; the press comes from sway's own binding running the shell's
    command line, as a user's configuration would."""
    compositor = compositors.Sway
    unmanaged = True
    route = "sway's binding running --quick"

    def needs_keyboard(self) -> bool:
        # The bar's row leaves Xwayland its own keymap, for its key through Xwayland; sway then
        # has no keyboard, and tells who has the focus itself.
        return self._testMethodName != "test_the_bar"

    def assert_keeps_keyboard(self, client: compositors.FocusClient) -> None:
        if self.display.keyboard:
            return super().assert_keeps_keyboard(client)
        focused = [n.get("name") for n in self.display.nodes() if n.get("focused")]
        self.assertEqual(focused, [client.title])

    def prepare_route(self) -> None:
        self.display.msg(f"bindsym ctrl+shift+space exec {self.shell.argv[0]} --quick")

    def bar_visible(self) -> bool:
        shot = self.display.screenshot()
        x, y, width, height = BAR
        points = [(x + 4, y + 4), (x + width // 2, y + height - 4), (x + width - 4, y + 4)]
        return all(shot.pixel(px, py) == QUICK_COLOUR for px, py in points)

    def check_bar_as_seen(self) -> None:
        nodes = self.display.nodes()
        # The focused program covers the bar's place: the bar is drawn above it.
        harness.wait_until(self.bar_visible, what="the bar on sway's screen")
        views = [n for n in nodes if n.get("pid") == self.shell.pid]
        self.assertEqual(len(views), 1, "the bar is one of sway's windows (task bar, focus)")
        self.assertFalse(any(n.get("urgent") for n in nodes), "a window is urgent")
        self.display.msg("workspace number 2")
        harness.wait_until(self.bar_visible, what="the bar on another workspace")
        self.display.msg("workspace number 1")


del BarCase  # the base names no compositor of its own: only the table runs

if __name__ == "__main__":
    unittest.main()
