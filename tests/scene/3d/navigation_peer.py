#!/usr/bin/python3
# An independent re-implementation of the 3D Navigation node's vertex keys,
# edge linking, path search, funnel and portal clipping in single precision
# (numpy float32, one rounding per operation in the engine's order), run on the
# meshes and queries the test wrote; every engine path must match it to 1e-5.
# networkx then checks the answers against the polygon adjacency graph: a path
# exists exactly when the two end polygons are connected, and the midpoints of
# an unoptimized path cross edges of a chain of adjacent polygons.
# Input lines: "mesh" (starts a new one), "poly x y z x y z ..." (one linked
# polygon in visiting order), "query sx sy sz ex ey ez optimize", then
# "result n x y z ...". Prints "ok N" or one line per mismatch.
import math
import sys

import networkx as nx
import numpy as np

F = np.float32
CELL = F(0.01)
UP = (F(0), F(1), F(0))


def sub(a, b):
    return (F(a[0] - b[0]), F(a[1] - b[1]), F(a[2] - b[2]))


def add(a, b):
    return (F(a[0] + b[0]), F(a[1] + b[1]), F(a[2] + b[2]))


def mul(a, s):
    return (F(a[0] * s), F(a[1] * s), F(a[2] * s))


def dot(a, b):
    return F(F(F(a[0] * b[0]) + F(a[1] * b[1])) + F(a[2] * b[2]))


def cross(a, b):
    return (F(F(a[1] * b[2]) - F(a[2] * b[1])), F(F(a[2] * b[0]) - F(a[0] * b[2])), F(F(a[0] * b[1]) - F(a[1] * b[0])))


def length(v):
    return F(math.sqrt(float(F(F(F(v[0] * v[0]) + F(v[1] * v[1])) + F(v[2] * v[2])))))


def dist(a, b):  # a.distance_to(b)
    return length(sub(b, a))


def cell(c):
    w = math.fmod(math.floor(float(F(c / CELL))), 4294967296.0)
    return int(w + 4294967296.0 if w < 0 else w)


def field(bits, width):
    v = bits & ((1 << width) - 1)
    return v - (1 << width) if v & (1 << (width - 1)) else v


def key(p):
    return (cell(p[0]) & 0x1FFFFF) | ((cell(p[1]) & 0x3FFFFF) << 21) | ((cell(p[2]) << 43) & 0xFFFFFFFFFFFFFFFF)


def corner(k):
    return (F(F(field(k, 21)) * CELL), F(F(field(k >> 21, 22)) * CELL), F(F(field(k >> 43, 21)) * CELL))


def clamp01(v):
    return F(0) if v < 0 else (F(1) if v > 1 else v)


def closest_on_face(v0, v1, v2, p):
    e0, e1, w = sub(v1, v0), sub(v2, v0), sub(v0, p)
    a, b, c, d, e = dot(e0, e0), dot(e0, e1), dot(e1, e1), dot(e0, w), dot(e1, w)
    det = F(F(a * c) - F(b * b))
    s = F(F(b * e) - F(c * d))
    t = F(F(b * d) - F(a * e))
    if F(s + t) < det:
        if s < 0:
            if t < 0 and d < 0:
                s, t = clamp01(F(-d / a)), F(0)
            else:
                s, t = F(0), clamp01(F(-e / c))
        elif t < 0:
            s, t = clamp01(F(-d / a)), F(0)
        else:
            s, t = F(s / det), F(t / det)
    else:
        denom = F(F(F(a - F(2 * b))) + c)
        if s < 0:
            tmp0, tmp1 = F(b + d), F(c + e)
            if tmp1 > tmp0:
                s = clamp01(F(F(tmp1 - tmp0) / denom))
                t = F(1 - s)
            else:
                s, t = F(0), clamp01(F(-e / c))
        elif t < 0:
            if F(a + d) > F(b + e):
                s = clamp01(F(F(F(F(c + e) - b) - d) / denom))
                t = F(1 - s)
            else:
                s, t = clamp01(F(-d / a)), F(0)
        else:
            s = clamp01(F(F(F(F(c + e) - b) - d) / denom))
            t = F(1 - s)
    return add(add(v0, mul(e0, s)), mul(e1, t))


