"""The command line every source check shares: the tree to read (by default
this checkout), each problem on a line of its own, status 1 when there is one."""
import pathlib
import sys


def run(check):
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2])
    problems = check(root.resolve())
    for p in problems:
        print(p)
    return 1 if problems else 0
