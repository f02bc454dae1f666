/* A class whose bound methods cover the shapes the binders must serve: no
 * parameters, three ints with and without defaults, counted handles, object
 * pointers, enumerations, values, a const method, a virtual method and a
 * variable-argument one. Each method records what it received in `got`. */
#ifndef BIND_PROBE_H
#define BIND_PROBE_H

#include <vector>

#include "core/math/bsp_tree.h"
#include "core/reference.h"

class ProbeTarget : public Reference {
	OBJ_TYPE(ProbeTarget, Reference);
};

class ProbeOther : public Reference {
	OBJ_TYPE(ProbeOther, Reference);
};

class BindProbe : public Object {
	OBJ_TYPE(BindProbe, Object);

public:
	enum Mode : int {
		MODE_OFF,
		MODE_ON,
		MODE_MAX
	};

	std::vector<Variant> got; // what the last call received, in order
	int calls = 0;
	Ref<ProbeTarget> held;
	Object *pointer = nullptr;
	Mode mode = MODE_OFF;

	void nothing() { calls++; }
	int three(int p_a, int p_b, int p_c) {
		got = { p_a, p_b, p_c };
		return p_a * 100 + p_b * 10 + p_c;
	}
	// Bound a second time with defaults for the last two arguments.
	int three_defaults(int p_a, int p_b, int p_c) { return three(p_a, p_b, p_c); }
	String join(const String &p_text, int p_count) const {
		String out;
		for (int i = 0; i < p_count; i++)
			out += p_text;
		return out;
	}
	void take_ref(const Ref<ProbeTarget> &p_ref) { held = p_ref; }
	void take_ref_by_value(Ref<ProbeTarget> p_ref) { held = p_ref; }
	void take_object(Object *p_object) { pointer = p_object; }
	void take_probe(BindProbe *p_probe) { pointer = p_probe; }
	Ref<ProbeTarget> make_ref(bool p_empty) {
		Ref<ProbeTarget> r;
		if (!p_empty)
			r.instance();
		return r;
	}
	ProbeTarget *plain(const Ref<ProbeTarget> &p_ref) { return const_cast<ProbeTarget *>(p_ref.ptr()); }
	Variant echo(const Variant &p_value) { return p_value; }
	// A type with its own construction from a value and conversion to one.
	BSP_Tree tree_echo(const BSP_Tree &p_tree) { return p_tree; }
	// Callers may pass any integer: the range is checked here.
	void set_mode(Mode p_mode) {
		ERR_FAIL_INDEX(p_mode, MODE_MAX);
		mode = p_mode;
	}
	Mode get_mode() const { return mode; }
	Error fail() { return ERR_CANT_OPEN; }
	float halve(float p_value) { return p_value / 2; }
	unsigned char low_byte(unsigned char p_value) { return p_value; }
	// A mask, given back as a float so that its high bit shows.
	double mask(uint32_t p_value) { return (double)p_value; }
	// A 64-bit parameter, given back as a float so that no bit is lost.
	double wide(int64_t p_value) {
		calls++;
		return (double)p_value;
	}
	// An int and a byte array, their elements given back.
	Variant ints(const IntArray &p_ints) {
		calls++;
		return Array(Variant(p_ints));
	}
	Variant bytes(DVector<uint8_t> p_bytes) {
		calls++;
		return Array(Variant(p_bytes));
	}
	int nine(int p_1, int p_2, int p_3, int p_4, int p_5, int p_6, int p_7, int p_8, int p_9) {
		got = { p_1, p_2, p_3, p_4, p_5, p_6, p_7, p_8, p_9 };
		return p_9;
	}
	virtual String which() const { return "probe"; }
	Variant count_args(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		(void)p_args;
		r_error.error = Variant::CallError::CALL_OK;
		return p_argcount;
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("nothing", &BindProbe::nothing);
		ObjectTypeDB::bind_method("three", &BindProbe::three);
		ObjectTypeDB::bind_method("three_defaults", &BindProbe::three_defaults, 1, 2);
		ObjectTypeDB::bind_method("join", &BindProbe::join, 2);
		ObjectTypeDB::bind_method("take_ref", &BindProbe::take_ref);
		ObjectTypeDB::bind_method("take_ref_by_value", &BindProbe::take_ref_by_value);
		ObjectTypeDB::bind_method("take_object", &BindProbe::take_object);
		ObjectTypeDB::bind_method("take_probe", &BindProbe::take_probe);
		ObjectTypeDB::bind_method("make_ref:ProbeTarget", &BindProbe::make_ref);
		ObjectTypeDB::bind_method("plain", &BindProbe::plain);
		ObjectTypeDB::bind_method("echo", &BindProbe::echo);
		ObjectTypeDB::bind_method("tree_echo", &BindProbe::tree_echo);
		ObjectTypeDB::bind_method("set_mode", &BindProbe::set_mode);
		ObjectTypeDB::bind_method("get_mode", &BindProbe::get_mode);
		ObjectTypeDB::bind_method("fail", &BindProbe::fail);
		ObjectTypeDB::bind_method("halve", &BindProbe::halve);
		ObjectTypeDB::bind_method("low_byte", &BindProbe::low_byte);
		ObjectTypeDB::bind_method("mask", &BindProbe::mask);
		ObjectTypeDB::bind_method("wide", &BindProbe::wide);
		ObjectTypeDB::bind_method("ints", &BindProbe::ints);
		ObjectTypeDB::bind_method("bytes", &BindProbe::bytes);
		ObjectTypeDB::bind_method("nine", &BindProbe::nine);
		ObjectTypeDB::bind_method("which", &BindProbe::which);
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "count_args:int", &BindProbe::count_args, MethodInfo("count_args", PropertyInfo(Variant::INT, "first")));
	}
};

/* Overrides the virtual method and adds nothing to the bindings. */
class BindProbeChild : public BindProbe {
	OBJ_TYPE(BindProbeChild, BindProbe);

public:
	String which() const override { return "child"; }
};

#endif // BIND_PROBE_H
