#!/usr/bin/env python3
"""Checks the include arrows of the source tree against the layers of
docs/architecture.md.

The layer table lists the folders of src/ from the top down; a folder may
include its own headers, those of the folders after it in its row and those
of every row below. sim/ includes only platform/ of src/, host/ only
core/link_format.h, and of src/ only main.cpp includes sim/. Prints every
include that breaks this and exits 1; exits 0 when there is none.

usage: layer_check.py [ROOT]   (default: the repository this file lies in)
"""
import re
import sys

import source_check

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
FOLDER = re.compile(r"`src/([a-z_]+)/`")


def layer_rows(architecture):
    """The folders of src/ row by row, top first, from the layer table."""
    rows = []
    in_table = False
    for line in architecture.read_text().splitlines():
        if line.startswith("| layer | folder |"):
            in_table = True
            continue
        if in_table and not line.startswith("|"):
            break
        if in_table:
            cells = line.split("|")
            if len(cells) > 2:
                folders = FOLDER.findall(cells[2])
                if folders:
                    rows.append(folders)
    return rows


def rank(rows):
    """(row, position) of every folder: larger means lower."""
    return {f: (r, p) for r, row in enumerate(rows) for p, f in enumerate(row)}


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in (".cpp", ".h"))


def check(root):
    problems = []
    rows = layer_rows(root / "docs" / "architecture.md")
    if not rows:
        return ["docs/architecture.md: no layer table with folders of src/"]
    order = rank(rows)
    src = root / "src"
    for path in sources(src):
        name = path.relative_to(root)
        parts = path.relative_to(src).parts
        own = parts[0] if len(parts) > 1 else None
        if own is not None and own not in order:
            problems.append(f"{name}: folder src/{own}/ is not in docs/architecture.md's layers")
            continue
        for target in INCLUDE.findall(path.read_text()):
            folder = target.split("/")[0] if "/" in target else None
            if folder == "sim":
                if own is not None:
                    problems.append(f"{name} includes {target}: only src/main.cpp includes sim/")
                continue
            if folder is None or not (src / folder).is_dir() or own is None or folder == own:
                continue
            if folder not in order:
                problems.append(f"{name} includes {target}: src/{folder}/ is not in the layers")
            elif order[folder] < order[own]:
                problems.append(f"{name} includes {target}: src/{folder}/ lies above src/{own}/")
    for path in sources(root / "sim"):
        for target in INCLUDE.findall(path.read_text()):
            folder = target.split("/")[0]
            if (src / folder).is_dir() and folder != "platform":
                problems.append(f"{path.relative_to(root)} includes {target}: sim/ uses only platform/ of src/")
    for path in sources(root / "host"):
        for target in INCLUDE.findall(path.read_text()):
            folder = target.split("/")[0]
            if (src / folder).is_dir() and target != "core/link_format.h":
                problems.append(f"{path.relative_to(root)} includes {target}: host/ uses only core/link_format.h of src/")
    return problems


if __name__ == "__main__":
    sys.exit(source_check.run(check))
