"""The catalogue check fails for each way a translation can fall behind the sources."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).with_name("check_catalogues.py")

SOURCE = '''
std::string a() { return say("Open {name}"); }
std::string b(unsigned n) { return say_n("{count} file", "{count} files", n); }
'''

HEADER = '''msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\\n"

'''

GOOD = '''msgid "Open {name}"
msgstr "{name} öffnen"

msgid "{count} file"
msgid_plural "{count} files"
msgstr[0] "{count} Datei"
msgstr[1] "{count} Dateien"
'''

BROKEN = [
    ("missing", GOOD.split("\n\n")[1], "missing: 'Open {name}'"),
    ("untranslated", GOOD.replace('"{name} öffnen"', '""'), "untranslated: 'Open {name}'"),
    ("fuzzy", "#, fuzzy\n" + GOOD, "fuzzy: 'Open {name}'"),
    ("placeholder lost", GOOD.replace('"{name} öffnen"', '"Öffnen"'), "placeholders differ"),
    ("placeholder misspelt", GOOD.replace('"{count} Dateien"', '"{anzahl} Dateien"'),
     "placeholders differ"),
    ("a plural form missing", GOOD.replace('msgstr[1] "{count} Dateien"\n', ''),
     "untranslated: '{count} file'"),
    ("no longer used", GOOD + '\nmsgid "Close"\nmsgstr "Schließen"\n', "used by no source: 'Close'"),
]


class CheckCataloguesTest(unittest.TestCase):
    def run_check(self, catalogue: str) -> subprocess.CompletedProcess:
        folder = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        (folder / "src").mkdir()
        (folder / "src" / "texts.cpp").write_text(SOURCE)
        (folder / "de.po").write_text(HEADER + catalogue, encoding="utf-8")
        return subprocess.run([sys.executable, str(CHECK), "--keyword", "say",
                               "--keyword", "say_n:1,2", "--sources", str(folder / "src"),
                               "--catalogues", str(folder / "de.po")],
                              capture_output=True, text=True)

    def test_a_complete_catalogue_passes(self):
        done = self.run_check(GOOD)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_each_fault_fails_and_is_named(self):
        for what, catalogue, said in BROKEN:
            with self.subTest(what):
                done = self.run_check(catalogue)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(said, done.stderr)


if __name__ == "__main__":
    unittest.main()
