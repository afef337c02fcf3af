#!/usr/bin/env python3
"""The include check on small trees of its own: what it lets through and what it refuses."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
import qa_layer_check  # noqa: E402

LAYERS = """\
low\tlayer\tsrc/low\t
mid\tlayer\tsrc/mid\tlow
high\tlayer\tsrc/high\tmid
side\tlayer\tsrc/side\tlow
low_fake\tfake\tsrc/low/fake\tlow
module\tmodule\tsrc/modules/m\tlow
support\tsupport\ttests/support\tlow
mid_tests\ttests\ttests/mid\tmid support
high_tests\ttests\ttests/high\thigh low_fake support
"""

# Every tree has these; a case adds or replaces files.
BASE = {
    "src/version.h": "",
    "src/low/low.h": "",
    "src/low/low.cpp": '#include "low/low.h"\n',
    "src/low/iface.h": '#include "low/low.h"\n',
    "src/low/fake/fake_low.h": '#include "low/low.h"\n',
    "src/mid/mid.h": '#include "low/low.h"\n',
    "src/high/high.cpp": '#include "mid/mid.h"\n#include "version.h"\n',
    "src/side/side.h": '#include "low/low.h"\n',
    "src/modules/m/m.cpp": '#include "low/iface.h"\n',
    "tests/support/high_fixture.h": '#include "high/high.h"\n',
    "tests/support/temp.cpp": '#include "low/low.h"\n',
    "tests/mid/mid_test.cpp": '#include "mid/mid.h"\n#include "support/temp.h"\n',
    "tests/support/temp.h": "",
    "tests/high/high_test.cpp": '#include "support/high_fixture.h"\n#include "low/fake/fake_low.h"\n',
    "tests/high/helpers.h": '#include "high/high.h"\n',
    "src/high/high.h": "",
}

CASES = [
    ("the tree as it is", {}, []),
    ("upwards", {"src/mid/mid.cpp": '#include "high/high.h"\n'},
     ['src/mid/mid.cpp:1: mid includes "high/high.h" of high; it may include only low, mid']),
    ("sideways", {"src/mid/mid.cpp": '#include "side/side.h"\n'},
     ['src/mid/mid.cpp:1: mid includes "side/side.h" of side; it may include only low, mid']),
    ("a fake from the product", {"src/mid/mid.cpp": '#include "low/fake/fake_low.h"\n'},
     ['src/mid/mid.cpp:1: mid includes "low/fake/fake_low.h" of low_fake; it may include only '
      "low, mid"]),
    ("through a fixture of tests/support",
     {"tests/mid/mid_test.cpp": '#include "mid/mid.h"\n#include "support/high_fixture.h"\n'},
     ['tests/mid/mid_test.cpp:2: mid_tests includes "high/high.h" of high; it may include only '
      "low, mid, mid_tests, support"]),
    ("another test folder's header", {"tests/mid/x_test.cpp": '#include "high/helpers.h"\n'},
     ['tests/mid/x_test.cpp:1: mid_tests includes "high/helpers.h" of high_tests; it may include '
      "only low, mid, mid_tests, support"]),
    ("a module and an implemented header", {"src/modules/m/m.cpp": '#include "low/low.h"\n'},
     ['src/modules/m/m.cpp:1: module module includes "low/low.h", which has a source file: a '
      "module may include only header-only interfaces"]),
    ("a file that is not there", {"src/low/low.cpp": '#include "low/gone.h"\n'},
     ['src/low/low.cpp:1: "low/gone.h" is not a file of this tree']),
    ("a declared layer nothing uses", {"src/high/high.cpp": '#include "low/low.h"\n'},
     ["src/high: high declares mid, but nothing in it includes a header of mid"]),
]


class LayerCheckTest(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                layers_file = os.path.join(root, "layers.tsv")
                with open(layers_file, "w", encoding="utf-8") as f:
                    f.write(LAYERS)
                for rel, text in {**BASE, **files}.items():
                    os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                    with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                        f.write(text)
                layers = qa_layer_check.read_layers(layers_file)
                self.assertEqual(qa_layer_check.check(root, layers), expected)

    def test_exit_status_and_stamp(self):
        with tempfile.TemporaryDirectory() as root:
            layers_file = os.path.join(root, "layers.tsv")
            with open(layers_file, "w", encoding="utf-8") as f:
                f.write("low\tlayer\tsrc/low\t\nmid\tlayer\tsrc/mid\tlow\n")
            os.makedirs(os.path.join(root, "src", "low"))
            with open(os.path.join(root, "src", "low", "low.cpp"), "w", encoding="utf-8") as f:
                f.write('#include "mid/mid.h"\n')
            os.makedirs(os.path.join(root, "src", "mid"))
            with open(os.path.join(root, "src", "mid", "mid.h"), "w", encoding="utf-8") as f:
                f.write('#include "low/low.cpp"\n')
            stamp = os.path.join(root, "stamp")
            self.assertEqual(qa_layer_check.main(["check", layers_file, root, stamp]), 1)
            self.assertFalse(os.path.exists(stamp))


if __name__ == "__main__":
    unittest.main()
