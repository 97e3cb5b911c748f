#!/usr/bin/python3
"""Runs every block of the documents marked runnable, so that they cannot drift.

A fence whose info string holds the word "runnable" is run by bash
(`set -e -o pipefail`); one with "file=NAME" as well is not run but saved as
NAME for the blocks after it. The blocks of one document run in order in one
fresh scratch directory, which is also HOME, with the directories given by
--path first on PATH; each is bounded by --timeout and any process it left
behind is ended with it. docs/architecture.md ("Docs") describes the marker.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(`{3,})(.*)$")


def blocks(path):
    """(line, info words, text) of each runnable fenced block of a document."""
    found = []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        fence, words = m.group(1), m.group(2).split()
        start = i + 1
        i = start
        while i < len(lines) and lines[i].strip() != fence:
            i += 1
        if "runnable" in words:
            found.append((start, words[1:], "\n".join(lines[start:i]) + "\n"))
        i += 1
    return found


def end_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run_block(text, scratch, env, timeout):
    # The output goes to a file: a process the block left running keeps it
    # open, and the block ends when its shell does.
    with tempfile.TemporaryFile() as out:
        process = subprocess.Popen(["bash", "-e", "-o", "pipefail", "-c", text], cwd=scratch,
                                   env=env, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        try:
            status = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            status = "timed out after %d s" % timeout
        end_group(process)
        process.wait()
        out.seek(0)
        return status, out.read().decode(errors="replace")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--path", action="append", default=[],
                        help="a directory put first on PATH (the built programs)")
    parser.add_argument("--timeout", type=int, default=300, help="seconds a block may take")
    parser.add_argument("--expect", action="append", default=[],
                        help="DOC:FILE, a block that must be among the runnable ones")
    parser.add_argument("documents", nargs="+")
    args = parser.parse_args()

    env = dict(os.environ)
    env["PATH"] = os.pathsep.join([os.path.abspath(p) for p in args.path] + [env["PATH"]])
    failures = 0
    ran = 0
    files = set()
    for document in args.documents:
        name = os.path.basename(document)
        with tempfile.TemporaryDirectory(prefix="doc-blocks-") as scratch:
            env["HOME"] = scratch
            for line, words, text in blocks(document):
                saved = [w[5:] for w in words if w.startswith("file=")]
                if saved:
                    with open(os.path.join(scratch, saved[0]), "w", encoding="utf-8") as f:
                        f.write(text)
                    files.add(name + ":" + saved[0])
                    continue
                ran += 1
                status, out = run_block(text, scratch, env, args.timeout)
                if status != 0:
                    failures += 1
                    print("FAIL %s:%d (exit %s)\n--- block\n%s--- output\n%s---" %
                          (document, line, status, text, out))
    missing = [e for e in args.expect if e not in files]
    for e in missing:
        print("missing runnable block %s" % e)
    print("%d runnable blocks ran, %d failed" % (ran, failures))
    return 1 if failures or missing else 0


if __name__ == "__main__":
    sys.exit(main())
