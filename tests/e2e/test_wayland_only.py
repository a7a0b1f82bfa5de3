"""Wayland sessions that offer the shell no X11 display, and GDK_BACKEND=wayland. The shell's
windows and its X11 shortcut need X11 (Xwayland): without Xwayland it stops at start (status
101) with a message that says Xwayland is needed, not one that blames DISPLAY; with Xwayland, a
GDK_BACKEND that names only Wayland does not stop it, and the bar is as it always is there."""

import unittest

import compositors
import harness
import test_compositors


class NoXwaylandCase(compositors.CompositorTestCase):
    xwayland = False
    launch = False

    def assert_stops_asking_for_xwayland(self, env: dict) -> None:
        shell = self.start_shell(env=env)
        self.assertEqual(shell.wait(60), 101, shell.output_tail())
        message = shell.stderr()
        self.assertIn("Xwayland", message)
        self.assertNotIn("DISPLAY", message)

    def test_no_xwayland(self):
        self.assert_stops_asking_for_xwayland({})

    def test_no_xwayland_and_gdk_backend_wayland(self):
        self.assert_stops_asking_for_xwayland({"GDK_BACKEND": "wayland"})


class MutterWithoutXwaylandTest(NoXwaylandCase):
    compositor = compositors.Mutter


class SwayWithoutXwaylandTest(NoXwaylandCase):
    compositor = compositors.Sway

    def needs_keyboard(self) -> bool:
        return False


class GdkBackendWaylandTest(test_compositors.KWinTest):
    """GDK_BACKEND=wayland in a KDE session with Xwayland: the shell runs, and the bar's row of
    the compositor table holds."""
    shell_env = {"GDK_BACKEND": "wayland"}
    test_the_press_with_a_wayland_client_focused = None
    test_the_press_with_an_x11_client_focused = None


del NoXwaylandCase

if __name__ == "__main__":
    unittest.main()
