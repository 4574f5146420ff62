#!/usr/bin/env python3
"""Checks that the parts of a folder form a one-way chain of includes.

    include_chain.py FOLDER PART...

PART... names the folder's subfolders in chain order. A file of one part may
include headers of its own part and of the parts before it; a header of a
later part, a subfolder outside the chain, or a path that climbs out of its
folder ("..") is an error. Exit value 0 when the chain holds, 1 otherwise.
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = Path(argv[1])
    parts = argv[2:]
    rank = {part: i for i, part in enumerate(parts)}
    errors = []
    for path in sorted(folder.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".c"):
            continue
        relative = path.relative_to(folder)
        part = relative.parts[0] if len(relative.parts) > 1 else None
        if part not in rank:
            errors.append(f"{path}: not in a part of the chain ({' '.join(parts)})")
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if ".." in Path(target).parts:
                errors.append(f"{path}:{number}: {target} climbs out of its folder")
                continue
            pieces = Path(target).parts
            if len(pieces) < 3 or pieces[0] != folder.name:
                continue  # a header outside the folder
            if pieces[1] not in rank:
                errors.append(f"{path}:{number}: {target} is in no part of the chain")
            elif rank[pieces[1]] > rank[part]:
                errors.append(f"{path}:{number}: {part} includes {target} of the later part "
                              f"{pieces[1]}")
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
