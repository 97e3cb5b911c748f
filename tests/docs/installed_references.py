#!/usr/bin/python3
"""Installs the tool's documents and checks that what they refer to is there.

`cmake --install BUILD --component tool` into a scratch prefix; every
`docs/NAME.md` or `docs/NAME.png` an installed document names must be
installed under the documentation directory, and every relative Markdown link
beside the document that holds it.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

NAMED = re.compile(r"\bdocs/[\w.-]+\.(?:md|png)\b")
LINK = re.compile(r"\]\(([^):#]+)\)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the host build's directory")
    parser.add_argument("--docdir", default="share/doc/c812ctl")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="doc-install-") as prefix:
        subprocess.run(["cmake", "--install", args.build, "--prefix", prefix,
                        "--component", "tool"], check=True, stdout=subprocess.DEVNULL)
        root = os.path.join(prefix, args.docdir)
        documents = []
        for folder, _, names in os.walk(root):
            documents += [os.path.join(folder, n) for n in names if n.endswith(".md")]
        missing = []
        for document in sorted(documents):
            text = open(document, encoding="utf-8").read()
            wanted = [os.path.join(root, n) for n in NAMED.findall(text)]
            wanted += [os.path.join(os.path.dirname(document), n) for n in LINK.findall(text)]
            for path in wanted:
                if not os.path.exists(path):
                    missing.append("%s names %s" % (os.path.relpath(document, root),
                                                    os.path.relpath(path, root)))
        for m in sorted(set(missing)):
            print("not installed: " + m)
        print("%d installed documents, %d references missing" % (len(documents),
                                                                   len(set(missing))))
        return 1 if missing or not documents else 0


if __name__ == "__main__":
    sys.exit(main())
