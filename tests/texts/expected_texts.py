#!/usr/bin/env python3
"""The expected texts of tests/texts/expected.json, for the Python harnesses
and (through `text` in tests/e2e/lib.sh) the end-to-end scripts.

raw(key) is a slot as the product spells it (a format string, or None where
the program prints no such line); printed(key, *args) is the line as printed.
head(key) is the text before the slot's first conversion, the start of every
line it prints. As a command: expected_texts.py [--raw|--head] KEY [ARG...]
writes the printed text with the line ends at either side trimmed (a line to
grep for), the raw slot with --raw, or the trimmed head with --head.
"""
import json
import os
import re
import sys

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected.json")
_CONVERSION = re.compile(r"%(%|([-0 #+]*[0-9]*(?:\.[0-9]+)?)(?:hh|h|ll|l|z)?([a-zA-Z]))")
_texts = None


def _flatten(prefix, node, out):
    for name, value in node.items():
        if name.startswith("_"):
            continue
        key = f"{prefix}{name}"
        if isinstance(value, dict):
            _flatten(key + ".", value, out)
        else:
            out[key] = value


def texts():
    """Every slot, by its dotted key."""
    global _texts
    if _texts is None:
        with open(FIXTURE, encoding="utf-8") as f:
            _texts = {}
            _flatten("", json.load(f), _texts)
    return _texts


def raw(key):
    all_texts = texts()
    if key not in all_texts:
        raise KeyError(f"{key}: no such slot in {FIXTURE}")
    return all_texts[key]


def printed(key, *args):
    """The slot with ARGS put in, as the program's formatter does for the
    conversions these texts use (%a and %r take the text they print)."""
    template = raw(key)
    if template is None:
        raise KeyError(f"{key}: the program prints no such line")
    args = list(args)
    pieces = []
    at = 0
    for m in _CONVERSION.finditer(template):
        pieces.append(template[at:m.start()])
        at = m.end()
        if m.group(1) == "%":
            pieces.append("%")
            continue
        if not args:
            raise ValueError(f"{key}: too few arguments for {template!r}")
        value = args.pop(0)
        kind = m.group(3)
        conversion = "%" + m.group(2) + kind  # the length modifier: Python's ints have none
        if kind in "ar":
            conversion, kind = conversion[:-1] + "s", "s"
        if kind in "duxXc" and isinstance(value, str):
            value = int(value, 0)
        pieces.append(conversion % value)
    if args:
        raise ValueError(f"{key}: too many arguments for {template!r}")
    pieces.append(template[at:])
    return "".join(pieces)


def head(key):
    template = raw(key)
    if template is None:
        raise KeyError(f"{key}: the program prints no such line")
    at = template.find("%")
    return template if at < 0 else template[:at]


def main(argv):
    mode = argv[0] if argv[:1] in (["--raw"], ["--head"]) else None
    if mode:
        argv = argv[1:]
    if not argv:
        sys.exit("usage: expected_texts.py [--raw|--head] KEY [ARG...]")
    try:
        if mode == "--raw":
            out = raw(argv[0])
        elif mode == "--head":
            out = head(argv[0]).strip("\r\n")
        else:
            out = printed(argv[0], *argv[1:]).strip("\r\n")
    except (KeyError, ValueError) as e:
        sys.exit(f"expected_texts.py: {e.args[0]}")
    if out is None:
        sys.exit(f"expected_texts.py: {argv[0]}: the program prints no such line")
    sys.stdout.write(out)


if __name__ == "__main__":
    main(sys.argv[1:])
