"""One-bit drawing without anti-aliasing: a pixel is set when its centre is inside."""

import math


class Mask:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.on = [[False] * width for _ in range(height)]

    def get(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height and self.on[y][x]

    def set(self, x, y, value=True):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.on[y][x] = value

    def pixels(self):
        return [(x, y) for y in range(self.height) for x in range(self.width) if self.on[y][x]]

    def copy(self):
        m = Mask(self.width, self.height)
        m.on = [row[:] for row in self.on]
        return m

    def union(self, other, dx=0, dy=0):
        for x, y in other.pixels():
            self.set(x + dx, y + dy)

    def fill(self, inside):
        """Sets every pixel whose centre satisfies inside(cx, cy)."""
        for y in range(self.height):
            for x in range(self.width):
                if inside(x + 0.5, y + 0.5):
                    self.on[y][x] = True

    def polygon(self, points):
        self.fill(lambda cx, cy: point_in_polygon(cx, cy, points))

    def ellipse(self, cx0, cy0, rx, ry):
        self.fill(lambda cx, cy: ((cx - cx0) / rx) ** 2 + ((cy - cy0) / ry) ** 2 <= 1.0)

    def capsule(self, p0, p1, r0, r1=None):
        """A stroke from p0 to p1 whose radius goes from r0 to r1."""
        r1 = r0 if r1 is None else r1
        (x0, y0), (x1, y1) = p0, p1
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy

        def inside(cx, cy):
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((cx - x0) * dx + (cy - y0) * dy) / length2))
            px, py = x0 + t * dx, y0 + t * dy
            return math.hypot(cx - px, cy - py) <= r0 + (r1 - r0) * t

        self.fill(inside)

    def chain(self, points, radii):
        for i in range(len(points) - 1):
            self.capsule(points[i], points[i + 1], radii[i], radii[i + 1])


def point_in_polygon(x, y, points):
    inside = False
    n = len(points)
    for i in range(n):
        (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


NEIGHBOURS4 = ((1, 0), (-1, 0), (0, 1), (0, -1))


def components(mask, value=True):
    """4-connected pieces of the pixels equal to value."""
    seen = set()
    pieces = []
    for y in range(mask.height):
        for x in range(mask.width):
            if mask.on[y][x] != value or (x, y) in seen:
                continue
            piece, stack = [], [(x, y)]
            seen.add((x, y))
            while stack:
                px, py = stack.pop()
                piece.append((px, py))
                for dx, dy in NEIGHBOURS4:
                    q = (px + dx, py + dy)
                    if 0 <= q[0] < mask.width and 0 <= q[1] < mask.height and q not in seen \
                            and mask.on[q[1]][q[0]] == value:
                        seen.add(q)
                        stack.append(q)
            pieces.append(piece)
    return pieces


PINHOLE = 3  # enclosed white pieces up to this size read as dirt, larger ones as gaps between legs


def fill_holes(mask, largest=PINHOLE):
    """Fills white pieces that do not reach the border and are no larger than largest."""
    for piece in components(mask, False):
        if len(piece) <= largest and not any(x in (0, mask.width - 1) or y in (0, mask.height - 1)
                                             for x, y in piece):
            for x, y in piece:
                mask.set(x, y)


def join_diagonals(mask):
    """Where two pixels touch only at a corner, fills the corner with more support."""
    changed = True
    while changed:
        changed = False
        for y in range(mask.height - 1):
            for x in range(mask.width - 1):
                a, b = mask.get(x, y), mask.get(x + 1, y)
                c, d = mask.get(x, y + 1), mask.get(x + 1, y + 1)
                if a and d and not b and not c:
                    options = [(x + 1, y), (x, y + 1)]
                elif b and c and not a and not d:
                    options = [(x, y), (x + 1, y + 1)]
                else:
                    continue
                best = max(options, key=lambda p: sum(mask.get(p[0] + dx, p[1] + dy)
                                                      for dx in (-1, 0, 1) for dy in (-1, 0, 1)))
                mask.set(*best)
                changed = True


def fill_notches(mask):
    """Fills white pixels walled in on three sides: one-pixel notches read as dirt."""
    changed = True
    while changed:
        changed = False
        for y in range(mask.height):
            for x in range(mask.width):
                if not mask.on[y][x] and sum(mask.get(x + dx, y + dy) for dx, dy in NEIGHBOURS4) >= 3:
                    mask.on[y][x] = True
                    changed = True


def drop_lone_pixels(mask):
    for x, y in mask.pixels():
        if not any(mask.get(x + dx, y + dy) for dx, dy in NEIGHBOURS4):
            mask.set(x, y, False)


def band_count(mask):
    """How many rectangles the region compiler's band rule makes of this shape."""
    count, previous = 0, None
    for y in range(mask.height):
        runs, x = [], 0
        while x < mask.width:
            if mask.on[y][x]:
                start = x
                while x < mask.width and mask.on[y][x]:
                    x += 1
                runs.append((start, x))
            x += 1
        if runs and runs != previous:
            count += len(runs)
        previous = runs
    return count
