#!/usr/bin/python3
# An independent re-implementation of PolygonPathFinder's setup (visibility
# graph) and find_path in single precision (numpy float32, one rounding per
# operation as the engine's C++ does), run on the outlines and queries the
# test wrote. The engine's connections and paths must match it exactly, and
# shapely checks that every segment of every path lies inside the region.
# Input lines: "case", "point x y" (in order), "segment i j", "outside x y",
# "connections i j k ..." (the engine's, per point), "penalty i v",
# "query fx fy tx ty" then "result n x y ...". Prints "ok N" or mismatches.
import math
import sys

import numpy as np
from shapely.geometry import LineString, Polygon
from shapely.ops import polygonize, unary_union

F = np.float32


def sub(a, b):
    return (F(a[0] - b[0]), F(a[1] - b[1]))


def dot(a, b):
    return F(F(a[0] * b[0]) + F(a[1] * b[1]))


def dist(a, b):
    d = sub(a, b)
    return F(math.sqrt(float(dot(d, d))))


def half_sum(a, b):
    return (F(F(a[0] * F(0.5)) + F(b[0] * F(0.5))), F(F(a[1] * F(0.5)) + F(b[1] * F(0.5))))


def crosses(a0, a1, b0, b1):
    B = sub(a1, a0)
    C = sub(b0, a0)
    D = sub(b1, a0)
    ablen = dot(B, B)
    if ablen <= 0:
        return None
    bn = (F(B[0] / ablen), F(B[1] / ablen))
    C = (F(F(C[0] * bn[0]) + F(C[1] * bn[1])), F(F(C[1] * bn[0]) - F(C[0] * bn[1])))
    D = (F(F(D[0] * bn[0]) + F(D[1] * bn[1])), F(F(D[1] * bn[0]) - F(D[0] * bn[1])))
    if (C[1] < 0 and D[1] < 0) or (C[1] >= 0 and D[1] >= 0):
        return None
    abpos = F(D[0] + F(F(F(C[0] - D[0]) * D[1]) / F(D[1] - C[1])))
    if abpos < 0 or abpos > 1:
        return None
    return (F(a0[0] + F(B[0] * abpos)), F(a0[1] + F(B[1] * abpos)))


def closest_on_segment(p, s0, s1):
    pp = sub(p, s0)
    n = sub(s1, s0)
    l = F(math.sqrt(float(dot(n, n))))
    if float(l) < 1e-10:
        return s0
    n = (F(n[0] / l), F(n[1] / l))
    d = dot(n, pp)
    if d <= 0:
        return s0
    if d >= l:
        return s1
    return (F(s0[0] + F(n[0] * d)), F(s0[1] + F(n[1] * d)))


class Finder:
    def __init__(self, pos, segments, outside):
        self.pos = pos
        self.edges = sorted(set((min(a, b), max(a, b)) for a, b in segments))
        self.outside = outside
        n = len(pos)
        self.conn = [set() for _ in range(n + 2)]
        for a, b in self.edges:
            self.conn[a].add(b)
            self.conn[b].add(a)
        edge_set = set(self.edges)
        for i in range(n - 1):
            for j in range(i + 1, n):
                if (i, j) in edge_set:
                    continue
                if not self.inside(half_sum(pos[i], pos[j])):
                    continue
                if any(crosses(pos[a], pos[b], pos[i], pos[j]) is not None
                       for a, b in self.edges if i not in (a, b) and j not in (a, b)):
                    continue
                self.conn[i].add(j)
                self.conn[j].add(i)

    def inside(self, p):
        count = sum(1 for a, b in self.edges if crosses(self.pos[a], self.pos[b], p, self.outside) is not None)
        return count % 2 == 1

    def closest(self, p):
        best, best_d, best_e = (F(0), F(0)), F(1e20), (-1, -1)
        for a, b in self.edges:
            c = closest_on_segment(p, self.pos[a], self.pos[b])
            d = dot(sub(p, c), sub(p, c))
            if d < best_d:
                best, best_d, best_e = c, d, (a, b)
        return best, best_e

    def holds(self, edge, end, landed):
        # The edge an end moved onto, and every edge meeting at the point of
        # it the end landed on exactly.
        return edge == landed or any(v >= 0 and v in edge and end == self.pos[v] for v in landed)

    def find_path(self, frm, to, penalty):
        ign_a = ign_b = (-1, -1)
        if not self.inside(frm):
            frm, ign_a = self.closest(frm)
        if not self.inside(to):
            to, ign_b = self.closest(to)
        sees = not any(crosses(self.pos[a], self.pos[b], frm, to) is not None
                       for a, b in self.edges if not self.holds((a, b), frm, ign_a) and not self.holds((a, b), to, ign_b))
        if sees and ign_a[0] >= 0 and ign_b[0] >= 0 and ign_a != ign_b:
            sees = self.inside(half_sum(frm, to))
        if sees:
            return [frm, to]
        n = len(self.pos)
        A, B = n, n + 1
        pos = self.pos + [frm, to]
        conn = [set(c) for c in self.conn]
        pen = [penalty.get(i, F(0)) for i in range(n)] + [F(0), F(0)]
        for i in range(n):
            # A moved end reaches the two points of its edge along the edge.
            along_a, along_b = i in ign_a, i in ign_b
            va = along_a or self.inside(half_sum(frm, pos[i]))
            vb = along_b or self.inside(half_sum(to, pos[i]))
            for a, b in self.edges:
                if i in (a, b):
                    continue
                if not va and not vb:
                    break
                if va and not along_a and not self.holds((a, b), frm, ign_a) and crosses(pos[a], pos[b], frm, pos[i]) is not None:
                    va = False
                if vb and not along_b and not self.holds((a, b), to, ign_b) and crosses(pos[a], pos[b], to, pos[i]) is not None:
                    vb = False
            if va:
                conn[i].add(A)
                conn[A].add(i)
            if vb:
                conn[i].add(B)
                conn[B].add(i)
        distance = [F(0)] * (n + 2)
        prev = [-1] * (n + 2)
        prev[A] = A
        open_set = set()
        for c in sorted(conn[A]):
            open_set.add(c)
            distance[c] = dist(frm, pos[c])
            prev[c] = A
        found = False
        while not found:
            if not open_set:
                break
            least, least_cost = -1, F(1e30)
            for i in sorted(open_set):
                cost = F(F(dist(pos[i], to) + distance[i]) + pen[i])
                if cost < least_cost:
                    least, least_cost = i, cost
            for c in sorted(conn[least]):
                d = F(dist(pos[least], pos[c]) + distance[least])
                if prev[c] != -1:
                    if d < distance[c]:
                        distance[c], prev[c] = d, least
                else:
                    distance[c], prev[c] = d, least
                    open_set.add(c)
                    if c == B:
                        found = True
                        break
            open_set.discard(least)
        if not found:
            return []
        path = [pos[B]]
        at = B
        while True:
            at = prev[at]
            path.append(pos[at])
            if at == A:
                break
        return path[::-1]


