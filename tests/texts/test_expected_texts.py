#!/usr/bin/env python3
"""The expected-text readers put arguments in only where they match the
slot's conversions: the Python printed() and the end-to-end scripts' `text`
refuse a missing, extra or wrong-kind argument by the slot's name instead of
producing a line a check could match or miss by accident."""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from expected_texts import printed  # noqa: E402

LIB = os.path.join(HERE, "..", "e2e", "lib.sh")


class PrintedTest(unittest.TestCase):
    def test_puts_arguments_in(self):
        self.assertEqual(printed("qvx.flash.block_debug", 0xA, "0x1f"),
                         "\nBlockNum=a,MaxBlockNum=1f")
        self.assertEqual(printed("qvx.version.checksum", "ec.bin", 0xBEE),
                         "\n\rEC file ec.bin checksum : 0BEE")

    def test_refuses_by_name(self):
        cases = [
            ("too few", "qvx.flash.block_debug", (1,),
             ["qvx.flash.block_debug", "takes 2 argument(s): %x, %x", "given 1: the integer 1"]),
            ("too many", "qvx.identify.id_byte", (1, 2), ["qvx.identify.id_byte", "takes 1", "given 2"]),
            ("a text for an integer", "qvx.version.checksum", ("ec.bin", "BEE"),
             ["qvx.version.checksum", "%04X", "takes an integer", "the text 'BEE'"]),
            ("an integer for a text", "qvx.version.checksum", (5, 1),
             ["qvx.version.checksum", "%s", "takes a text", "the integer 5"]),
            ("a bool for an integer", "qvx.identify.id_byte", (True,),
             ["qvx.identify.id_byte", "takes an integer"]),
        ]
        for name, key, args, told in cases:
            with self.subTest(name):
                with self.assertRaises(ValueError) as caught:
                    printed(key, *args)
                for part in told:
                    self.assertIn(part, str(caught.exception))


def shell_text(*args):
    """`text ARGS` as an end-to-end script runs it."""
    script = 'source "$0"; text "$@"; echo; echo reached'
    return subprocess.run(["bash", "-c", script, LIB, *args], capture_output=True, text=True,
                          timeout=30)


class ShellTextTest(unittest.TestCase):
    def test_puts_arguments_in(self):
        run = shell_text("qvx.flash.block_debug", "10", "0x1f")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, "BlockNum=a,MaxBlockNum=1f\nreached\n")

    def test_refuses_a_wrong_count_and_ends_the_script(self):
        cases = [
            ("too few", ["qvx.flash.block_debug", "1"], "takes 2 argument(s)"),
            ("too many", ["qvx.identify.id_byte", "1", "2"], "takes 1 argument(s)"),
            ("not an integer", ["qvx.identify.id_byte", "ab"], "takes an integer"),
            ("arguments to --head", ["--head", "qvx.identify.id_byte", "1"], "usage"),
        ]
        for name, args, told in cases:
            with self.subTest(name):
                run = shell_text(*args)
                self.assertNotEqual(run.returncode, 0)
                self.assertNotIn("reached", run.stdout)
                self.assertIn(told, run.stderr)
                self.assertIn("FAIL: no expected text", run.stderr)


if __name__ == "__main__":
    unittest.main()
