#!/usr/bin/python3
"""Checks tools/bound_signatures.py's reading of bindings on a source of its own.

    test_bound_signatures.py COMPILE_COMMANDS

A class written here, with the engine's headers, binds one method of each
kind of type (an enumeration, a reference, an object pointer, pool arrays,
an unnamed argument), each binding form (the binder with defaults, a helper
handing its name and method on, a local holding the member pointer, a cast
picking an overload, a template binding its class parameter's members, a
vararg binding whose MethodInfo is built before it) and each kind of
default. The tool reads it as it reads the engine's sources (the compile
flags and Variant table of the build in COMPILE_COMMANDS), and every row of
EXPECTED must be what it gives.
"""

import json
import os
import sys
import tempfile

ENGINE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ENGINE, "tools"))

import bound_signatures  # noqa: E402

SOURCE = r'''
#include "core/object_type_db.h"
#include "core/reference.h"

#include <vector>

class SignatureFixture : public Reference {
	OBJ_TYPE(SignatureFixture, Reference);

public:
	enum Mode : int {
		MODE_PLAIN,
		MODE_WIDE = 5,
	};

	Error open(const String &p_path, Mode p_mode);
	Ref<Reference> take(Ref<Reference> p_held, Object *p_owner) const;
	DVector<real_t> planes(const DVector<String> &p_names, const Vector<Plane> &p_planes, const Color &p_tint);
	int64_t port(uint16_t p_port, bool p_flag, double p_scale, const StringName &p_name);
	Variant any(const Variant &p_value);
	void unnamed(float);
	void helped(int p_count, const Vector2 &p_at);
	void held(const NodePath &p_path);
	String picked(int p_index) const;
	String picked(const String &p_name) const;
	void shared(const Rect2 &p_rect);
	Variant varargs(const Variant **p_args, int p_count, Variant::CallError &r_error);

	template <class T>
	static void bind_shared();

protected:
	static void _bind_methods();
};

template <class M>
static void bind_helped(const char *p_name, M p_method, std::initializer_list<Variant> p_defaults) {
	std::vector<const Variant *> defaults;
	for (const Variant &value : p_defaults)
		defaults.push_back(&value);
	ObjectTypeDB::bind_methodfi(METHOD_FLAGS_DEFAULT, create_method_bind(p_method), p_name, defaults.empty() ? nullptr : defaults.data(), (int)defaults.size());
}

template <class T>
void SignatureFixture::bind_shared() {
	void (T::*shared_m)(const Rect2 &) = &T::shared;
	ObjectTypeDB::bind_method("shared", shared_m);
}

void SignatureFixture::_bind_methods() {
	ObjectTypeDB::bind_method("open", &SignatureFixture::open, MODE_WIDE);
	ObjectTypeDB::bind_method("take:Reference", &SignatureFixture::take, Variant());
	ObjectTypeDB::bind_method("planes", &SignatureFixture::planes, Vector<Plane>(), Color(1, 0.5, 0));
	const Variant no_name = String();
	ObjectTypeDB::bind_method("port", &SignatureFixture::port, true, 0.25, no_name);
	ObjectTypeDB::bind_method("any", &SignatureFixture::any, Variant(Vector2(3, 4)));
	ObjectTypeDB::bind_method("unnamed", &SignatureFixture::unnamed);
	bind_helped("helped", &SignatureFixture::helped, { -1, Vector2() });
	void (SignatureFixture::*held_m)(const NodePath &) = &SignatureFixture::held;
	ObjectTypeDB::bind_method("held", held_m);
	ObjectTypeDB::bind_method("picked", (String(SignatureFixture::*)(const String &) const) & SignatureFixture::picked, "");
	bind_shared<SignatureFixture>();
	MethodInfo mi("varargs", PropertyInfo(Variant::STRING, "method"));
	mi.arguments.push_front(PropertyInfo(Variant::OBJECT, "target"));
	ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "varargs", &SignatureFixture::varargs, mi);
}
'''

