"""Checks triangulations with shapely: each case line of the input file is
"area_outline;hole;triangles", each part a space-separated list of numbers
(outline and hole as x y pairs, the hole possibly empty, triangles as x0 y0
x1 y1 x2 y2 sextuples). The triangles must cover the outline minus the hole
within 1e-4 of its area, each inside it, none overlapping another. Prints
"ok N" for N cases, or one line per fault."""
import sys

from shapely.geometry import Polygon
from shapely.ops import unary_union


def numbers(text):
    return [float(v) for v in text.split()]


def pairs(values):
    return list(zip(values[0::2], values[1::2]))


faults = []
cases = 0
for line_no, line in enumerate(open(sys.argv[1]), 1):
    line = line.strip()
    if not line:
        continue
    cases += 1
    outline, hole, tris = line.split(";")
    hole_points = pairs(numbers(hole))
    region = Polygon(pairs(numbers(outline)), [hole_points] if hole_points else None)
    values = numbers(tris)
    triangles = [Polygon(pairs(values[k:k + 6])) for k in range(0, len(values), 6)]
    area = region.area
    tol = 1e-4 * area
    total = sum(t.area for t in triangles)
    union = unary_union(triangles)
    if abs(total - area) > tol:
        faults.append("case %d: triangles %.6f, region %.6f" % (line_no, total, area))
    if abs(union.area - total) > tol:
        faults.append("case %d: overlap %.6f" % (line_no, total - union.area))
    outside = union.difference(region).area
    if outside > tol:
        faults.append("case %d: %.6f outside the region" % (line_no, outside))
print("\n".join(faults) if faults else "ok %d" % cases)
