#!/usr/bin/env python3
"""The expected texts of tests/texts/expected.json, for the Python harnesses
and (through `text` in tests/e2e/lib.sh) the end-to-end scripts.

raw(key) is a slot as the product spells it (a format string, or None where
the program prints no such line); printed(key, *args) is the line as printed.
head(key) is the text before the slot's first conversion, the start of every
line it prints. As a command: expected_texts.py [--raw|--head] KEY | KEY [ARG...]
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


def _describe(value):
    return f"the text {value!r}" if isinstance(value, str) else f"the integer {value!r}"


def printed(key, *args):
    """The slot with ARGS put in, as the program's formatter does for the
    conversions these texts use (%a and %r take the text they print). The
    count of ARGS must match the slot's conversions, a text conversion (%s
    %a %r) takes a str and an integer one an int or a str that spells an
    integer (the shell's arguments are all text); anything else raises
    ValueError naming the slot, the conversion and the value."""
    template = raw(key)
    if template is None:
        raise KeyError(f"{key}: the program prints no such line")
    conversions = [m for m in _CONVERSION.finditer(template) if m.group(1) != "%"]
    if len(args) != len(conversions):
        wanted = ", ".join(m.group(0) for m in conversions) or "none"
        given = ", ".join(_describe(a) for a in args) or "none"
        raise ValueError(f"{key}: the slot {template!r} takes {len(conversions)} argument(s): "
                         f"{wanted}; given {len(args)}: {given}")
    args = list(args)
    pieces = []
    at = 0
    for m in _CONVERSION.finditer(template):
        pieces.append(template[at:m.start()])
        at = m.end()
        if m.group(1) == "%":
            pieces.append("%")
            continue
        value = args.pop(0)
        kind = m.group(3)
        conversion = "%" + m.group(2) + kind  # the length modifier: Python's ints have none
        where = f"{key}: {m.group(0)} of the slot {template!r}"
        if kind in "ar":
            conversion, kind = conversion[:-1] + "s", "s"
        if kind == "s":
            if not isinstance(value, str):
                raise ValueError(f"{where} takes a text; given {_describe(value)}")
        elif kind in "diuxXoc":
            if isinstance(value, str):
                try:
                    value = int(value, 0)
                except ValueError:
                    raise ValueError(f"{where} takes an integer; given {_describe(value)}") from None
            elif not isinstance(value, int) or isinstance(value, bool):
                raise ValueError(f"{where} takes an integer; given {_describe(value)}")
        else:
            raise ValueError(f"{where}: a conversion the tests cannot put in")
        pieces.append(conversion % value)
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
    if not argv or (mode and len(argv) != 1):
        sys.exit("usage: expected_texts.py [--raw|--head] KEY | KEY [ARG...]")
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
