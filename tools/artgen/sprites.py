"""The sprites other than the horse: start button, target and its halves, arrow, rider."""

from raster import Mask

WHITE, BLACK = 0xFFFFFF, 0x000000
RED, DARK_RED = 0xFF0000, 0x800000
FACE = 0xFFC7AC
OLIVE, YELLOW, GREY = 0x808000, 0xFFFF00, 0x808080


class Picture:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.colour = [[WHITE] * width for _ in range(height)]

    def set(self, x, y, c):
        self.colour[y][x] = c

    def get(self, x, y):
        return self.colour[y][x]

    def pixel(self, x, y):
        return self.colour[y][x]


def from_mask(mask, colour=BLACK):
    p = Picture(mask.width, mask.height)
    for x, y in mask.pixels():
        p.set(x, y, colour)
    return p


def start_button():
    """An 11 x 11 square with its corners cut: dark red rim, red inside."""
    p = Picture(14, 16)
    for y in range(1, 12):
        for x in range(1, 12):
            if x in (1, 11) and y in (1, 11):
                continue
            rim = x in (1, 11) or y in (1, 11)
            p.set(x, y, DARK_RED if rim else RED)
    return p


# The upper-left quarter of the target: for rows 1 to 9, the black and the face
# columns; the rest follows by mirroring across column 12.5 and row 9.5.
TARGET_ROWS = {
    1: ([(12, 13)], []),
    2: ([(11, 11), (14, 14)], [(12, 13)]),
    3: ([(10, 10), (15, 15)], [(11, 14)]),
    4: ([(9, 9), (16, 16)], [(10, 15)]),
    5: ([(8, 8), (11, 14), (17, 17)], [(9, 10), (15, 16)]),
    6: ([(7, 7), (10, 15), (18, 18)], [(8, 9), (16, 17)]),
    7: ([(6, 6), (9, 10), (15, 16), (19, 19)], [(7, 8), (11, 14), (17, 18)]),
    8: ([(5, 5), (8, 9), (16, 17), (20, 20)], [(6, 7), (10, 15), (18, 19)]),
    9: ([(4, 4), (8, 9), (12, 13), (16, 17), (21, 21)], [(5, 7), (10, 11), (14, 15), (18, 20)]),
}


def target():
    p = Picture(26, 20)
    for row, (black, face) in TARGET_ROWS.items():
        for colour, runs in ((BLACK, black), (FACE, face)):
            for start, end in runs:
                for x in range(start, end + 1):
                    p.set(x, row, colour)
                    p.set(x, 19 - row, colour)
    return p


# The left half of the split target, tilted about its break so that its outer
# corner drops four rows; '#' black, 'o' face. The right half is this turned
# half a turn, as the whole target is symmetric that way.
LEFT_HALF = """\
..........................
.........##...............
........#o#...............
........#o#...............
.......#oo#...............
......#o###...............
......#o###...............
.....#o#oo#...............
....#o##oo#...............
....#o#oo##...............
...#o##oo##...............
..#oo##ooo#...............
..#oo##ooo#...............
.#ooo######...............
.##oooo####...............
...##ooooo#...............
.....##ooo#...............
.......##o#...............
.........##...............
..........................
"""


def target_half(left):
    rows = LEFT_HALF.splitlines()
    half = Picture(26, 20)
    for y in range(20):
        for x in range(26):
            sx, sy = (x, y) if left else (25 - x, 19 - y)
            ch = rows[sy][sx]
            if ch != ".":
                half.set(x, y, BLACK if ch == "#" else FACE)
    return half


def arrow():
    p = Picture(8, 18)
    for y in range(1, 16):
        p.set(3, y, OLIVE)
        p.set(4, y, YELLOW if y <= 13 else OLIVE)
    for x in (2, 5):
        p.set(x, 12, GREY)
    for y in (13, 14):
        for x in (1, 2, 5, 6):
            p.set(x, y, GREY)
    for x in (1, 6):
        p.set(x, 15, GREY)
    return p


# The archer in the saddle, facing right, the bow raised before the face; its
# seat (row 19) rests on the horse's back and the leg hangs over the flank.
RIDER = """\
.......#.
........#
........#
........#
........#
...##...#
..####..#
..####..#
..#####.#
...###.##
...##.#.#
..####..#
.#####..#
.####...#
#.####..#
#.####.#.
#.####...
#######..
.#######.
..#######
.....###.
.....##..
"""
RIDER_LEFT, RIDER_TOP = 16, 1


def rider_mask():
    m = Mask(51, 25)
    for y, row in enumerate(RIDER.splitlines()):
        for x, ch in enumerate(row):
            if ch == "#":
                m.set(RIDER_LEFT + x, RIDER_TOP + y)
    return m


def rider():
    return from_mask(rider_mask())
