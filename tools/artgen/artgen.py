#!/usr/bin/env python3
"""Draws the game's seventeen sprites and writes them as BMP files.

    tools/artgen/artgen.py [OUTPUT_DIR]    (default: assets/sprites beside tools/)

The BMP files are the source the build reads; run this after changing the
drawing code and look at the contact sheet before keeping the result.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import horse  # noqa: E402
import sprites  # noqa: E402
from bmpfile import encode_bmp  # noqa: E402

NAMES = ["00-start-button"] + ["%02d-gallop-%d" % (n, n) for n in range(1, 11)] + [
    "11-standing-horse", "12-target", "13-target-left-half", "14-target-right-half",
    "15-arrow", "16-rider"]


def all_sprites():
    pictures = [sprites.start_button()]
    pictures += [sprites.from_mask(horse.gallop_frame(n)) for n in range(1, 11)]
    pictures.append(sprites.from_mask(horse.standing_horse()))
    pictures += [sprites.target(), sprites.target_half(True), sprites.target_half(False)]
    pictures += [sprites.arrow(), sprites.rider()]
    return pictures


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets", "sprites")
    os.makedirs(out_dir, exist_ok=True)
    for name, picture in zip(NAMES, all_sprites()):
        data = encode_bmp(picture.width, picture.height, picture.pixel)
        with open(os.path.join(out_dir, name + ".bmp"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
