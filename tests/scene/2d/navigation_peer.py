#!/usr/bin/python3
# An independent re-implementation of Navigation2D's linking, path search and
# funnel in single precision (numpy float32, one rounding per operation as the
# engine's C++ does), run on the meshes and queries the test wrote; every
# engine path must match it exactly. networkx then checks the answers against
# the polygon adjacency graph: a path exists exactly when the two end polygons
# are connected, and the midpoints of an unoptimized path walk along linked
# polygons from the begin polygon to the end one.
# Input lines: "mesh" (starts a new one), "poly x y x y ..." (one linked polygon, identity transform, in
# visiting order), "query sx sy ex ey optimize", then "result n x y ...".
# Prints "ok N" or one line per mismatch.
import math
import sys

import networkx as nx
import numpy as np

F = np.float32


def sub(a, b):
    return (F(a[0] - b[0]), F(a[1] - b[1]))


def cross(u, v):
    return F(F(u[0] * v[1]) - F(u[1] * v[0]))


def length(v):
    return F(math.sqrt(float(F(F(v[0] * v[0]) + F(v[1] * v[1])))))


def dist(a, b):
    return length(sub(a, b))


def dist2(a, b):
    d = sub(a, b)
    return F(F(d[0] * d[0]) + F(d[1] * d[1]))


def closest_on_segment(p, s0, s1):
    pp = sub(p, s0)
    n = sub(s1, s0)
    l = length(n)
    if float(l) < 1e-10:
        return s0
    n = (F(n[0] / l), F(n[1] / l))
    d = F(F(n[0] * pp[0]) + F(n[1] * pp[1]))
    if d <= 0:
        return s0
    if d >= l:
        return s1
    return (F(s0[0] + F(n[0] * d)), F(s0[1] + F(n[1] * d)))


def in_triangle(s, a, b, c):
    side = cross(sub(b, a), sub(s, a)) > 0
    if (cross(sub(c, a), sub(s, a)) > 0) == side:
        return False
    return (cross(sub(c, b), sub(s, b)) > 0) == side


def triarea2(a, b, c):
    return F(F(F(a[0] - c[0]) * F(b[1] - c[1])) - F(F(b[0] - c[0]) * F(a[1] - c[1])))


class Poly:
    def __init__(self, verts):
        self.verts = verts
        self.grid = [(F(math.floor(float(v[0]))), F(math.floor(float(v[1])))) for v in verts]
        n = len(verts)
        sx, sy = F(0), F(0)
        orient = F(0)
        for j in range(n):
            p, q = verts[j], verts[(j + 1) % n]
            sx, sy = F(sx + p[0]), F(sy + p[1])
            orient = F(orient + F(F(q[0] - p[0]) * F(q[1] + p[1])))
        self.centroid = (F(sx / F(n)), F(sy / F(n)))
        self.clockwise = orient > 0
        self.neighbor = [None] * n
        self.neighbor_edge = [-1] * n
        self.entry = None
        self.cost = F(0)
        self.arrival = -1

    def edge_point(self, i, p):
        n = len(self.grid)
        return closest_on_segment(p, self.grid[i], self.grid[(i + 1) % n])


def link(polys):
    connections = {}
    for p in polys:
        n = len(p.grid)
        for j in range(n):
            key = tuple(sorted([p.grid[j], p.grid[(j + 1) % n]]))
            held = connections.setdefault(key, [])
            if len(held) == 1:
                q, k = held[0]
                p.neighbor[j], p.neighbor_edge[j] = q, k
                q.neighbor[k], q.neighbor_edge[k] = p, j
            held.append((p, j))


