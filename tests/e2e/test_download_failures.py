"""Reports that cannot be saved in the Downloads folder, in the real shell, under the conditions a
user meets: the folder read-only or full (a tmpfs mounted on it), HOME read-only, the folder
missing. The mounts are made in a mount namespace of the shell's own (unshare), so nothing of
them reaches the machine, and the test looks at the folder as the shell sees it, through
/proc/<pid>/root. They need root, as CI has.

When the report cannot be written the user learns it: a desktop notification (a recorder of the
notification service on the test's private bus) names the report and says why; nothing new,
whole or partial, appears in the folder, and an older report there is unchanged; the
notification's button opens the save dialog, which, driven by real key presses, saves the same
bytes elsewhere. A missing folder is made, and the report lands in it."""

from __future__ import annotations

import base64
import json
import shlex
import sys
from pathlib import Path

import harness
from harness import loaded
from recorder import NotificationRecorder
from test_downloads import DOWNLOAD_SCRIPT, content

UNSHARE = Path("/usr/bin/unshare")


class DownloadFailureTest(harness.ShellTestCase):
    launch = False

    def prepare(self) -> None:
        self.site.add_page("/reports", DOWNLOAD_SCRIPT + "<p>reports</p>")
        self.downloads = self.home.downloads
        self.elsewhere = self.workdir / "elsewhere"
        self.elsewhere.mkdir()

    # --- helpers

    def start_with_mounts(self, commands: list[list[str]]) -> None:
        """The shell in a mount namespace of its own, where `commands` ran first."""
        script = "set -e\n" + "".join(shlex.join(c) + "\n" for c in commands) + 'exec "$@"\n'
        self.shell = self.start_shell(binary=UNSHARE, args=[
            "--mount", "--propagation", "private", "--", "/bin/sh", "-c", script, "sh",
            str(harness.shell_binary())])

    def as_the_shell_sees(self, path: Path) -> Path:
        return Path(f"/proc/{self.shell.pid}/root") / path.relative_to("/")

    def folder(self) -> dict[str, bytes]:
        seen = self.as_the_shell_sees(self.downloads)
        return {p.name: p.read_bytes() for p in seen.iterdir()}

    def staged(self) -> list[str]:
        """What is still kept in the shell's staging folders."""
        return sorted(str(p.relative_to(self.home.runtime))
                      for p in self.home.runtime.rglob("*") if p.is_file()
                      and p.parent.name.startswith("tessamo-report-"))

    def download(self, data: bytes, name: str) -> None:
        self.main_window()
        self.wait_for_report(loaded("/"))
        self.run_js(f"location.href = {json.dumps(harness.SITE_URL + 'reports')}; return 1")
        self.wait_for_report(loaded("/reports"))
        self.run_js(f"return window.downloadReport("
                    f"{json.dumps(base64.b64encode(data).decode())}, {json.dumps(name)})",
                    page="/reports")

    def save_elsewhere(self, recorder: NotificationRecorder, notice: dict, data: bytes) -> None:
        """The notice's button, then the save dialog as a user fills it in."""
        recorder.invoke(notice["id"], "save-as")

        def dialog() -> int | None:
            self._check_running()
            for w in self.shell.windows():
                if self.x.title(w) == "Save Report" and self.x.info(w).viewable:
                    return w
            return None
        window = harness.wait_until(dialog, what="the save dialog")
        self.x.activate(window)
        harness.wait_until(lambda: self.x.active_window() == window,
                           what="the save dialog to have the focus")
        target = self.elsewhere / "Saved copy.pdf"
        self.x.key("ctrl+a")
        self.x.type_text(str(target))
        self.x.key("Return")
        harness.wait_until(lambda: target.exists() and target.read_bytes() == data,
                           what="the report saved elsewhere")
        harness.wait_until(lambda: not self.staged(), what="the staged report to go")
        self.assertEqual(sorted(p.name for p in self.elsewhere.iterdir()), ["Saved copy.pdf"])

    def mounts(self, how: str, name: str) -> list[list[str]]:
        """What is mounted where for `how`; the older report `name` is in the folder after."""
        d, older = str(self.downloads), str(self.older / name)
        if how == "read-only":
            return [["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755", "tmpfs", d],
                    ["cp", older, d], ["mount", "-o", "remount,ro", d]]
        if how == "full":
            return [["mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", d],
                    ["cp", older, d]]
        if how == "home read-only":
            h = str(self.home.home)
            return [["cp", older, d], ["mount", "--bind", h, h],
                    ["mount", "-o", "remount,bind,ro", h]]
        raise ValueError(how)

    def check_unsaved(self, how: str, recorder_options: list[str], name: str,
                      body: str) -> None:
        older = content("older report", 8 * 1024)
        self.older = self.workdir / "older"
        self.older.mkdir()
        (self.older / name).write_bytes(older)
        recorder = NotificationRecorder(self, *recorder_options)
        self.start_with_mounts(self.mounts(how, name))
        before = harness.wait_until(self.folder, what="the shell's view of the folder")
        self.assertEqual(before, {name: older})
        data = content("new report", 300 * 1024)
        self.download(data, name)

        notice = recorder.wait_for_notify(lambda c: c["summary"] == "Report not saved")
        print(f"\n{self.id()}:\n  summary {notice['summary']!r}\n  body    {notice['body']!r}",
              file=sys.stderr)
        self.assertEqual(notice["body"], body)
        self.assertEqual(notice["actions"], ["save-as", "Save As\u2026"])
        self.assertEqual(notice["hints"].get("urgency"), 2)
        self.assertEqual(self.folder(), before, "something appeared in Downloads, or changed")
        self.assertEqual(len(self.staged()), 1, "the report is kept until the user decides")

        self.save_elsewhere(recorder, notice, data)
        self.assertEqual(self.folder(), before)
        self.assertTrue(self.shell.alive())

    # --- the cases

    def test_a_read_only_downloads_folder(self):
        # A name with markup in it, to a service that renders markup: it shows as the name. (The
        # engine itself turns < > " in a proposed file name into _.)
        self.check_unsaved(
            "read-only", ["--capabilities=actions,body,body-markup"], "Befund & 'Müller'.pdf",
            "\u201cBefund &amp; &#39;Müller&#39;.pdf\u201d could not be saved in "
            f"{self.downloads}: the folder is read-only.")

    def test_a_full_downloads_folder(self):
        self.check_unsaved(
            "full", [], "Report 2024.pdf",
            f"\u201cReport 2024.pdf\u201d could not be saved in {self.downloads}: "
            "the disk is full.")

    def test_a_read_only_home(self):
        self.check_unsaved(
            "home read-only", [], "Report 2024.pdf",
            f"\u201cReport 2024.pdf\u201d could not be saved in {self.downloads}: "
            "the folder is read-only.")


