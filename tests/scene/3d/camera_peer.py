#!/usr/bin/python3
# The camera's projection rebuilt in numpy (float64) from the usual
# perspective and orthographic matrices, against what the engine answered.
# Input lines: "lens ortho keep fov_or_size near far w h" (keep 0 = width,
# 1 = height), "pose" and the camera transform's basis rows and origin (12
# numbers), then "point px py nx ny nz fx fy fz bx by": project_position of
# (px, py) is n, and unproject_position of the world point f is b.
# Prints "ok N" for N points, or one line per mismatch beyond 1e-5 relative.
import math
import sys

import numpy as np


def projection(ortho, keep, value, near, far, w, h):
    aspect = w / h
    if ortho:
        hh = value / 2.0 if keep == 1 else value / aspect / 2.0
        hw = hh * aspect
        return np.array([[1 / hw, 0, 0, 0], [0, 1 / hh, 0, 0],
                         [0, 0, -2 / (far - near), -(far + near) / (far - near)], [0, 0, 0, 1]])
    fovy = math.radians(value)
    if keep == 0:
        fovy = 2.0 * math.atan(math.tan(fovy / 2.0) / aspect)
    f = 1.0 / math.tan(fovy / 2.0)
    return np.array([[f / aspect, 0, 0, 0], [0, f, 0, 0],
                     [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)], [0, 0, -1, 0]])


def close(got, want, scale):
    return abs(got - want) <= 1e-5 * max(1.0, scale)


proj = view = None
w = h = 1.0
count = 0
bad = []
for line in open(sys.argv[1]):
    t = line.split()
    v = [float(x) for x in t[1:]]
    if t[0] == "lens":
        w, h = v[5], v[6]
        proj = projection(v[0] != 0, int(v[1]), v[2], v[3], v[4], w, h)
    elif t[0] == "pose":
        m = np.identity(4)
        m[0:3, 0:3] = np.array(v[0:9]).reshape(3, 3)
        m[0:3, 3] = v[9:12]
        view = np.linalg.inv(m)
    elif t[0] == "point":
        count += 1
        px, py = v[0], v[1]
        ndc = np.array([2 * px / w - 1, 2 * (h - py) / h - 1, -1.0, 1.0])
        world = np.linalg.inv(proj @ view) @ ndc
        world = world[0:3] / world[3]
        scale = np.linalg.norm(world)
        for i in range(3):
            if not close(v[2 + i], world[i], scale):
                bad.append("%s: project_position[%d] %r, numpy %r" % (line.strip(), i, v[2 + i], world[i]))
        clip = proj @ view @ np.array([v[5], v[6], v[7], 1.0])
        ndc = clip / clip[3]
        win = ((ndc[0] + 1) / 2 * w, h - (ndc[1] + 1) / 2 * h)
        for i in range(2):
            if not close(v[8 + i], win[i], w):
                bad.append("%s: unproject_position[%d] %r, numpy %r" % (line.strip(), i, v[8 + i], win[i]))
print("\n".join(bad) if bad else "ok %d" % count)
