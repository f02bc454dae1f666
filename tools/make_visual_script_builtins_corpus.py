"""Writes the seed corpus of fuzz/visual_script_builtins: the first byte of a
seed picks the function, the rest is the input. Encodings of the simple value
types (as the engine's binary value form lays them out: a 32-bit type word,
then the payload, texts padded to four bytes), texts of the text form, and a
truncation of each encoding."""
import os
import struct

ROOT = os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", "visual_script_builtins")

NIL, BOOL, INT, REAL, STRING, VECTOR2, ARRAY = 0, 1, 2, 3, 4, 5, 21
FUNC = {"sin": 0, "pow": 18, "abs": 16, "clamp": 40, "max": 38, "convert": 44, "char": 47,
        "str": 48, "rand_seed": 33, "weakref": 42, "var2str": 52, "str2var": 53,
        "var2bytes": 54, "bytes2var": 55, "past_the_table": 56}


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


def write(name, func, payload):
    with open(os.path.join(ROOT, name), "wb") as f:
        f.write(bytes([FUNC[func]]) + payload)


def main():
    os.makedirs(ROOT, exist_ok=True)
    write("sin_real", "sin", enc_real(0.5))
    write("sin_text", "sin", enc_text("x"))
    write("pow_two", "pow", enc_int(2) + enc_real(10.0))
    write("abs_int", "abs", enc_int(-5))
    write("clamp_three", "clamp", enc_int(15) + enc_int(0) + enc_int(10))
    write("max_mixed", "max", enc_int(3) + enc_real(7.5))
    write("convert_type", "convert", enc_int(12) + enc_int(4))
    write("convert_bad", "convert", enc_int(1) + enc_int(99))
    write("char_a", "char", enc_int(65))
    write("str_vector", "str", struct.pack("<Iff", VECTOR2, 1.0, 2.0))
    write("rand_seed", "rand_seed", enc_int(12345))
    write("weakref_nil", "weakref", struct.pack("<I", NIL))
    write("var2str_array", "var2str", enc_array([enc_int(1), enc_text("two")]))
    write("var2bytes_bool", "var2bytes", struct.pack("<II", BOOL, 1))
    write("str2var_array", "str2var", b"[ 1, 2.5, \"three\", Vector2( 1, 2 ) ]")
    write("str2var_dict", "str2var", b"{ \"a\": [ 1, { \"b\": null } ] }")
    write("str2var_open", "str2var", b"[ 1, [ 2, ")
    write("str2var_deep", "str2var", b"[" * 300 + b"]" * 300)
    write("str2var_resource", "str2var", b"Resource( \"res://icon.png\" )")
    nested = enc_array([enc_int(1), enc_array([enc_real(2.0), enc_text("x")])])
    write("bytes2var_array", "bytes2var", nested)
    write("bytes2var_cut", "bytes2var", nested[:-3])
    write("bytes2var_unknown", "bytes2var", struct.pack("<II", 0xEE, 0))
    write("past_the_table", "past_the_table", enc_int(1))


main()
