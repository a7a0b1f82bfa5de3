#!/usr/bin/env python3
"""The Windows program's resources read back from the built files with pefile, as Explorer and
installers read them: the version block, icon group 32512 with the six images of icons/icon.ico,
and a manifest asking for the common controls 6.0.0.0 and nothing else.

    test_windows_resources.py --ico icons/icon.ico program.exe [program.exe ...]
"""

import argparse
import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

RT_ICON = pefile.RESOURCE_TYPE["RT_ICON"]
RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
RT_MANIFEST = pefile.RESOURCE_TYPE["RT_MANIFEST"]
ASM = "{urn:schemas-microsoft-com:asm.v1}"

ARGS = None


def ico_images(path):
    """(width, height, bit count, image bytes) of each image of an .ico file."""
    data = open(path, "rb").read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "not an icon file"
    images = []
    for i in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width or 256, height or 256, bits, data[offset:offset + size]))
    return images


def resources(pe, kind):
    """{id: [data of each language]} of one resource type."""
    found = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for named in entry.directory.entries:
            found[named.id] = [
                pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                for lang in named.directory.entries
            ]
    return found


class ProgramResources(unittest.TestCase):
    def setUp(self):
        self.programs = []
        for path in ARGS.programs:
            # Only the resources: the rest (ICU's data among it) is tens of megabytes.
            pe = pefile.PE(path, fast_load=True)
            pe.parse_data_directories(directories=[
                pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
            self.programs.append((path, pe))

    def test_version_block(self):
        for path, pe in self.programs:
            with self.subTest(program=path):
                strings = {}
                for info in pe.FileInfo[0]:
                    if info.Key == b"StringFileInfo":
                        for table in info.StringTable:
                            self.assertEqual(table.LangID, b"040904b0")
                            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
                self.assertEqual(strings, {
                    "CompanyName": "larkspindale",
                    "FileDescription": "Tessamo",
                    "FileVersion": "0.1.0",
                    "ProductName": "Tessamo",
                    "ProductVersion": "0.1.0",
                })
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00000001, 0))
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00000001, 0))

    def test_icon_group_32512_holds_the_six_images(self):
        expected = ico_images(ARGS.ico)
        self.assertEqual([(w, h, b) for w, h, b, _ in expected],
                         [(s, s, 32) for s in (16, 24, 32, 48, 64, 256)])
        for path, pe in self.programs:
            with self.subTest(program=path):
                groups = resources(pe, RT_GROUP_ICON)
                self.assertEqual(list(groups), [32512])
                (group,) = groups[32512]
                _, kind, count = struct.unpack_from("<HHH", group, 0)
                self.assertEqual((kind, count), (1, 6))
                icons = resources(pe, RT_ICON)
                for i, (width, height, bits, image) in enumerate(expected):
                    w, h, _, _, _, b, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
                    self.assertEqual((w or 256, h or 256, b, size), (width, height, bits, len(image)))
                    self.assertEqual(icons[icon_id], [image], f"image {i} differs from the .ico's")

    def test_manifest_asks_for_common_controls_6_and_nothing_else(self):
        for path, pe in self.programs:
            with self.subTest(program=path):
                manifests = resources(pe, RT_MANIFEST)
                self.assertEqual(list(manifests), [1])
                root = ElementTree.fromstring(manifests[1][0])
                self.assertEqual(root.tag, ASM + "assembly")
                self.assertEqual([child.tag for child in root], [ASM + "dependency"])
                identities = root.findall(f"{ASM}dependency/{ASM}dependentAssembly/{ASM}assemblyIdentity")
                self.assertEqual(len(identities), 1)
                self.assertEqual(len(list(root.iter())), 4, "nothing but the one dependency")
                self.assertEqual(identities[0].attrib, {
                    "type": "win32",
                    "name": "Microsoft.Windows.Common-Controls",
                    "version": "6.0.0.0",
                    "processorArchitecture": "*",
                    "publicKeyToken": "6595b64144ccf1df",
                    "language": "*",
                })


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--ico", required=True)
    parser.add_argument("programs", nargs="+")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
