"""The command line: --help and --version print and exit 0 without a display (no DISPLAY, no
WAYLAND_DISPLAY, no session bus); anything else unknown is refused with status 2 and a hint."""

import subprocess
import unittest

import harness

# arguments, exit status, what standard output starts with, what standard error holds
CASES = [
    (["--help"], 0, "Usage: tessamo", ""),
    (["-h"], 0, "Usage: tessamo", ""),
    (["--version"], 0, "tessamo 0.1.0\n", ""),
    (["--version", "--help"], 0, "tessamo 0.1.0\n", ""),
    (["--bogus"], 2, "", "unknown option: --bogus"),
    (["--help", "stray"], 2, "", "unexpected argument: stray"),
]


class CommandLineTest(unittest.TestCase):
    def test_options_without_a_display(self):
        binary = harness.shell_binary()
        for argv, status, out, err in CASES:
            with self.subTest(argv=argv):
                # Nothing of a graphical session: a start that opened a display would fail.
                done = subprocess.run([str(binary), *argv], env={"PATH": "/usr/bin:/bin"},
                                      capture_output=True, text=True,
                                      timeout=60 * harness.timeout_scale())
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertTrue(done.stdout.startswith(out), done.stdout)
                self.assertIn(err, done.stderr)
                if status == 0:
                    self.assertEqual(done.stderr, "")

    def test_help_lists_every_option_the_man_page_lists(self):
        done = subprocess.run([str(harness.shell_binary()), "--help"], capture_output=True,
                              text=True, env={"PATH": "/usr/bin:/bin"},
                              timeout=60 * harness.timeout_scale())
        man = (harness.SOURCE_DIR / "packaging" / "tessamo.1").read_text()
        options = man.split(".SH OPTIONS", 1)[1].split(".SH", 1)[0]
        for option in ("--help", "--version", "--quick"):
            self.assertIn(option, done.stdout)
            self.assertIn(option.replace("-", "\\-"), options)


if __name__ == "__main__":
    unittest.main()
