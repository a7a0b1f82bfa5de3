"""Fatal stops at start-up: a message on standard error, exit status 101, and no window."""

import unittest

import harness

# Start-up steps run on a test context by the probe: case, what standard error must say.
PROBE_CASES = [
    ("no-main", "main window"),
    ("only-Main", "main window"),
    ("frontend-folder", "frontend"),
    ("thread-fails", "unable to create thread with 8MiB stack"),
]


class FatalStopTest(harness.ShellTestCase):
    launch = False

    def assert_fatal_stop(self, shell, message):
        status = shell.wait(60)
        self.assertEqual(status, 101, shell.output_tail())
        self.assertIn(message, shell.stderr())
        self.maps.sync()
        self.assertEqual(self.maps.shown(), [], "a window was shown")
        self.assertEqual(self.x.client_list(), [])

    def test_downloads_folder_unresolvable(self):
        empty = self.home.root / "empty-config"
        empty.mkdir()
        shell = self.start_shell(env={"HOME": None, "XDG_CONFIG_HOME": str(empty)})
        self.assert_fatal_stop(shell, "Failed to setup app: unknown path")

    def test_start_up_steps_on_broken_contexts(self):
        probe = harness.build_dir() / "tests" / "tessamo-startup-probe"
        for case, message in PROBE_CASES:
            with self.subTest(case=case):
                shell = self.start_shell(binary=probe, args=[case], name=f"probe-{case}")
                self.assert_fatal_stop(shell, message)


if __name__ == "__main__":
    unittest.main()
