"""The horse: a small skeleton posed frame by frame and filled as one silhouette.

Body space is the standing horse with its back on row 9 over the saddle. Each
frame lifts or drops the quarters, the saddle and the forehand by whole pixels
(moving parts by whole pixels keeps the one-bit shapes steady), pushes the neck
forward or back a pixel, and poses the four legs: a hoof on the ground, or one
that must be at a place, is reached by inverse kinematics; other legs in the
air are set by their angles. Small notches, pinholes and corner-only contacts
are cleaned up afterwards, so that every frame is one solid piece.
"""

import math

from raster import Mask, fill_holes, fill_notches, join_diagonals, drop_lone_pixels

WIDTH, HEIGHT = 51, 30

# Columns where the body's vertical offsets are taken: quarters, saddle, forehand.
REAR_X, SEAT_X, FRONT_X = 16, 25, 32


def column_offset(x, rear, seat, front):
    if x <= REAR_X:
        return rear
    if x >= FRONT_X:
        return front
    if x <= SEAT_X:
        t = (x - REAR_X) / (SEAT_X - REAR_X)
        return round(rear + (seat - rear) * t)
    t = (x - SEAT_X) / (FRONT_X - SEAT_X)
    return round(seat + (front - seat) * t)


def step(p, length, degrees):
    """From p, length along a direction measured from straight down, positive forward."""
    a = math.radians(degrees)
    return (p[0] + length * math.sin(a), p[1] + length * math.cos(a))


def two_bone(top, target, l1, l2, bend):
    """The middle joint of a two-bone limb from top to target; bend +1 puts it forward."""
    dx, dy = target[0] - top[0], target[1] - top[1]
    d = math.hypot(dx, dy)
    if d >= l1 + l2 - 1e-6:
        # Out of reach: straighten the limb and stretch it to the target.
        t = l1 / (l1 + l2)
        return (top[0] + dx * t, top[1] + dy * t)
    a = (l1 * l1 - l2 * l2 + d * d) / (2 * d)
    h = math.sqrt(max(0.0, l1 * l1 - a * a))
    mx, my = top[0] + dx * a / d, top[1] + dy * a / d
    # Perpendicular to the top-target line; +1 is to the front (larger x) for a limb pointing down.
    nx, ny = dy / d, -dx / d
    return (mx + bend * h * nx, my + bend * h * ny)


# ---------------------------------------------------------------- the body

# The silhouette without legs and tail is one run per column: its top and bottom row.
# Body space: the standing horse, back on row 9 over the saddle.
TORSO = {
    12: (10, 15),  # point of the buttock
    13: (9, 16),
    14: (9, 17),
    15: (8, 17),   # croup
    16: (8, 17),
    17: (8, 17),
    18: (8, 16),   # stifle
    19: (9, 16),   # loin above, flank below
    20: (9, 16),
    21: (9, 16),
    22: (9, 16),
    23: (9, 16),
    24: (9, 17),
    25: (9, 17),
    26: (9, 17),   # girth
    27: (9, 17),
    28: (9, 17),
    29: (9, 17),
    30: (8, 17),   # withers
    31: (8, 17),   # elbow
    32: (8, 17),
    33: (9, 16),   # chest
    34: (9, 15),
    35: (10, 13),  # point of the shoulder
}
# Neck and head, standing, as runs per row: the crest arches over to the poll,
# the head is a wedge with the throat latch cut in under the jowl.
STANDING_NECK = {
    0: [(38, 38)],          # ears
    1: [(37, 39)],          # poll
    2: [(36, 40)],
    3: [(34, 40)],
    4: [(33, 41)],
    5: [(32, 41)],
    6: [(31, 42)],
    7: [(30, 42)],
    8: [(29, 37), (39, 43)],  # throat latch; muzzle
    9: [(29, 36), (40, 42)],  # chin
    10: [(34, 35)],
}


# Neck and head at the gallop: the neck reaches forward, the head lower and longer.
GALLOP_NECK = {
    2: [(40, 40)],          # ears
    3: [(39, 41)],          # poll
    4: [(36, 42)],
    5: [(34, 43)],          # the crest arches over to the poll
    6: [(32, 44)],
    7: [(31, 44)],
    8: [(30, 45)],
    9: [(29, 38), (42, 45)],  # throat latch; muzzle
    10: [(29, 37), (42, 44)],  # chin
    11: [(33, 36)],
    12: [(33, 36)],
}


def runs_mask(runs):
    m = Mask(WIDTH, HEIGHT)
    for y, row in runs.items():
        for start, end in row:
            for x in range(start, end + 1):
                m.set(x, y)
    return m


def profile_mask(profile, offset=lambda x: 0):
    m = Mask(WIDTH, HEIGHT)
    for x, (top, bottom) in profile.items():
        for y in range(top, bottom + 1):
            m.set(x, y + offset(x))
    return m


