#!/usr/bin/python3
"""Makes the gallery of docs/pictures: the simulated board's output 1 with one
picture setting each, from the built program's own snapshots.

usage: scripts/picture-gallery.py [C812A [OUTPUT_DIR]]
  C812A       the built program (default build/default/C812A)
  OUTPUT_DIR  where the pictures go (default docs/pictures)

Each picture comes from a fresh start of C812A --sim --fast-clock in a scratch
directory: channel 0 alone on output 1 (layout 0), no gamma curve, then the
picture's commands, then the console line "snapshot". Pictures are halved to
960 x 540 (Debian packages python3 and python3-pil).
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

try:
    from PIL import Image
except ImportError:
    sys.exit("picture-gallery.py: Pillow is missing (Debian package python3-pil)")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIMEOUT = 60


def frame(group, function, b4=0, b5=0, b6=0):
    return ":TOVC0200%02X%02X%02X%02X%02X%02X%02X%02X" % (0, 0, group, function, b4, b5, b6, 0)


def six_axis(channel, gain, hue, value):
    """The six-axis block write: per axis gain and value in percent, hue in degrees."""
    b = [0] * 47
    b[2], b[4] = 0xF0, channel
    for k in range(6):
        b[7 + 2 * k], b[8 + 2 * k] = gain[k] & 0xFF, (gain[k] >> 8) & 0xFF
        h = hue[k] & 0xFFFF
        b[19 + 2 * k], b[20 + 2 * k] = h & 0xFF, h >> 8
        b[31 + k] = value[k]
    # The value factor's radial weight: 0 at the centre, so that greys keep
    # their level, full from a distance of 100 on.
    for j in range(8):
        b[38 + j] = 0 if j == 0 else 100
    return ":TOVC0200" + "".join("%02X" % v for v in b)


# Queries that let the main loop run one pass each (a spread-out
# memory-colour update writes one table row a pass).
PASSES = [frame(0x69, 35)] * 40

SETUP = [frame(0x6B, 0), frame(0x77, 0, 0)]
GALLERY = [
    ("neutral", "no gamma curve, every other setting at its default", []),
    ("brightness", "brightness R, G and B +600", [frame(0x80, 40, c, 600 & 0xFF, 600 >> 8) for c in range(3)]),
    ("hue-90", "hue 90 degrees", [frame(0x80, 6, 90)]),
    ("uv-gain-0", "U and V gains 0 %", [frame(0x80, 4, 0, 0), frame(0x80, 4, 2, 0)]),
    ("gamma-7", "host gamma 7: the chip's curve 6, exponent 1.6", [frame(0x77, 0, 7)]),
    ("memory-colours", "memory colours blue, green and skin at 160: above about 5 the pale colours "
     "near grey (the ramp, the white and black bars) take a tint, the saturated blue and green bars "
     "keep theirs",
     [frame(0x80, 10, 0, 160)] + PASSES + [frame(0x80, 10, 1, 160)] + PASSES
     + [frame(0x80, 10, 2, 160)] + PASSES),
    ("six-axis", "six axes: red hue +40, green gain 160 %, blue value 60 %",
     [six_axis(0, [100, 100, 160, 100, 100, 100], [40, 0, 0, 0, 0, 0], [100, 100, 100, 100, 60, 100])]),
    ("rotation", "90-degree rotation, direction 1; the last line is black: the rotation step "
     "writes the display height as the window's lines, the unturned path as lines + 1",
     [frame(0x80, 44, 1)]),
    ("invert", "colour inversion", [frame(0x80, 46, 1)]),
]


class Board:
    def __init__(self, program, work):
        shutil.copy(os.path.join(ROOT, "data", "ORVANTA_SigModeTBL.csv"), work)
        os.makedirs(os.path.join(work, "home"), exist_ok=True)
        self.p = subprocess.Popen(
            [program, "--sim", "--fast-clock", "--home=" + os.path.join(work, "home")],
            cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.out = b""
        self.wait_for(b":FRVC06\n")

    def wait_for(self, text):
        end = time.monotonic() + TIMEOUT
        while text not in self.out:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.p.stdout], [], [], left)[0]:
                sys.exit("picture-gallery.py: the board did not answer %r" % text)
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                sys.exit("picture-gallery.py: the board ended")
            self.out += chunk
        self.out = self.out[self.out.index(text) + len(text):]

    def send(self, line):
        self.p.stdin.write(line.encode() + b"\n")
        self.p.stdin.flush()

    def close(self):
        self.send("quit")
        self.p.wait(TIMEOUT)


def main(argv):
    program = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(ROOT, "build/default/C812A"))
    out_dir = os.path.abspath(argv[2] if len(argv) > 2 else os.path.join(ROOT, "docs/pictures"))
    os.makedirs(out_dir, exist_ok=True)
    for name, what, lines in GALLERY:
        with tempfile.TemporaryDirectory(prefix="gallery-") as work:
            board = Board(program, work)
            for line in SETUP + lines:
                board.send(line)
            board.send("snapshot %s.png" % name)
            board.wait_for(("snapshot: wrote %s.png\n" % name).encode())
            board.close()
            picture = Image.open(os.path.join(work, name + ".png"))
            picture.resize((picture.width // 2, picture.height // 2), Image.BOX).save(
                os.path.join(out_dir, name + ".png"), optimize=True)
        print("%s.png: %s" % (name, what))


if __name__ == "__main__":
    main(sys.argv)
