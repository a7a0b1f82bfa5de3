"""The Debian package as a user gets it: its contents and fields, what lintian, the desktop
entry validator and AppStream say about it, the program unpacked anywhere, and (CI only, on a
throw-away machine as root) installed with apt-get and purged again."""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
import harness  # noqa: E402

BUILD = harness.build_dir()
PRODUCT_DEB = BUILD / "tessamo_0.1.0_amd64.deb"
LOCAL_DEB = BUILD / "package-local" / "tessamo_0.1.0_amd64.deb"
APP_ID = "health.larkspindale.tessamo"
HICOLOR = "usr/share/icons/hicolor"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)

CONTENTS = {
    "usr/bin/tessamo",
    "usr/lib/tessamo/webext/libplatform-webext.so",
    f"usr/share/applications/{APP_ID}.desktop",
    *(f"{HICOLOR}/{size}x{size}/apps/{APP_ID}.png" for size in ICON_SIZES),
    f"{HICOLOR}/scalable/apps/{APP_ID}.svg",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    "usr/share/doc/tessamo/copyright",
    "usr/share/doc/tessamo/changelog.gz",
    "usr/share/man/man1/tessamo.1.gz",
    "usr/share/lintian/overrides/tessamo",
    # the translations: the shell's words and the platform's, in two text domains
    *(f"usr/share/locale/{language}/LC_MESSAGES/{domain}.mo"
      for language in ("de", "fr") for domain in ("tessamo", "tessamo-platform")),
}


def run(*argv, check=True, **kwargs):
    result = subprocess.run([str(a) for a in argv], capture_output=True, text=True,
                            timeout=600, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, argv))} failed ({result.returncode}):\n"
                             f"{result.stdout}\n{result.stderr}")
    return result


def listing(deb: Path) -> list[tuple[str, str]]:
    """(mode, path) of each entry, paths without the leading './'."""
    entries = []
    for line in run("dpkg-deb", "-c", deb).stdout.splitlines():
        fields = line.split(maxsplit=5)
        entries.append((fields[0], fields[5].removeprefix("./").rstrip("/")))
    return entries


def field(deb: Path, name: str) -> str:
    return run("dpkg-deb", "-f", deb, name).stdout.strip()


