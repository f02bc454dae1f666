#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/visual_script_func_nodes: one file per row
of the node-description tables of test_visual_script_func_nodes.cpp. A seed
is the node kind byte, then records of a name (length byte, bytes) and a
value in the engine's binary value encoding."""
import os
import struct
import sys

KINDS = ["call", "set", "get", "emit", "var_get", "var_set"]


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


def seed(kind, records):
    out = bytes([KINDS.index(kind)])
    for name, value in records:
        raw = name.encode("utf-8")
        out += bytes([len(raw)]) + raw + enc(value)
    return out


SEEDS = {
    "call_self_const": seed("call", [("function/base_type", "Node"), ("function/function", "get_child_count")]),
    "call_self_plain": seed("call", [("function/function", "set_name"), ("function/use_default_args", -3)]),
    "call_instance": seed("call", [("function/call_mode", 2), ("function/base_type", "Node"), ("function/function", "get_child_count")]),
    "call_basic": seed("call", [("function/call_mode", 3), ("function/basic_type", 5), ("function/function", "rotated")]),
    "call_path": seed("call", [("function/call_mode", 1), ("function/node_path", "Child"), ("function/function", "get_name")]),
    "call_missing_path": seed("call", [("function/call_mode", 1), ("function/node_path", "Nowhere"), ("function/function", "get_name"), ("function/validate", False)]),
    "call_singleton": seed("call", [("function/call_mode", 4), ("function/singleton", "Globals"), ("function/function", "has")]),
    "call_vararg": seed("call", [("function/call_mode", 2), ("function/function", "emit_signal"), ("function/use_default_args", 99)]),
    "call_out_of_range": seed("call", [("function/call_mode", 9), ("function/basic_type", 40), ("rpc/call_mode", 3)]),
    "set_basic": seed("set", [("property/set_mode", 3), ("property/basic_type", 5), ("property/property", "x")]),
    "set_self": seed("set", [("property/property", "name")]),
    "get_event": seed("get", [("property/set_mode", 3), ("property/basic_type", 19), ("property/event_type", 1), ("property/property", "scancode")]),
    "get_path": seed("get", [("property/set_mode", 1), ("property/node_path", "."), ("property/property", "ghost"), ("property/type_cache", 2)]),
    "emit_hit": seed("emit", [("signal/signal", "hit")]),
    "var_get": seed("var_get", [("variable/name", "count")]),
    "var_set_missing": seed("var_set", [("variable/name", "ghost")]),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../../fuzz/corpus/visual_script_func_nodes")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
