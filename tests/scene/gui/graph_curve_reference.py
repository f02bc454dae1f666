#!/usr/bin/env python3
"""Reference baking of graph connection curves, in single-precision steps.

Each input line holds "from_x from_y to_x to_y zoom len_pos len_neg"; each
output line holds the segment count and then "x0 y0 x1 y1" for every
segment, in drawing order. Every float operation of the engine's baking is
rounded to single precision here, in the engine's order, so the points must
match exactly; the bend angle is computed in double precision from the
single-precision dot product, as the engine does."""
import math
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def vmul(v, s):
    return (f32(v[0] * s), f32(v[1] * s))


def vadd(a, b):
    return (f32(a[0] + b[0]), f32(a[1] + b[1]))


def vsub(a, b):
    return (f32(a[0] - b[0]), f32(a[1] - b[1]))


def normalized(v):
    l = f32(f32(v[0] * v[0]) + f32(v[1] * v[1]))
    if l == 0:
        return v
    l = f32(math.sqrt(l))
    return (f32(v[0] / l), f32(v[1] / l))


def point(t, a, b, c, d):
    omt = f32(1.0 - t)
    omt2 = f32(omt * omt)
    omt3 = f32(omt2 * omt)
    t2 = f32(t * t)
    t3 = f32(t2 * t)
    p = vmul(a, omt3)
    p = vadd(p, vmul(vmul(vmul(vadd(a, b), omt2), t), 3.0))
    p = vadd(p, vmul(vmul(vmul(vadd(c, d), omt), t2), 3.0))
    return vadd(p, vmul(c, t3))


def bake(begin, end, a, b, c, d, depth, min_depth, max_depth, tol, out):
    mp = f32(begin + f32(f32(end - begin) * 0.5))
    beg = point(begin, a, b, c, d)
    mid = point(mp, a, b, c, d)
    fin = point(end, a, b, c, d)
    na = normalized(vsub(mid, beg))
    nb = normalized(vsub(fin, mid))
    dot = f32(f32(na[0] * nb[0]) + f32(na[1] * nb[1]))
    angle = math.acos(dot) * 57.29577951308232 if -1.0 <= dot <= 1.0 else float("nan")
    if depth < min_depth or (not (angle < tol) and depth < max_depth):
        bake(begin, mp, a, b, c, d, depth + 1, min_depth, max_depth, tol, out)
        bake(mp, end, a, b, c, d, depth + 1, min_depth, max_depth, tol, out)
        return
    out.append((beg, fin))


def curve(frm, to, zoom, lp, ln):
    diff = f32(to[0] - frm[0])
    if diff > 0:
        k = max(lp, f32(diff * 0.5))
    else:
        k = max(min(f32(lp - diff), ln), f32(-diff * 0.5))
    b = (f32(k * zoom), 0.0)
    d = (f32(-k * zoom), 0.0)
    out = []
    bake(0.0, 1.0, frm, b, to, d, 0, 3, 9, 8.0, out)
    return out


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            v = [f32(float(x)) for x in line.split()]
            if len(v) != 7:
                continue
            segs = curve((v[0], v[1]), (v[2], v[3]), v[4], v[5], v[6])
            words = [str(len(segs))]
            for p, q in segs:
                words += ["%.9g" % x for x in (p[0], p[1], q[0], q[1])]
            print(" ".join(words))


main()