def cached(name: str) -> str:
    for line in (BUILD / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.partition("=")[2]
    raise AssertionError(f"{name} is not in the CMake cache")


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="tessamo-deb-"))
        run("dpkg-deb", "-x", PRODUCT_DEB, cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_contents_and_control_fields(self):
        for deb in (PRODUCT_DEB, LOCAL_DEB):
            with self.subTest(deb=deb):
                entries = listing(deb)
                files = {path for mode, path in entries if not mode.startswith("d")}
                self.assertEqual(files, CONTENTS)
                for mode, path in entries:
                    expected = "drwxr-xr-x" if mode.startswith("d") else (
                        "-rwxr-xr-x" if path == "usr/bin/tessamo" else "-rw-r--r--")
                    self.assertEqual(mode, expected, path)
        self.assertEqual(field(PRODUCT_DEB, "Package"), "tessamo")
        self.assertEqual(field(PRODUCT_DEB, "Version"), "0.1.0")
        self.assertEqual(field(PRODUCT_DEB, "Architecture"), "amd64")
        self.assertEqual(field(PRODUCT_DEB, "Description").splitlines()[0],
                         "Lung pathology reporting assistant (desktop shell)")
        depends = field(PRODUCT_DEB, "Depends")
        for library in ("libwebkit2gtk-4.1-0 (>= ", "libgtk-3-0 (>= ", "libc6 (>= ", "libx11-6"):
            self.assertIn(library, depends)
        # Without GStreamer's PulseAudio source there is no dictation at all.
        self.assertIn("gstreamer1.0-pulseaudio", depends.split(", "))
        recommends = field(PRODUCT_DEB, "Recommends")
        self.assertNotIn("gstreamer1.0-pulseaudio", recommends)
        self.assertIn("hunspell-en-us", recommends)

    def test_each_theme_icon_is_a_png_of_its_size(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                png = (self.root / HICOLOR / f"{size}x{size}/apps/{APP_ID}.png").read_bytes()
                self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(png[12:16], b"IHDR")
                self.assertEqual((int.from_bytes(png[16:20], "big"),
                                  int.from_bytes(png[20:24], "big")), (size, size))

    def test_each_package_has_its_address_built_in(self):
        for deb, address in ((PRODUCT_DEB, cached("TESSAMO_SITE_URL")),
                             (LOCAL_DEB, cached("TESSAMO_LOCAL_SITE_URL"))):
            with self.subTest(address=address), tempfile.TemporaryDirectory() as root:
                run("dpkg-deb", "-x", deb, root)
                program = (Path(root) / "usr/bin/tessamo").read_bytes()
                self.assertIn(address.encode(), program)
        self.assertNotIn(cached("TESSAMO_LOCAL_SITE_URL").encode(),
                         (self.root / "usr/bin/tessamo").read_bytes())

    def test_lintian_has_no_errors_and_every_remaining_warning_is_explained(self):
        result = run("lintian", "--fail-on", "error,warning", "--display-level", ">=warning",
                     PRODUCT_DEB, check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        overrides = (self.root / "usr/share/lintian/overrides/tessamo").read_text().splitlines()
        for i, line in enumerate(overrides):
            if line.startswith("tessamo:"):
                self.assertTrue(i > 0 and overrides[i - 1].startswith("#"),
                                f"override without its reason: {line}")

    def test_desktop_entry_and_appstream_data_validate(self):
        desktop = self.root / f"usr/share/applications/{APP_ID}.desktop"
        run("desktop-file-validate", desktop)
        entry = desktop.read_text()
        self.assertIn(f"StartupWMClass={APP_ID}\n", entry)
        self.assertIn("MedicalSoftware;", entry)
        self.assertRegex(entry, r"\nKeywords=[^\n]*pathology;")
        metainfo = self.root / f"usr/share/metainfo/{APP_ID}.metainfo.xml"
        result = run("appstreamcli", "validate", "--no-net", "--explain", metainfo, check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        text = metainfo.read_text()
        for part in (f"<id>{APP_ID}</id>", '<release version="0.1.0"',
                     f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>',
                     "<summary>Write lung pathology reports, with dictation from anywhere"
                     "</summary>",
                     '<content_rating type="oars-1.1"', "<screenshot "):
            self.assertIn(part, text)

    def test_copyright_is_machine_readable_and_reserves_all_rights(self):
        text = (self.root / "usr/share/doc/tessamo/copyright").read_text()
        paragraphs = [p for p in text.split("\n\n") if p.strip()]
        self.assertTrue(paragraphs[0].startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        files = next(p for p in paragraphs if p.startswith("Files: *"))
        self.assertRegex(files, r"\nCopyright: \d{4} larkspindale\n")
        self.assertIn("All rights reserved.", files)
        changelog = gzip.decompress(
            (self.root / "usr/share/doc/tessamo/changelog.gz").read_bytes()).decode()
        self.assertTrue(changelog.startswith("tessamo (0.1.0) "))


class PackagedShellTest(harness.ShellTestCase):
    launch = False

    def shows_the_site_and_answers(self, binary: Path):
        self.shell = self.start_shell(binary=binary)
        main = self.main_window()
        self.assertEqual(self.x.title(main), harness.APP_TITLE)
        report = self.wait_for_report(harness.loaded("/"))
        self.assertEqual(report["href"], harness.SITE_URL)
        self.assertEqual(self.run_js("return await harness.invoke('plugin:app|version')"),
                         "0.1.0")
        return main

    def web_extension_paths(self) -> set[str]:
        found = set()
        for pid in self.shell.tree():
            try:
                maps = Path(f"/proc/{pid}/maps").read_text()
            except OSError:
                continue
            found |= {line.split()[-1] for line in maps.splitlines()
                      if line.endswith("libplatform-webext.so")}
        return found

    def test_unpacked_anywhere_it_shows_the_site_and_answers_a_bridge_call(self):
        root = self.workdir / "unpacked"
        run("dpkg-deb", "-x", LOCAL_DEB, root)
        self.shows_the_site_and_answers(root / "usr/bin/tessamo")
        # The bridge came from the unpacked package's own extension.
        self.assertEqual(self.web_extension_paths(),
                         {str(root / "usr/lib/tessamo/webext/libplatform-webext.so")})

    @unittest.skipUnless(os.environ.get("CI") == "true" and os.geteuid() == 0,
                         "installs into the system: CI only (root, a throw-away machine)")
    def test_installed_with_apt_it_runs_and_purging_leaves_nothing(self):
        apt = ["apt-get", "-y", "-o", "DPkg::Lock::Timeout=600"]
        env = {**os.environ, "DEBIAN_FRONTEND": "noninteractive"}
        self.addCleanup(run, *apt, "purge", "tessamo", check=False, env=env)
        run(*apt, "install", "--no-install-recommends", LOCAL_DEB, env=env)
        main = self.shows_the_site_and_answers(Path("/usr/bin/tessamo"))
        self.x.close(main)
        self.assertEqual(self.wait_exit(), 0)
        run(*apt, "purge", "tessamo", env=env)
        left = [path for path in CONTENTS if Path("/", path).exists()]
        self.assertEqual(left, [])
        for folder in ("usr/lib/tessamo", "usr/share/doc/tessamo"):
            self.assertFalse(Path("/", folder).exists(), folder)
        self.assertNotEqual(run("dpkg-query", "-W", "tessamo", check=False).returncode, 0)


if __name__ == "__main__":
    unittest.main()