# ---------------------------------------------------------------- the legs

SHOULDER = (33.0, 13.0)   # point of shoulder, body space
HIP = (15.8, 12.6)        # hip joint, body space

FORE = dict(upper=5.0, middle=5.0, cannon=3.6, pastern=1.7, bend=+1,
            radii=(2.2, 1.4, 0.8, 0.6, 0.62, 0.95))
HIND = dict(upper=5.4, middle=6.4, cannon=4.6, pastern=1.7, bend=-1,
            radii=(2.4, 1.6, 0.8, 0.6, 0.62, 0.95))
FAR_SCALE = 0.86  # the far legs a little thinner so that they read as behind


def leg_points(kind, root, pose):
    """Joint positions root, upper joint, middle joint, fetlock, hoof for one leg.

    pose comes from air(), ground() or reach().
    """
    g = FORE if kind == "fore" else HIND
    upper_joint = step(root, g["upper"], pose[1])
    if pose[0] == "air":
        _, _, a_mid, a_cannon, a_pastern = pose
        middle = step(upper_joint, g["middle"], a_mid)
        fetlock = step(middle, g["cannon"], a_cannon)
        hoof = step(fetlock, g["pastern"], a_pastern)
    else:
        _, _, hoof_x, ground_row, a_pastern, _ = pose
        hoof = (hoof_x + 0.5, ground_row + 0.2)
        fetlock = step(hoof, -g["pastern"], a_pastern)
        middle = two_bone(upper_joint, fetlock, g["middle"], g["cannon"], g["bend"])
    return [root, upper_joint, middle, fetlock, hoof]


def draw_leg(m, kind, points, far):
    g = FORE if kind == "fore" else HIND
    scale = FAR_SCALE if far else 1.0
    radii = [r * scale if i < 3 else r for i, r in enumerate(g["radii"])]
    # The hoof: a short stroke from the coronet, two pixels wide.
    m.chain(points, radii[:5])
    m.capsule(points[3], points[4], radii[4], radii[5])


# ---------------------------------------------------------------- the gait

GROUND_ROW = 27


def ground(upper, hoof_x, pastern, dig=False):
    """A hoof on the ground in columns hoof_x and hoof_x + 1; dig lets its toe bite one row in."""
    return ("ground", upper, hoof_x, GROUND_ROW, pastern, dig)


def reach(upper, hoof_x, hoof_row, pastern):
    """A hoof in the air placed where it must be, the leg bent to reach it."""
    return ("ground", upper, hoof_x, hoof_row, pastern, False)


def air(upper, middle, cannon, pastern):
    """A leg in the air set by its angles, in degrees from straight down, positive forward."""
    return ("air", upper, middle, cannon, pastern)


# The stride, right lead: left hind, right hind, left fore, right fore land in
# turn, each stays about three frames, then all four gather in the air. A hoof
# on the ground moves back 3 px a frame, as the horse moves 3 px a tick; the toe
# of the left hind bites into the ground as it lands and as it pushes off.
GAIT = {
    1: dict(LH=ground(45, 21, 35, dig=True), RH=reach(48, 24, 25, 40),
            LF=air(-5, 70, 5, -10), RF=air(-20, -10, -100, -130)),
    2: dict(LH=ground(40, 18, 55), RH=ground(60, 22, 35),
            LF=air(-5, 55, 40, 40), RF=air(-15, 20, -60, -90)),
    3: dict(LH=ground(-5, 15, 20, dig=True), RH=ground(45, 19, 55),
            LF=reach(-5, 39, 24, 45), RF=air(-10, 60, -60, -90)),
    4: dict(LH=air(0, -55, -50, -30), RH=ground(5, 16, 20),
            LF=ground(-14, 33, 35), RF=air(-5, 60, 10, -10)),
    5: dict(LH=air(10, -70, -10, 10), RH=air(0, -55, -50, -30),
            LF=ground(-28, 30, 60), RF=air(0, 45, 45, 50)),
    6: dict(LH=air(25, -55, 20, 40), RH=air(10, -70, -10, 10),
            LF=ground(-42, 27, 25), RF=ground(-14, 34, 35)),
    7: dict(LH=air(45, -40, 35, 60), RH=air(25, -55, 20, 40),
            LF=air(-40, -30, -100, -130), RF=ground(-28, 31, 60)),
    8: dict(LH=air(60, -20, 40, 60), RH=air(35, -50, 25, 45),
            LF=air(-30, 0, -90, -120), RF=ground(-42, 28, 25)),
    9: dict(LH=air(50, -30, 30, 45), RH=reach(30, 19, 23, 50),
            LF=air(-15, 15, -95, -120), RF=reach(-45, 25, 27, -50)),
    10: dict(LH=reach(35, 24, 27, 35), RH=reach(45, 26, 23, 60),
             LF=air(-5, 70, 0, -30), RF=air(-25, 10, -105, -135)),
}

