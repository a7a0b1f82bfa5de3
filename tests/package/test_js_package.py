"""The page-side client as an npm package: what `npm pack` puts in it, and a hosted
application's TypeScript type-checked against it in strict mode."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
CLIENT = SOURCE / "platform" / "js"
BUILD = Path(os.environ.get("TESSAMO_BUILD_DIR", SOURCE / "build")).resolve()
TOOLS = BUILD / "npm-tools"
TSC = TOOLS / "node_modules" / "typescript" / "bin" / "tsc"
NODE_TYPES = TOOLS / "node_modules" / "@types" / "node"


def run(argv, cwd, check=True):
    result = subprocess.run([str(a) for a in argv], cwd=cwd, capture_output=True, text=True,
                            timeout=600)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, argv))} failed ({result.returncode}):\n"
                             f"{result.stdout}\n{result.stderr}")
    return result


class JsPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="tessamo-js-package-"))
        packed = run(["npm", "pack", "--json", "--pack-destination", cls.work, CLIENT], cls.work)
        cls.pack = json.loads(packed.stdout)[0]
        cls.tarball = cls.work / cls.pack["filename"]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_the_package_is_the_client_at_the_configured_version(self):
        manifest = json.loads((CLIENT / "package.json").read_text())
        config = json.loads((SOURCE / "config" / "tessamo.conf.json").read_text())
        self.assertEqual(manifest["version"], config["version"])
        self.assertEqual(self.pack["version"], config["version"])
        self.assertEqual(manifest["type"], "module")
        self.assertEqual(manifest["exports"]["."]["types"], "./shell.d.ts")
        self.assertEqual(list(manifest["exports"]["."])[0], "types", "types must come first")
        for field in ("dependencies", "peerDependencies", "optionalDependencies"):
            self.assertNotIn(field, manifest)
        files = sorted(f["path"] for f in self.pack["files"])
        self.assertEqual(files, ["README.md", "package.json", "shell.d.ts", "shell.js",
                                 "testing.d.ts", "testing.js"])
        self.assertEqual(manifest["exports"]["./testing"],
                         {"types": "./testing.d.ts", "default": "./testing.js"})

    def consumer(self, name):
        """A hosted application's folder with the packed client installed in it."""
        self.assertTrue(TSC.exists(), f"TypeScript is not installed in {TOOLS}")
        app = self.work / name
        app.mkdir()
        for file in ("consumer.ts", "consumer_test.ts", "bad_consumer.ts", "tsconfig.json"):
            shutil.copy(HERE / "consumer" / file, app / file)
        (app / "package.json").write_text('{"private": true, "type": "module"}\n')
        # The tarball has no dependencies, so this needs no registry.
        run(["npm", "install", "--offline", "--no-audit", "--no-fund", self.tarball], app)
        return app

    def test_an_applications_unit_test_runs_against_the_fake_shell(self):
        self.assertTrue(NODE_TYPES.exists(), f"@types/node is not installed in {TOOLS}")
        app = self.consumer("app-test")
        (app / "node_modules" / "@types").mkdir()
        (app / "node_modules" / "@types" / "node").symlink_to(NODE_TYPES)
        config = json.loads((app / "tsconfig.json").read_text())
        config["compilerOptions"].update(noEmit=False, outDir="out", types=["node"])
        config["files"] = ["consumer_test.ts"]
        (app / "tsconfig.test.json").write_text(json.dumps(config))
        built = run(["node", TSC, "-p", "tsconfig.test.json"], app, check=False)
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        ran = run(["node", "--test", "out/consumer_test.js"], app, check=False)
        self.assertEqual(ran.returncode, 0, ran.stdout + ran.stderr)
        self.assertRegex(ran.stdout, r"(?m)^# pass 2$")

    def test_a_consumer_type_checks_in_strict_mode_and_a_wrong_one_does_not(self):
        app = self.consumer("app")
        good = run(["node", TSC, "-p", "tsconfig.json"], app, check=False)
        self.assertEqual(good.returncode, 0, good.stdout + good.stderr)
        config = json.loads((app / "tsconfig.json").read_text())
        config["files"] = ["bad_consumer.ts"]
        (app / "tsconfig.bad.json").write_text(json.dumps(config))
        wrong = run(["node", TSC, "-p", "tsconfig.bad.json", "--pretty", "false"], app,
                    check=False)
        self.assertNotEqual(wrong.returncode, 0)
        reported = {}  # line -> [error text]
        for found in re.finditer(r"^bad_consumer\.ts\((\d+),\d+\): error (TS\d+: .*)$",
                                 wrong.stdout, re.M):
            reported.setdefault(int(found[1]), []).append(found[2])
        lines = (app / "bad_consumer.ts").read_text().splitlines()
        mistakes = {number + 2: line.split("mistake:", 1)[1].strip()
                    for number, line in enumerate(lines) if line.lstrip().startswith("// mistake:")}
        self.assertGreaterEqual(len(mistakes), 17)
        table = []
        for line, mistake in sorted(mistakes.items()):
            with self.subTest(mistake=mistake):
                self.assertIn(line, reported, f"tsc let through {lines[line - 1].strip()!r}")
            table.append(f"{mistake} | {lines[line - 1].strip()} | "
                         f"{'; '.join(reported.get(line, ['(not reported)']))}")
        self.assertEqual(sorted(set(reported) - set(mistakes)), [],
                         f"errors on lines that are no mistakes:\n{wrong.stdout}")
        print("\n".join(["mistakes as tsc --strict reports them:"] + table))


if __name__ == "__main__":
    unittest.main()
