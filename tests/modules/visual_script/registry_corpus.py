#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/visual_script_registry: one seed per fixed
registry path, a sample of the generated method and constructor paths, the
spellings the path-reading factories refuse, and a few paths with property
records. A seed is the path's length byte, the path in UTF-8, then records of
a name (length byte, bytes) and a value in the engine's binary encoding.
With a file argument holding registry paths one a line (as the registry test
lists them), every path of it is written too."""
import os
import struct
import sys

FIXED = [
    "data/set_variable", "data/get_variable", "data/engine_singleton", "data/scene_node", "data/scene_tree",
    "data/resource_path", "data/self", "data/comment", "data/get_local_variable", "data/set_local_variable",
    "data/preload", "data/action", "constants/constant", "constants/math_constant", "constants/class_constant",
    "constants/global_constant", "constants/basic_type_constant", "custom/custom_node", "custom/sub_call",
    "index/get_index", "index/set_index", "operators/compare/equal", "operators/math/add", "operators/math/divide",
    "operators/logic/in", "operators/bitwise/bit_negate", "functions/deconstruct", "functions/call", "functions/set",
    "functions/get", "functions/emit_signal", "functions/built_in/sin", "functions/built_in/rand",
    "functions/built_in/str2var", "functions/built_in/bytes2var", "functions/wait/wait_frame",
    "functions/wait/wait_time", "functions/yield", "functions/yield_signal", "flow_control/while",
    "operators/expression",
]
GENERATED = [
    "functions/by_type/Vector2/normalized", "functions/by_type/String/substr", "functions/by_type/Array/resize",
    "functions/by_type/Nil/", "functions/constructors/Vector2 ( x, y) ", "functions/constructors/Color ( String) ",
]
REFUSED = [
    "functions/by_type/int", "functions/by_type/Int/abs", "functions/constructors/Vector2 ( x, y)", "data/", "",
]


def enc(value):
    if isinstance(value, bool):
        return struct.pack("<II", 1, int(value))
    if isinstance(value, int):
        return struct.pack("<Ii", 2, value)
    if isinstance(value, str):
        data = value.encode("utf-8")
        pad = (4 - len(data) % 4) % 4
        return struct.pack("<II", 4, len(data)) + data + b"\0" * pad
    raise TypeError(value)


def seed(path, records=()):
    raw = path.encode("utf-8")
    out = bytes([len(raw)]) + raw
    for name, value in records:
        key = name.encode("utf-8")
        out += bytes([len(key)]) + key + enc(value)
    return out


WITH_RECORDS = {
    "action_modes": seed("data/action", [("action", "ui_accept"), ("mode", 3)]),
    "action_bad_mode": seed("data/action", [("mode", 77)]),
    "scene_node_path": seed("data/scene_node", [("node_path", "../nowhere")]),
    "resource_path": seed("data/resource_path", [("path", "user://x.png")]),
    "constructor_type": seed("functions/constructors/Vector2 ( x, y) ", [("type", 40)]),
    "wait_time": seed("functions/wait/wait_time", [("wait_time", -1)]),
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../fuzz/corpus/visual_script_registry")
    paths = FIXED + GENERATED + REFUSED
    if len(sys.argv) > 1:
        with open(sys.argv[1], encoding="utf-8") as f:
            paths += [line.rstrip("\n") for line in f if line.strip()]
    os.makedirs(folder, exist_ok=True)
    for i, path in enumerate(dict.fromkeys(paths)):
        with open(os.path.join(folder, "path_%03d" % i), "wb") as f:
            f.write(seed(path))
    for name, data in WITH_RECORDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
