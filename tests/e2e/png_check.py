"""Reads the board's output pictures back for the end-to-end tests.

usage: png_check.py COMMAND FILE [ARGS]
  size FILE                 -> "WIDTH HEIGHT"
  pixels FILE X,Y ...       -> "R G B" for each point, one line each
  run FILE X Y              -> number of pixels from (X, Y) rightwards with its colour
  diffbox A B               -> "X0 Y0 X1 Y1 COUNT" of the pixels that differ (X1, Y1
                               exclusive), or "none"
  inrange FILE R0 R1 G0 G1 B0 B1
                            -> "X0 Y0 X1 Y1 COUNT" of the pixels whose red, green
                               and blue lie within the ranges (ends included), or
                               "none"
  flipped A B v|h [X0 Y0 X1 Y1]
                            -> number of pixels where B differs from A turned
                               upside down (v) or mirrored (h), within the box
                               (X1, Y1 exclusive) if one is given
  recolour A B              -> "R G B R' G' B' COUNT" for each colour of A and the
                               colour B shows at its pixels, one line each
"""
import sys
from collections import Counter

from PIL import Image, ImageChops, ImageOps


def load(path):
    return Image.open(path).convert("RGB")


def differing(a, b):
    diff = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v else 0)
    return diff, diff.histogram()[255]


def box_and_count(mask):
    box = mask.getbbox()
    count = mask.histogram()[255]
    return "none" if box is None else f"{box[0]} {box[1]} {box[2]} {box[3]} {count}"


def main(argv):
    command, path = argv[1], argv[2]
    image = load(path)
    if command == "size":
        print(image.width, image.height)
    elif command == "pixels":
        for point in argv[3:]:
            x, y = (int(v) for v in point.split(","))
            print(*image.getpixel((x, y)))
    elif command == "run":
        x, y = int(argv[3]), int(argv[4])
        colour = image.getpixel((x, y))
        n = 0
        while x + n < image.width and image.getpixel((x + n, y)) == colour:
            n += 1
        print(n)
    elif command == "diffbox":
        print(box_and_count(differing(image, load(argv[3]))[0]))
    elif command == "inrange":
        ends = [int(v) for v in argv[3:9]]
        masks = [
            band.point(lambda v, lo=ends[2 * i], hi=ends[2 * i + 1]: 255 if lo <= v <= hi else 0)
            for i, band in enumerate(image.split())
        ]
        print(box_and_count(ImageChops.multiply(ImageChops.multiply(masks[0], masks[1]), masks[2])))
    elif command == "flipped":
        turned = ImageOps.flip(image) if argv[4] == "v" else ImageOps.mirror(image)
        other = load(argv[3])
        if len(argv) > 5:
            box = tuple(int(v) for v in argv[5:9])
            turned, other = turned.crop(box), other.crop(box)
        print(differing(turned, other)[1])
    elif command == "recolour":
        pairs = Counter(zip(image.getdata(), load(argv[3]).getdata()))
        for (a, b), n in sorted(pairs.items()):
            print(*a, *b, n)
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main(sys.argv)