def simple_path(polys, start, end, optimize):
    begin = end_poly = None
    begin_point = end_point = None
    begin_d = end_d = F(1e20)
    for p in polys:
        if begin_d != 0 or end_d != 0:
            g = p.grid
            for i in range(2, len(g)):
                if begin_d > 0 and in_triangle(start, g[0], g[i - 1], g[i]):
                    begin, begin_point, begin_d = p, start, F(0)
                    if end_d == 0:
                        break
                if end_d > 0 and in_triangle(end, g[0], g[i - 1], g[i]):
                    end_poly, end_point, end_d = p, end, F(0)
                    if begin_d == 0:
                        break
        p.arrival = -1
    if begin_d != 0 or end_d != 0:
        for p in polys:
            for i in range(len(p.grid)):
                if begin_d > 0:
                    c = p.edge_point(i, start)
                    d = dist(c, start)
                    if d < begin_d:
                        begin_d, begin, begin_point = d, p, c
                if end_d > 0:
                    c = p.edge_point(i, end)
                    d = dist(c, end)
                    if d < end_d:
                        end_d, end_poly, end_point = d, p, c
    if begin is None or end_poly is None:
        return [], None, None
    if begin is end_poly:
        return [begin_point, end_point], begin, end_poly

    found = False
    open_list = []
    begin.entry = start
    for i in range(len(begin.grid)):
        nb = begin.neighbor[i]
        if nb is None:
            continue
        c = begin.edge_point(i, begin.entry)
        nb.arrival = begin.neighbor_edge[i]
        nb.cost = dist(begin.entry, c)
        nb.entry = c
        open_list.append(nb)
        if nb is end_poly:
            found = True
    while not found:
        if not open_list:
            return [], begin, end_poly
        least, least_cost = None, F(1e30)
        for p in open_list:
            cost = F(p.cost + dist(p.centroid, end_point))
            if cost < least_cost:
                least, least_cost = p, cost
        p = least
        for i in range(len(p.grid)):
            nb = p.neighbor[i]
            if nb is None:
                continue
            c = p.edge_point(i, p.entry)
            cost = F(dist(p.entry, c) + p.cost)
            if nb.arrival != -1:
                if cost < nb.cost:
                    nb.arrival, nb.cost, nb.entry = p.neighbor_edge[i], cost, c
            else:
                nb.arrival, nb.cost, nb.entry = p.neighbor_edge[i], cost, c
                open_list.append(nb)
                if nb is end_poly:
                    found = True
                    break
        if not found:
            open_list.remove(p)

    path = [end_point]
    if not optimize:
        p = end_poly
        while p is not begin:
            e = p.arrival
            n = len(p.grid)
            a, b = p.grid[e], p.grid[(e + 1) % n]
            path.append((F(F(a[0] + b[0]) * F(0.5)), F(F(a[1] + b[1]) * F(0.5))))
            p = p.neighbor[e]
        path.append(begin_point)
        return path[::-1], begin, end_poly

    apex = portal_left = portal_right = end_point
    left_poly = right_poly = p = end_poly
    while p is not None:
        if p is begin:
            left = right = begin_point
        else:
            e = p.arrival
            n = len(p.grid)
            left, right = p.grid[e], p.grid[(e + 1) % n]
            if p.clockwise:
                left, right = right, left
        skip = False
        if triarea2(apex, portal_left, left) >= 0:
            if float(dist2(portal_left, apex)) < 1e-5 or triarea2(apex, left, portal_right) > 0:
                left_poly, portal_left = p, left
            else:
                apex = portal_right
                p = right_poly
                left_poly = p
                portal_left = portal_right = apex
                if float(dist(path[-1], apex)) > 1e-5:
                    path.append(apex)
                skip = True
        if not skip and triarea2(apex, portal_right, right) <= 0:
            if float(dist2(portal_right, apex)) < 1e-5 or triarea2(apex, right, portal_left) < 0:
                right_poly, portal_right = p, right
            else:
                apex = portal_left
                p = left_poly
                right_poly = p
                portal_left = portal_right = apex
                if float(dist(path[-1], apex)) > 1e-5:
                    path.append(apex)
        p = None if p is begin else p.neighbor[p.arrival]
    if float(dist(path[-1], begin_point)) > 1e-5:
        path.append(begin_point)
    return path[::-1], begin, end_poly


def check(polys, queries):
    link(polys)
    graph = nx.Graph()
    graph.add_nodes_from(range(len(polys)))
    index = {id(p): i for i, p in enumerate(polys)}
    for p in polys:
        for q in p.neighbor:
            if q is not None:
                graph.add_edge(index[id(p)], index[id(q)])

    bad = 0
    for sx, sy, ex, ey, opt, got in queries:
        want, begin, end = simple_path(polys, (sx, sy), (ex, ey), opt)
        if want != got:
            print("mismatch", sx, sy, ex, ey, opt, "want", want, "got", got)
            bad += 1
            continue
        if begin is None:
            continue
        reachable = nx.has_path(graph, index[id(begin)], index[id(end)])
        if reachable != bool(got):
            print("reachability", sx, sy, ex, ey, reachable, len(got))
            bad += 1
        if got and not opt and begin is not end:
            # Each midpoint names an edge shared by two linked polygons; the
            # walk over them must run begin -> ... -> end along graph edges.
            at = index[id(begin)]
            for m in got[1:-1]:
                step = None
                for q in graph.neighbors(at):
                    pq = polys[q]
                    n = len(pq.grid)
                    for e in range(n):
                        a, b = pq.grid[e], pq.grid[(e + 1) % n]
                        mid = (F(F(a[0] + b[0]) * F(0.5)), F(F(a[1] + b[1]) * F(0.5)))
                        if pq.neighbor[e] is polys[at] and mid == m:
                            step = q
                if step is None:
                    print("corridor", sx, sy, ex, ey, "midpoint", m, "not on an edge of polygon", at)
                    bad += 1
                    break
                at = step
            else:
                if at != index[id(end)]:
                    print("corridor ends at", at, "not", index[id(end)])
                    bad += 1
    return bad


def main():
    meshes = []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "mesh":
                meshes.append(([], []))
            elif w[0] == "poly":
                v = [F(x) for x in w[1:]]
                meshes[-1][0].append(Poly([(v[i], v[i + 1]) for i in range(0, len(v), 2)]))
            elif w[0] == "query":
                meshes[-1][1].append([F(x) for x in w[1:5]] + [w[5] == "1"])
            elif w[0] == "result":
                v = [F(x) for x in w[2:]]
                meshes[-1][1][-1].append([(v[i], v[i + 1]) for i in range(0, len(v), 2)])
    bad = sum(check(polys, queries) for polys, queries in meshes)
    if bad == 0:
        print("ok", sum(len(q) for _, q in meshes))


main()