# (rear, seat, front) offsets in rows; the seat's bob fits the rider's places.
BOB = {1: (0, 0, -1), 2: (0, 0, -1), 3: (-1, -1, -2), 4: (-1, -1, -1), 5: (-1, -1, 0),
       6: (-1, -1, 0), 7: (-1, -1, 0), 8: (-1, -1, -1), 9: (-1, -1, -1), 10: (-2, -2, -2)}
NECK = {1: (0, 0), 2: (0, 0), 3: (1, 0), 4: (1, 0), 5: (1, 1), 6: (0, 1), 7: (0, 0),
        8: (0, 0), 9: (0, 0), 10: (0, 0)}


def check_no_sliding():
    """A hoof on the ground in two frames running must move back exactly 3 px."""
    for leg in ("LH", "RH", "LF", "RF"):
        for frame in range(1, 11):
            a, b = GAIT[frame][leg], GAIT[frame % 10 + 1][leg]
            if a[0] == "ground" and b[0] == "ground" and a[3] == GROUND_ROW and b[3] == GROUND_ROW:
                assert b[2] == a[2] - 3, "%s slides between frames %d and %d" % (leg, frame, frame % 10 + 1)


def tail_points(frame):
    wave = [0, 0.3, 0.6, 0.6, 0.3, 0, -0.3, -0.6, -0.6, -0.3][(frame - 1) % 10]
    return [(13.0, 9.8), (9.5, 9.4 + wave * 0.3), (6.5, 10.0 + wave * 0.6), (4.2, 11.5 + wave)], \
           [1.4, 1.2, 1.0, 0.7]


STANDING_TAIL = ([(12.6, 9.8), (10.4, 11.2), (9.2, 15.0), (9.2, 20.0)], [1.3, 1.2, 1.1, 0.8])
# Standing square, the legs are drawn pixel by pixel: hind legs with the hock
# behind the cannon, the far legs set a little apart so that all four show.
STANDING_LEGS = {
    18: [(13, 18), (27, 32)],
    19: [(13, 15), (17, 18), (27, 28), (30, 32)],
    20: [(13, 14), (17, 18), (27, 28), (30, 31)],
    21: [(13, 14), (17, 17), (27, 28), (30, 31)],
    22: [(14, 14), (17, 17), (27, 27), (31, 31)],
    23: [(14, 14), (17, 17), (27, 27), (31, 31)],
    24: [(14, 14), (17, 17), (27, 27), (31, 31)],
    25: [(14, 14), (17, 17), (27, 27), (31, 31)],
    26: [(14, 15), (17, 18), (27, 28), (31, 32)],
    27: [(14, 15), (17, 18), (27, 28), (31, 32)],
}


JOINTS = {}  # the leg joints of the last drawing, to look at the skeleton while posing


def draw_horse(bob, neck, neck_head, legs, tail, leg_runs=None):
    rear, seat, front = bob
    m = profile_mask(TORSO, lambda x: column_offset(x, rear, seat, front))
    m.union(runs_mask(neck_head), neck[0], neck[1] + front)
    pts, radii = tail
    shifted = [(x, y + column_offset(int(x), rear, seat, front)) for x, y in pts]
    m.chain(shifted, radii)
    if leg_runs:
        m.union(runs_mask(leg_runs))
    for leg, pose in legs.items():
        kind = "fore" if leg[1] == "F" else "hind"
        root = SHOULDER if kind == "fore" else HIP
        root = (root[0], root[1] + column_offset(int(root[0]), rear, seat, front))
        points = leg_points(kind, root, pose)
        JOINTS[leg] = points
        drawn = Mask(WIDTH, HEIGHT)
        draw_leg(drawn, kind, points, far=leg[0] == "L")
        if pose[0] == "ground" and pose[3] == GROUND_ROW:
            # A hoof on the ground covers exactly its two columns, so that it
            # stays put from one frame to the next whatever the leg's angle.
            hoof_x = pose[2]
            for x in range(WIDTH):
                drawn.set(x, GROUND_ROW, x in (hoof_x, hoof_x + 1))
            if pose[5]:
                drawn.set(hoof_x + 1, GROUND_ROW + 1)  # the toe bites in
        m.union(drawn)
    join_diagonals(m)
    fill_notches(m)
    fill_holes(m)
    drop_lone_pixels(m)
    return m


def gallop_frame(frame):
    check_no_sliding()
    legs = GAIT[frame]
    return draw_horse(BOB[frame], NECK[frame], GALLOP_NECK, legs, tail_points(frame))


def standing_horse():
    return draw_horse((0, 0, 0), (0, 0), STANDING_NECK, {}, STANDING_TAIL, STANDING_LEGS)
