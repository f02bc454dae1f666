"""Writes the seed corpus of fuzz/visual_script_data_nodes: the first byte of
a seed picks the node kind, then property records (a name length byte, the
name, a two-byte value length and the value in the engine's binary value
form: a 32-bit type word, then the payload, texts padded to four bytes); a
record named "@in" is a step input. Each kind gets a valid seed, and the
enumerations one past their tables."""
import os
import struct

ROOT = os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", "visual_script_data_nodes")

NIL, BOOL, INT, REAL, STRING, VECTOR2, VECTOR3, DICTIONARY, ARRAY = 0, 1, 2, 3, 4, 5, 7, 20, 21
KIND = {"operator": 0, "constant": 1, "basic": 2, "math": 3, "global": 4, "class": 5, "singleton": 6,
        "local_get": 7, "local_set": 8, "index_get": 9, "index_set": 10, "constructor": 11,
        "deconstruct": 12, "comment": 13}


def enc_int(v):
    return struct.pack("<Ii", INT, v)


def enc_real(v):
    return struct.pack("<If", REAL, v)


def enc_text(s):
    data = s.encode("utf-8")
    pad = (4 - len(data) % 4) % 4
    return struct.pack("<II", STRING, len(data)) + data + b"\0" * pad


def enc_array(items):
    return struct.pack("<II", ARRAY, len(items)) + b"".join(items)


def enc_dict(pairs):
    return struct.pack("<II", DICTIONARY, len(pairs)) + b"".join(k + v for k, v in pairs)


def rec(name, value):
    n = name.encode("utf-8")
    return bytes([len(n)]) + n + struct.pack("<H", len(value)) + value


def write(name, kind, *records):
    with open(os.path.join(ROOT, name), "wb") as f:
        f.write(bytes([KIND[kind]]) + b"".join(records))


def main():
    os.makedirs(ROOT, exist_ok=True)
    two = struct.pack("<Iff", VECTOR2, 1.0, 2.0)
    write("operator_divide", "operator", rec("operator_value/type", enc_int(9)), rec("@in", enc_int(1)), rec("@in", enc_int(0)))
    write("operator_past", "operator", rec("operator_value/type", enc_int(25)), rec("typed_value/typed", enc_int(29)))
    write("operator_not", "operator", rec("operator_value/type", enc_int(23)), rec("@in", two))
    write("constant_int", "constant", rec("constant/type", enc_int(INT)), rec("constant/value", enc_text("x")))
    write("basic_axis", "basic", rec("basic_type", enc_int(VECTOR3)), rec("constant", enc_text("AXIS_Y")))
    write("math_past", "math", rec("constant", enc_int(6)))
    write("global_past", "global", rec("constant", enc_int(1 << 20)))
    write("class_node", "class", rec("base_type", enc_text("Node")), rec("constant", enc_text("CONNECT_DEFERRED")))
    write("singleton", "singleton", rec("constant", enc_text("Globals")))
    write("local_set", "local_set", rec("variable/name", enc_text(" x ")), rec("variable/type", enc_int(40)), rec("@in", enc_int(3)))
    write("index_get", "index_get", rec("@in", enc_array([enc_int(1), enc_int(2)])), rec("@in", enc_int(5)))
    write("index_set", "index_set", rec("@in", two), rec("@in", enc_text("x")), rec("@in", enc_real(4.0)))
    ctor = enc_dict([(enc_text("name"), enc_text("Vector2")),
                     (enc_text("args"), enc_array([enc_dict([(enc_text("name"), enc_text("x")), (enc_text("type"), enc_int(REAL))]),
                                                   enc_dict([(enc_text("name"), enc_text("y")), (enc_text("type"), enc_int(REAL))])]))])
    write("constructor_vector2", "constructor", rec("type", enc_int(VECTOR2)), rec("constructor", ctor), rec("@in", enc_real(1.0)), rec("@in", enc_text("no")))
    write("deconstruct_cache", "deconstruct", rec("type", enc_int(VECTOR2)),
          rec("elem_cache", enc_array([enc_text("x"), enc_int(REAL), enc_text("nope"), enc_int(99)])), rec("@in", two))
    write("deconstruct_odd", "deconstruct", rec("type", enc_int(19)), rec("input_type", enc_int(1)), rec("elem_cache", enc_array([enc_text("x")])))
    write("comment", "comment", rec("title", enc_text("t")), rec("size", two))


main()