def region_of(pos, edges):
    # The region the outline encloses: faces of the segment arrangement,
    # combined by even-odd nesting.
    lines = [LineString([tuple(map(float, pos[a])), tuple(map(float, pos[b]))]) for a, b in edges]
    faces = list(polygonize(unary_union(lines)))
    region = None
    for face in faces:
        probe = face.representative_point()
        depth = sum(1 for other in faces if other is not face and other.contains(probe))
        if depth % 2 == 0:
            region = face if region is None else region.union(face)
    return region


def main():
    cases = []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "case":
                cases.append({"pos": [], "seg": [], "conn": {}, "queries": [], "penalty": {}})
            elif w[0] == "point":
                cases[-1]["pos"].append((F(w[1]), F(w[2])))
            elif w[0] == "segment":
                cases[-1]["seg"].append((int(w[1]), int(w[2])))
            elif w[0] == "outside":
                cases[-1]["outside"] = (F(w[1]), F(w[2]))
            elif w[0] == "connections":
                cases[-1]["conn"][int(w[1])] = set(int(x) for x in w[2:])
            elif w[0] == "penalty":
                cases[-1]["penalty"][int(w[1])] = F(w[2])
            elif w[0] == "query":
                cases[-1]["queries"].append(([F(x) for x in w[1:5]], dict(cases[-1]["penalty"])))
            elif w[0] == "result":
                v = [F(x) for x in w[2:]]
                cases[-1]["queries"][-1] += ([(v[i], v[i + 1]) for i in range(0, len(v), 2)],)
    bad = 0
    total = 0
    moved = 0
    for k, case in enumerate(cases):
        finder = Finder(case["pos"], case["seg"], case["outside"])
        for i in range(len(case["pos"])):
            if finder.conn[i] != case["conn"].get(i, set()):
                print("case", k, "point", i, "connections want", sorted(finder.conn[i]), "got", sorted(case["conn"].get(i, set())))
                bad += 1
        region = region_of(case["pos"], finder.edges).buffer(1e-3)
        for (fx, fy, tx, ty), penalty, got in case["queries"]:
            total += 1
            want = finder.find_path((fx, fy), (tx, ty), penalty)
            if want != got:
                print("case", k, "query", fx, fy, tx, ty, "want", want, "got", got)
                bad += 1
                continue
            # Every route stays inside the region, also from ends moved onto
            # the outline from outside.
            if not (finder.inside((fx, fy)) and finder.inside((tx, ty))):
                moved += 1
            for a, b in zip(got, got[1:]):
                if a == b:
                    continue
                seg = LineString([tuple(map(float, a)), tuple(map(float, b))])
                if not region.contains(seg):
                    print("case", k, "query", fx, fy, tx, ty, "segment leaves the region", a, b)
                    bad += 1
    if moved < total // 8:
        print("only", moved, "of", total, "routes had an end moved onto the outline")
        bad += 1
    if bad == 0:
        print("ok", total)


main()
