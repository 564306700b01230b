#!/usr/bin/env python3
"""The consoles' menu icons: each PNG in the tree is what its picture source
renders, and the two consoles' icons are told apart at 16 pixels."""
import importlib.util
import pathlib
import subprocess
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[3]
TOOL = ROOT / "tools" / "icons" / "make_icons.py"
ICONS = {
    "pellinor": (ROOT / "multicall" / "desktop" / "pellinor-icon.txt", ROOT / "multicall" / "desktop" / "icons"),
    "wexmoor": (ROOT / "singlecall" / "desktop" / "wexmoor-icon.txt", ROOT / "singlecall" / "desktop" / "icons"),
}


def load_tool():
    spec = importlib.util.spec_from_file_location("make_icons", TOOL)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class MenuIcons(unittest.TestCase):
    def test_each_png_is_what_its_source_renders(self):
        for name, (source, tree) in ICONS.items():
            with self.subTest(name):
                result = subprocess.run([sys.executable, TOOL, "--check", source, tree, name],
                                        capture_output=True, text=True, check=False)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_the_two_consoles_differ_in_most_pixels_at_16(self):
        tool = load_tool()
        pellinor = tool.pictures(ICONS["pellinor"][0])[16]
        wexmoor = tool.pictures(ICONS["wexmoor"][0])[16]
        differing = sum(a != b for row_a, row_b in zip(pellinor, wexmoor) for a, b in zip(row_a, row_b))
        self.assertGreater(differing, 16 * 16 // 2)

    def test_a_source_with_a_short_row_is_refused(self):
        tool = load_tool()
        bad = pathlib.Path(self.id() + ".txt")
        try:
            bad.write_text("16\n" + "0" * 15 + "\n" + ("0" * 16 + "\n") * 15 + "32\n" + ("0" * 32 + "\n") * 32)
            with self.assertRaises(SystemExit):
                tool.pictures(bad)
        finally:
            bad.unlink()


if __name__ == "__main__":
    unittest.main()
