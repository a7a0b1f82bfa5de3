"""Ending the shell: closing the main window ends it with status 0; other window changes do not."""

import unittest

import harness
from harness import loaded


class ExitTest(harness.ShellTestCase):
    def windows(self):
        main = self.main_window()
        self.wait_for_report(loaded("/"))
        self.wait_for_report(loaded("/quick"))
        return main, self.quick_window(main)

    def assert_gone(self, *windows):
        """The windows and every process of the shell (web processes too) went away."""
        for w in windows:
            harness.wait_until(lambda: not self.x.exists(w), timeout=30,
                               what=f"window {w:#x} to go away")
        harness.wait_until(lambda: not self.shell.tree(), timeout=30,
                           what="the shell's processes to end")

    def close_and_expect_status_0(self, main, quick):
        self.x.close(main)
        self.assertEqual(self.wait_exit(), 0, self.shell.output_tail())
        self.assert_gone(main, quick)

    def test_closing_main_exits_with_status_0(self):
        main, quick = self.windows()
        self.close_and_expect_status_0(main, quick)

    def test_closing_main_while_quick_is_shown_exits_with_status_0(self):
        main, quick = self.windows()
        self.require_quick_shown(quick)
        self.close_and_expect_status_0(main, quick)

    def test_minimising_main_keeps_the_shell_running(self):
        main, quick = self.windows()
        self.x.minimise(main)
        harness.wait_until(lambda: self.x.wm_state(main) == harness.WM_STATE_ICONIC,
                           what="main to be minimised")
        # The page in main is still served by a live shell after the shell saw the change.
        self.wait_for_report(lambda r: r["kind"] == "visibility"
                                  and r["data"]["visibility"] == "hidden"
                                  and r["href"] == harness.SITE_URL)
        self.assertEqual(self.run_js("return document.visibilityState"), "hidden")
        self.assertTrue(self.shell.alive(), self.shell.output_tail())
        # It comes back as it was, and still closes the usual way.
        self.x.activate(main)
        harness.wait_until(lambda: self.x.wm_state(main) == harness.WM_STATE_NORMAL,
                           what="main to be shown again")
        self.assertEqual(self.x.geometry(main).size, (1400, 950))
        self.close_and_expect_status_0(main, quick)

    def test_focusing_another_client_keeps_the_shell_running(self):
        main, quick = self.windows()
        harness.wait_until(lambda: self.x.active_window() == main, what="main to be focused")
        other, other_window = self.display.spawn_client()
        self.addCleanup(other.stop)
        self.x.activate(other_window)
        harness.wait_until(lambda: self.x.active_window() == other_window,
                           what="the other client to be focused")
        self.wait_for_report(lambda r: r["kind"] == "blur" and r["href"] == harness.SITE_URL)
        self.assertTrue(self.shell.alive(), self.shell.output_tail())
        self.assertTrue(self.x.info(main).viewable)
        self.close_and_expect_status_0(main, quick)


if __name__ == "__main__":
    unittest.main()
