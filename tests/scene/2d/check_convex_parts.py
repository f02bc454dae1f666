"""Checks convex decompositions with shapely: each case line of the input file
is "outline;part|part|...", each a space-separated list of x y pairs. Every
part must be convex (its area equals its hull's) and lie inside the outline,
no two parts may overlap, and their union must equal the outline within 1e-4
of its area. Prints "ok N" for N cases, or one line per fault."""
import sys

from shapely.geometry import Polygon
from shapely.ops import unary_union

TOLERANCE = 1e-4


def pairs(text):
    values = [float(v) for v in text.split()]
    return list(zip(values[0::2], values[1::2]))


faults = []
cases = 0
for line_no, line in enumerate(open(sys.argv[1]), 1):
    line = line.strip()
    if not line:
        continue
    cases += 1
    outline, parts_text = line.split(";")
    region = Polygon(pairs(outline))
    if not region.is_valid:
        faults.append("case %d: the outline is not simple" % line_no)
        continue
    parts = [Polygon(pairs(p)) for p in parts_text.split("|") if p.strip()]
    if not parts:
        faults.append("case %d: no parts" % line_no)
        continue
    for i, part in enumerate(parts):
        if abs(part.convex_hull.area - part.area) > TOLERANCE:
            faults.append("case %d: part %d is not convex" % (line_no, i))
        if part.difference(region).area > TOLERANCE:
            faults.append("case %d: part %d leaves the outline" % (line_no, i))
    total = sum(p.area for p in parts)
    union = unary_union(parts)
    if abs(total - union.area) > TOLERANCE:
        faults.append("case %d: parts overlap by %g" % (line_no, total - union.area))
    if union.symmetric_difference(region).area > TOLERANCE:
        faults.append("case %d: union differs from the outline by %g" % (line_no, union.symmetric_difference(region).area))

if faults:
    print("\n".join(faults))
else:
    print("ok %d" % cases)