class MissingDownloadsFolderTest(harness.ShellTestCase):
    """A missing Downloads folder is made as the desktop's user directories name it, and the
    report lands in it."""
    launch = False

    def check(self, user_dirs: str | None, folder: Path) -> None:
        self.site.add_page("/reports", DOWNLOAD_SCRIPT + "<p>reports</p>")
        self.home.downloads.rmdir()
        dirs = self.home.config / "user-dirs.dirs"
        if user_dirs is None:
            dirs.unlink()
        else:
            dirs.write_text(user_dirs)
        self.shell = self.start_shell()
        self.main_window()
        self.wait_for_report(loaded("/"))
        self.run_js(f"location.href = {json.dumps(harness.SITE_URL + 'reports')}; return 1")
        self.wait_for_report(loaded("/reports"))
        data = content("a report", 20 * 1024)
        self.run_js(f"return window.downloadReport("
                    f"{json.dumps(base64.b64encode(data).decode())}, 'Report.pdf')",
                    page="/reports")
        report = folder / "Report.pdf"
        harness.wait_until(lambda: report.exists() and report.read_bytes() == data,
                           what=f"the report in {folder}")
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["Report.pdf"])
        self.assertTrue(folder.is_dir())

    def test_the_user_directories_name_it(self):
        self.check('XDG_DOWNLOAD_DIR="$HOME/Reports/Incoming"\n',
                   self.home.home / "Reports" / "Incoming")

    def test_no_user_directories(self):
        self.check(None, self.home.home / "Downloads")


if __name__ == "__main__":
    import unittest
    unittest.main()