class Poly:
    def __init__(self, index, points):
        self.index = index
        self.keys = [key(p) for p in points]
        total = (F(0), F(0), F(0))
        wind = F(0)
        for j, p in enumerate(points):
            total = add(total, p)
            if j >= 2:
                a, b = points[j - 2], points[j - 1]
                wind = F(wind + dot(UP, cross(sub(b, a), sub(p, a))))
        self.center = mul(total, F(F(1) / F(len(points))))
        self.ccw = wind > 0
        self.neighbor = [None] * len(points)
        self.neighbor_edge = [-1] * len(points)
        self.entry = -1
        self.distance = F(0)

    def vertex(self, e):
        return corner(self.keys[e % len(self.keys)])


def link(polys):
    first = {}
    for p in polys:
        n = len(p.keys)
        for j in range(n):
            k = tuple(sorted((p.keys[j], p.keys[(j + 1) % n])))
            if k not in first:
                first[k] = (p, j, False)
            elif not first[k][2]:
                q, e, _ = first[k]
                p.neighbor[j], p.neighbor_edge[j] = q, e
                q.neighbor[e], q.neighbor_edge[e] = p, j
                first[k] = (q, e, True)


def turn(a, b, c):
    return dot(cross(sub(a, c), sub(a, b)), UP)


def intersect_plane(normal, d, a, b):
    seg = sub(a, b)
    den = dot(normal, seg)
    if abs(float(den)) <= 0.00001:
        return None
    t = F(F(dot(normal, a) - d) / den)
    if t < -0.00001 or t > 1.0 + 0.00001:
        return None
    return sub(a, mul(seg, t))


def clip(path, from_poly, to_point, to_poly):
    start = path[-1]
    if float(dist(start, to_point)) < 0.00001:
        return
    normal = cross(sub(start, to_point), UP)
    if all(c == 0 for c in normal):
        return
    ln = length(normal)
    if ln != 0:
        normal = mul(normal, F(F(1) / ln))
    d = dot(normal, start)
    while from_poly is not to_poly:
        e = from_poly.entry
        a, b = from_poly.vertex(e), from_poly.vertex(e + 1)
        from_poly = from_poly.neighbor[e]
        if from_poly is None:
            return
        if float(dist(a, b)) > 0.00001:
            h = intersect_plane(normal, d, a, b)
            if h is not None and float(dist(h, to_point)) > 0.00001 and float(dist(h, path[-1])) > 0.00001:
                path.append(h)


def simple_path(polys, start, end, optimize):
    begin = stop = None
    bd = ed = F(1e20)
    bp = ep = None
    for p in polys:
        n = len(p.keys)
        for i in range(2, n):
            f = (p.vertex(0), p.vertex(i - 1), p.vertex(i))
            c = closest_on_face(*f, start)
            d = dist(start, c)
            if d < bd:
                bd, begin, bp = d, p, c
            c = closest_on_face(*f, end)
            d = dist(end, c)
            if d < ed:
                ed, stop, ep = d, p, c
        p.entry = -1
    if begin is None or stop is None:
        return [], None, None
    if begin is stop:
        return [bp, ep], begin, stop
    found = False
    open_list = []
    for e, nb in enumerate(begin.neighbor):
        if nb is None:
            continue
        nb.entry = begin.neighbor_edge[e]
        nb.distance = dist(nb.center, begin.center)
        open_list.append(nb)
        found = found or nb is stop
    while not found:
        if not open_list:
            return [], begin, stop
        least, least_cost = -1, F(1e30)
        for k, p in enumerate(open_list):
            cost = F(p.distance + dist(p.center, ep))
            if cost < least_cost:
                least, least_cost = k, cost
        if least == -1:
            return [], begin, stop
        p = open_list[least]
        for e, nb in enumerate(p.neighbor):
            if nb is None:
                continue
            d = F(dist(p.center, nb.center) + p.distance)
            if nb.entry == -1:
                nb.entry, nb.distance = p.neighbor_edge[e], d
                open_list.append(nb)
                if nb is stop:
                    found = True
                    break
            elif nb.distance > d:
                nb.entry, nb.distance = p.neighbor_edge[e], d
        if not found:
            del open_list[least]
    path = [ep]
    if not optimize:
        p = stop
        while p is not begin:
            e = p.entry
            path.append(mul(add(p.vertex(e), p.vertex(e + 1)), F(0.5)))
            p = p.neighbor[e]
        path.append(bp)
        return path[::-1], begin, stop
    apex = left_portal = right_portal = ep
    apex_poly = left_poly = right_poly = p = stop
    while p is not None:
        if p is begin:
            left = right = bp
        else:
            left, right = p.vertex(p.entry), p.vertex(p.entry + 1)
            if p.ccw:
                left, right = right, left
        skip = False
        if turn(apex, left_portal, left) >= 0:
            if left_portal == apex or turn(apex, left, right_portal) > 0:
                left_poly, left_portal = p, left
            else:
                clip(path, apex_poly, right_portal, right_poly)
                apex = right_portal
                p = left_poly = apex_poly = right_poly
                left_portal = right_portal = apex
                path.append(apex)
                skip = True
        if not skip and turn(apex, right_portal, right) <= 0:
            if right_portal == apex or turn(apex, right, left_portal) < 0:
                right_poly, right_portal = p, right
            else:
                clip(path, apex_poly, left_portal, left_poly)
                apex = left_portal
                p = right_poly = apex_poly = left_poly
                left_portal = right_portal = apex
                path.append(apex)
        p = None if p is begin else p.neighbor[p.entry]
    if path[-1] != bp:
        path.append(bp)
    return path[::-1], begin, stop


