#!/usr/bin/python3
"""The layer check catches a host coming in by the back door: a copy of the tree passes, and the
same copy with one include of src/ planted in apps/, python/ or plugins/ fails, naming the file."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
CHECK = ROOT / "tools" / "check_layers.py"


class PlantedInclude(unittest.TestCase):
    def setUp(self):
        self.tree = pathlib.Path(tempfile.mkdtemp())
        for folder in ("src", "include", "apps", "python", "plugins"):
            shutil.copytree(ROOT / folder, self.tree / folder,
                            ignore=shutil.ignore_patterns("*.png", "__pycache__"))

    def tearDown(self):
        shutil.rmtree(self.tree)

    def check(self):
        return subprocess.run([sys.executable, str(CHECK), str(self.tree)], capture_output=True,
                              text=True)

    def test_the_tree_as_it_is_passes(self):
        result = self.check()
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_planted_include_of_src_fails(self):
        for host, header in (("apps/tqdesk/planted.cpp", "control/driver_io.h"),
                             ("python/module/planted.cpp", "control/settings_store.h"),
                             ("apps/shared/planted.h", "driver/error_reporter.h"),
                             ("plugins/designer/planted.cpp", "widgets/pages/property_sheet.h")):
            with self.subTest(host=host):
                planted = self.tree / host
                planted.write_text(f'#include "tqivi/dc_power.h"\n#include "{header}"\n')
                result = self.check()
                planted.unlink()
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"{host}: a host includes {header}", result.stderr)

    def test_a_public_header_including_src_fails(self):
        planted = self.tree / "include" / "tqivi" / "planted.h"
        planted.write_text('#include "control/timer.h"\n')
        result = self.check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("include/tqivi/planted.h: a public header includes control/timer.h",
                      result.stderr)


if __name__ == "__main__":
    unittest.main()
