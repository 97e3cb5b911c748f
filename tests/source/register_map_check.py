#!/usr/bin/env python3
"""Checks that src/core/chip_registers.h is the one place of the program that
names register words: no other file of src/ declares an int constant whose
value is a register word (0xBBRRWW, or an array of them), and the map names
each word once. Prints every breach and exits 1; exits 0 when there is none.

usage: register_map_check.py [ROOT]   (default: the repository this file lies in)
"""
import collections
import pathlib
import re
import sys

import source_check

MAP = pathlib.Path("src/core/chip_registers.h")
DECLARATION = re.compile(
    r"constexpr\s+int\s+(k\w+)(?:\[\d*\])?\s*=\s*(\{[^;]*\}|0x[0-9A-Fa-f]{6}\b)[^;]*;")
WORD = re.compile(r"\b0x[0-9A-Fa-f]{6}\b")


def check(root):
    problems = []
    names = collections.defaultdict(list)
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        name = path.relative_to(root)
        text = path.read_text()
        for m in DECLARATION.finditer(text):
            words = WORD.findall(m.group(2))
            if not words:
                continue
            line = text.count("\n", 0, m.start()) + 1
            if name != MAP:
                problems.append(f"{name}:{line}: {m.group(1)} names a register word outside {MAP}")
            for w in words:
                names[int(w, 16)].append(f"{m.group(1)} ({name}:{line})")
    for word, where in sorted(names.items()):
        if len(where) > 1:
            problems.append(f"word 0x{word:06X} is named {len(where)} times: " + ", ".join(where))
    if not any(names.values()):
        problems.append(f"{MAP}: no register words found")
    return problems


if __name__ == "__main__":
    sys.exit(source_check.run(check))