# (method, form, [(name, type, default)], return): a type is a Variant::Type
# enumerator, ("INT", enumeration) or a class name in brackets; a default is
# (Variant::Type enumerator, values), the values its constructor is given.
EXPECTED = [
    ("open", "bind_method",
     [("path", "STRING", None), ("mode", ("INT", "SignatureFixture.Mode"), ("INT", [5]))],
     ("INT", "Error")),
    ("take", "bind_method",
     [("held", "[Reference]", None), ("owner", "[Object]", ("NIL", []))],
     "[Reference]"),
    ("planes", "bind_method",
     [("names", "STRING_ARRAY", None), ("planes", "ARRAY", ("ARRAY", [])), ("tint", "COLOR", ("COLOR", [1, 0.5, 0]))],
     "REAL_ARRAY"),
    ("port", "bind_method",
     [("port", "INT", None), ("flag", "BOOL", ("BOOL", [True])), ("scale", "REAL", ("REAL", [0.25])),
      ("name", "STRING", ("STRING", []))],
     "INT"),
    ("any", "bind_method", [("value", "NIL", ("VECTOR2", [3, 4]))], "NIL"),
    ("unnamed", "bind_method", [("", "REAL", None)], None),
    ("helped", "helper bind_helped", [("count", "INT", ("INT", [-1])), ("at", "VECTOR2", ("VECTOR2", []))], None),
    ("held", "bind_method", [("path", "NODE_PATH", None)], None),
    ("picked", "bind_method", [("name", "STRING", ("STRING", [""]))], "STRING"),
    ("shared", "template bind_shared", [("rect", "RECT2", None)], None),
    ("varargs", "bind_vararg_method", [("target", "OBJECT", None), ("method", "STRING", None)], "NIL"),
]


def expected_type(spec, enum):
    if isinstance(spec, tuple):
        return {"variant": enum[spec[0]], "enum": spec[1]}
    if spec.startswith("["):
        return {"class": spec[1:-1]}
    return {"variant": enum[spec]}


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        commands = json.load(f)
    variant = next((e for e in commands if bound_signatures.source_path(e) ==
                    os.path.join(ENGINE, bound_signatures.VARIANT_SOURCE)), None)
    if variant is None:
        print(f"{sys.argv[1]} does not compile {bound_signatures.VARIANT_SOURCE}")
        return 1
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "signature_fixture.cpp")
        with open(path, "w", encoding="utf-8") as f:
            f.write(SOURCE)
        fixture = dict(variant, directory=tmp, file=path)
        results = [bound_signatures.read_source((variant, ENGINE, "variant")),
                   bound_signatures.read_source((fixture, tmp, "bindings"))]
        document, errors = bound_signatures.collect(results)
    if errors:
        print("\n".join(errors))
        return 1
    enum = results[0]["enum"]
    read = document["classes"].get("SignatureFixture", {})
    failures = []
    for method, form, args, returned in EXPECTED:
        got = read.get(method)
        if got is None:
            failures.append(f"{method}: not read")
            continue
        want_args = []
        for name, type_spec, default in args:
            a = {"name": name, "type": expected_type(type_spec, enum)}
            if default is not None:
                a["default"] = {"variant": enum[default[0]], "args": default[1]}
            want_args.append(a)
        got_args = [{k: ({"variant": v["variant"], "args": v["args"]} if k == "default" else v) for k, v in a.items()}
                    for a in got.get("args", [])]
        want = {"form": form, "args": want_args, "return": expected_type(returned, enum) if returned else None}
        have = {"form": got["form"], "args": got_args, "return": got.get("return")}
        if want != have:
            failures.append(f"{method}:\n  expected {json.dumps(want)}\n  read     {json.dumps(have)}")
        if got.get("vararg", False) != (form == "bind_vararg_method"):
            failures.append(f"{method}: vararg is {got.get('vararg', False)}")
    extra = sorted(set(read) - {row[0] for row in EXPECTED})
    if extra:
        failures.append(f"read methods the fixture does not bind: {extra}")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"{len(EXPECTED)} bindings of the fixture read as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
