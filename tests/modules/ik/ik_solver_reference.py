#!/usr/bin/env python3
"""One frame of the inverse-kinematics solver, from its definition, in numpy:
each input line holds "speed precision iterations effector chain_len chain...
tx ty tz bone_count" and then per bone "parent" and its global pose (nine basis
elements row by row, then the origin); each output line holds the global poses
after the frame, twelve numbers per bone."""
import sys

import numpy as np


def looking_at(origin, target, up):
    z = origin - target
    z = z / np.linalg.norm(z)
    x = np.cross(up, z)
    y = np.cross(z, x)
    x = x / np.linalg.norm(x)
    y = y / np.linalg.norm(y)
    return np.column_stack((x, y, z))


def to_quat(m):
    t = np.trace(m)
    if t > 0:
        s = np.sqrt(t + 1.0) * 2
        return np.array([(m[2, 1] - m[1, 2]) / s, (m[0, 2] - m[2, 0]) / s, (m[1, 0] - m[0, 1]) / s, 0.25 * s])
    i = int(np.argmax(np.diag(m)))
    j, k = (i + 1) % 3, (i + 2) % 3
    s = np.sqrt(1.0 + m[i, i] - m[j, j] - m[k, k]) * 2
    q = np.zeros(4)
    q[i] = 0.25 * s
    q[j] = (m[j, i] + m[i, j]) / s
    q[k] = (m[k, i] + m[i, k]) / s
    q[3] = (m[k, j] - m[j, k]) / s
    return q


def to_matrix(q):
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def slerp(a, b, t):
    c = np.dot(a, b)
    if c < 0:
        c, b = -c, -b
    if c < 0.99999:
        om = np.arccos(c)
        return (np.sin((1 - t) * om) * a + np.sin(t * om) * b) / np.sin(om)
    return (1 - t) * a + t * b


def unit(q):
    return q / np.linalg.norm(q)


def descends(parents, bone, ancestor):
    while bone >= 0:
        if bone == ancestor:
            return True
        bone = parents[bone]
    return False


def frame(words):
    speed, precision, iterations = float(words[0]), float(words[1]), int(words[2])
    effector, n = int(words[3]), int(words[4])
    chain = [int(w) for w in words[5:5 + n]]
    at = 5 + n
    target = np.array([float(w) for w in words[at:at + 3]])
    count = int(words[at + 3])
    at += 4
    parents, poses = [], []
    for _ in range(count):
        parents.append(int(words[at]))
        v = [float(w) for w in words[at + 1:at + 13]]
        poses.append((np.array(v[:9]).reshape(3, 3), np.array(v[9:])))
        at += 13

    def global_pose(b):
        return poses[b] if 0 <= b < count else (np.eye(3), np.zeros(3))

    def set_global(b, basis, origin):
        old_b, old_o = poses[b]
        inv = old_b.T if np.allclose(old_b @ old_b.T, np.eye(3), atol=1e-4) else np.linalg.inv(old_b)
        for d in range(count):
            if d != b and descends(parents, d, b):
                db, do = poses[d]
                poses[d] = (basis @ inv @ db, basis @ (inv @ (do - old_o)) + origin)
        poses[b] = (basis, origin)

    for _ in range(iterations):
        sign, depth = 1, 0
        for bone in chain:
            d2 = float(np.sum((target - global_pose(effector)[1]) ** 2))
            if d2 < precision:
                return poses
            if d2 > 1000:
                sign = -sign
            basis, origin = global_pose(bone)
            current = unit(to_quat(basis))
            wanted = unit(to_quat(looking_at(origin, target, np.array([0.0, 1.0, 0.0]))))
            if sign < 0:
                wanted = wanted * np.array([-1, -1, -1, 1])
            weight = speed / (1 + 500 * depth)
            depth += 1
            turned = unit(slerp(current, wanted, weight))
            set_global(bone, to_matrix(turned), origin)
    return poses


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            poses = frame(line.split())
            print(" ".join("%.9g" % v for b, o in poses for v in list(b.reshape(9)) + list(o)))


main()