def main():
    meshes = []
    for line in open(sys.argv[1]):
        w = line.split()
        if w[0] == "mesh":
            meshes.append(([], []))
        elif w[0] == "poly":
            v = [F(x) for x in w[1:]]
            meshes[-1][0].append([tuple(v[i:i + 3]) for i in range(0, len(v), 3)])
        elif w[0] == "query":
            meshes[-1][1].append(([F(x) for x in w[1:4]], [F(x) for x in w[4:7]], w[7] == "1"))
        elif w[0] == "result":
            v = [float(F(x)) for x in w[2:]]
            meshes[-1][1][-1] += ([tuple(v[i:i + 3]) for i in range(0, len(v), 3)],)
    bad, count = [], 0
    for m, (points, queries) in enumerate(meshes):
        polys = [Poly(i, pts) for i, pts in enumerate(points)]
        link(polys)
        graph = nx.Graph()
        graph.add_nodes_from(range(len(polys)))
        crossing = {}
        for p in polys:
            for e, nb in enumerate(p.neighbor):
                if nb is not None:
                    graph.add_edge(p.index, nb.index)
                    mid = mul(add(p.vertex(e), p.vertex(e + 1)), F(0.5))
                    crossing.setdefault(tuple(float(c) for c in mid), set()).add(frozenset((p.index, nb.index)))
        for start, end, optimize, got in queries:
            count += 1
            want, begin, stop = simple_path(polys, start, end, optimize)
            where = "mesh %d query %s %s %d" % (m, start, end, optimize)
            if len(want) != len(got) or any(abs(float(a) - b) > 1e-5 for p, q in zip(want, got) for a, b in zip(p, q)):
                bad.append("%s: want %s got %s" % (where, [tuple(float(c) for c in p) for p in want], got))
                continue
            connected = begin is not None and nx.has_path(graph, begin.index, stop.index)
            if connected != (len(got) > 0):
                bad.append("%s: connected %s but %d points" % (where, connected, len(got)))
            if optimize or len(got) < 3:
                continue
            # The crossed edges must lead from the begin polygon to the end one.
            at = {begin.index}
            for mid in got[1:-1]:
                pairs = crossing.get(mid, set())
                step = {n for pair in pairs for n in pair if pair & at} - at
                if not step:
                    bad.append("%s: %s crosses no edge of a neighbour" % (where, mid))
                    break
                at = step
            else:
                if stop.index not in at:
                    bad.append("%s: the corridor does not end in the end polygon" % where)
    print("\n".join(bad) if bad else "ok %d" % count)


main()
