/* Dynamic calls on values: the per-type tables of built-in methods,
 * constructors and numeric constants, calls and constructions through them,
 * their queries, the convenience call and its reports, the call-error text
 * and vformat. The tables exist from register_variant_methods to
 * unregister_variant_methods and never change in between, so any thread
 * reads them unlocked; before and after, every value type has no method,
 * no constructor taking two or more arguments and no constant.
 * Built-in calls never check argument types: every wrapper converts its
 * arguments with the Variant conversions, which cannot fail. */
#include "core/image.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/script_language.h"
#include "core/variant_parser.h"

struct _VariantCall {
	/* The result, the value itself (not a copy: a method may change it) and
	 * every argument, defaults already filled in. */
	typedef void (*VariantFunc)(Variant &r_ret, Variant &p_self, const Variant **p_args);
	typedef void (*VariantConstructFunc)(Variant &r_ret, const Variant **p_args);

	enum {
		MAX_ARGS = 5,
		MAX_CONSTRUCT_ARGS = 4
	};

	struct FuncData {
		int arg_count = 0;
		// Aligned with the end of the arguments: entry p is the default of
		// argument p + arg_count - default_args.size(). Surplus leading
		// entries belong to no argument; they are reported, never used.
		Vector<Variant> default_args;
		Vector<Variant::Type> arg_types;
		Vector<StringName> arg_names;
		Variant::Type return_type = Variant::NIL;
		VariantFunc func = nullptr;

		_FORCE_INLINE_ void call(Variant &r_ret, Variant &p_self, const Variant **p_args, int p_argcount, Variant::CallError &r_error) const {
			if (likely(p_argcount >= arg_count)) {
				func(r_ret, p_self, p_args); // surplus arguments are ignored
				return;
			}
			int def_count = default_args.size();
			if (p_argcount < arg_count - def_count) {
				r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
				r_error.argument = arg_count - def_count;
				return;
			}
			// The missing ones point at their stored defaults: nothing is copied.
			const Variant *args[MAX_ARGS];
			for (int i = 0; i < p_argcount; i++)
				args[i] = p_args[i];
			const Variant *defs = default_args.ptr();
			for (int i = p_argcount; i < arg_count; i++)
				args[i] = &defs[i - (arg_count - def_count)];
			func(r_ret, p_self, args);
		}
	};

	struct TypeFunc {
		Map<StringName, FuncData> functions;
	};

	struct ConstructData {
		int arg_count = 0;
		Vector<Variant::Type> arg_types;
		Vector<String> arg_names;
		VariantConstructFunc func = nullptr;
	};

	struct ConstructFunc {
		List<ConstructData> constructors;
	};

	struct ConstantData {
		Map<StringName, int> value;
	};

	/* One argument of a registration; an empty name ends the list. */
	struct Arg {
		StringName name;
		Variant::Type type = Variant::NIL;
		Arg() {}
		Arg(Variant::Type p_type, const StringName &p_name)
		    : name(p_name), type(p_type) {}
	};

	static TypeFunc *type_funcs;
	static ConstructFunc *construct_funcs;
	static ConstantData *constant_data;

	static void addfunc(Variant::Type p_type, Variant::Type p_return, const StringName &p_name, VariantFunc p_func, const Vector<Variant> &p_defaultarg, const Arg &p_argtype1 = Arg(), const Arg &p_argtype2 = Arg(), const Arg &p_argtype3 = Arg(), const Arg &p_argtype4 = Arg(), const Arg &p_argtype5 = Arg());
	static void add_constructor(VariantConstructFunc p_func, const Variant::Type p_type, const String &p_name1 = "", const Variant::Type p_type1 = Variant::NIL, const String &p_name2 = "", const Variant::Type p_type2 = Variant::NIL, const String &p_name3 = "", const Variant::Type p_type3 = Variant::NIL, const String &p_name4 = "", const Variant::Type p_type4 = Variant::NIL);
	static void add_constant(Variant::Type p_type, const StringName &p_name, int p_value);

	static _FORCE_INLINE_ const FuncData *find(Variant::Type p_type, const StringName &p_method) {
		if (unlikely(!type_funcs))
			return nullptr;
		const Map<StringName, FuncData>::Element *E = type_funcs[p_type].functions.find(p_method);
		return E ? &E->get() : nullptr;
	}

	template <class T>
	static _FORCE_INLINE_ T &self(Variant &p_self) { return *p_self._get<T>(); }

	/* Wrappers that forward to the value type's operation of the same name,
	 * each argument converted to the parameter's type. */
#define VCALL_0(m_type, m_method)                                                                \
	static void _call_##m_type##_##m_method(Variant &r_ret, Variant &p_self, const Variant **) { \
		r_ret = self<m_type>(p_self).m_method();                                                 \
	}
#define VCALL_1(m_type, m_method, m_arg1)                                                              \
	static void _call_##m_type##_##m_method(Variant &r_ret, Variant &p_self, const Variant **p_args) { \
		r_ret = self<m_type>(p_self).m_method(p_args[0]->operator m_arg1());                           \
	}
#define VCALL_2(m_type, m_method, m_arg1, m_arg2)                                                          \
	static void _call_##m_type##_##m_method(Variant &r_ret, Variant &p_self, const Variant **p_args) {     \
		r_ret = self<m_type>(p_self).m_method(p_args[0]->operator m_arg1(), p_args[1]->operator m_arg2()); \
	}
#define VCALL_4(m_type, m_method, m_arg1, m_arg2, m_arg3, m_arg4)                                         \
	static void _call_##m_type##_##m_method(Variant &r_ret, Variant &p_self, const Variant **p_args) {    \
		r_ret = self<m_type>(p_self).m_method(p_args[0]->operator m_arg1(), p_args[1]->operator m_arg2(), \
		        p_args[2]->operator m_arg3(), p_args[3]->operator m_arg4());                              \
	}

	/* String. The three-way compares give a signed char and the hash an
	 * unsigned 32-bit value: both are stored as int (the hash with its bits). */
	VCALL_1(String, casecmp_to, String)
	VCALL_1(String, nocasecmp_to, String)
	VCALL_0(String, length)
	VCALL_2(String, substr, int, int)
	VCALL_2(String, find, String, int)
	VCALL_1(String, find_last, String)
	VCALL_2(String, findn, String, int)
	VCALL_2(String, rfind, String, int)
	VCALL_2(String, rfindn, String, int)
	VCALL_1(String, match, String)
	VCALL_1(String, matchn, String)
	VCALL_1(String, begins_with, String)
	VCALL_1(String, ends_with, String)
	VCALL_1(String, is_subsequence_of, String)
	VCALL_1(String, is_subsequence_ofi, String)
	VCALL_0(String, bigrams)
	VCALL_1(String, similarity, String)
	VCALL_2(String, replace, String, String)
	VCALL_2(String, replacen, String, String)
	VCALL_2(String, insert, int, String)
	VCALL_0(String, capitalize)
	VCALL_2(String, split, String, bool)
	VCALL_2(String, split_floats, String, bool)
	VCALL_0(String, to_upper)
	VCALL_0(String, to_lower)
	VCALL_1(String, left, int)
	VCALL_1(String, right, int)
	VCALL_2(String, strip_edges, bool, bool)
	VCALL_0(String, extension)
	VCALL_0(String, basename)
	VCALL_1(String, plus_file, String)
	static void _call_String_ord_at(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = (int)self<String>(p_self).ord_at(*p_args[0]);
	}
	static void _call_String_erase(Variant &, Variant &p_self, const Variant **p_args) {
		self<String>(p_self).erase(*p_args[0], *p_args[1]);
	}
	VCALL_0(String, hash)
	VCALL_0(String, md5_text)
	VCALL_0(String, sha256_text)
	VCALL_0(String, md5_buffer)
	VCALL_0(String, sha256_buffer)
	static void _call_String_empty(Variant &r_ret, Variant &p_self, const Variant **) {
		r_ret = self<String>(p_self).length() == 0;
	}
	VCALL_0(String, is_abs_path)
	VCALL_0(String, is_rel_path)
	VCALL_0(String, get_base_dir)
	VCALL_0(String, get_file)
	static void _call_String_xml_escape(Variant &r_ret, Variant &p_self, const Variant **) {
		r_ret = self<String>(p_self).xml_escape(false);
	}
	VCALL_0(String, xml_unescape)
	VCALL_0(String, c_escape)
	VCALL_0(String, c_unescape)
	VCALL_0(String, json_escape)
	VCALL_0(String, percent_encode)
	VCALL_0(String, percent_decode)
	VCALL_0(String, is_valid_identifier)
	VCALL_0(String, is_valid_integer)
	VCALL_0(String, is_valid_float)
	VCALL_0(String, is_valid_html_color)
	VCALL_0(String, is_valid_ip_address)
	VCALL_0(String, to_int)
	VCALL_0(String, to_float)
	static void _call_String_hex_to_int(Variant &r_ret, Variant &p_self, const Variant **) {
		r_ret = self<String>(p_self).hex_to_int(true);
	}
	VCALL_1(String, pad_decimals, int)
	VCALL_1(String, pad_zeros, int)

	/* The bytes of a terminated byte string, without the terminator. */
	static ByteArray _bytes_of(const CharString &p_chars) {
		int n = p_chars.length();
		ByteArray bytes;
		if (n == 0 || bytes.resize(n) != OK)
			return bytes;
		ByteArray::Write w = bytes.write();
		memcpy(w.ptr(), p_chars.get_data(), n);
		return bytes;
	}
	static void _call_String_to_ascii(Variant &r_ret, Variant &p_self, const Variant **) {
		r_ret = _bytes_of(self<String>(p_self).ascii(false));
	}
	static void _call_String_to_utf8(Variant &r_ret, Variant &p_self, const Variant **) {
		r_ret = _bytes_of(self<String>(p_self).utf8());
	}

	/* Vector2. */
	VCALL_0(Vector2, normalized)
	VCALL_0(Vector2, length)
	VCALL_0(Vector2, angle)
	VCALL_0(Vector2, length_squared)
	VCALL_1(Vector2, distance_to, Vector2)
	VCALL_1(Vector2, distance_squared_to, Vector2)
	VCALL_1(Vector2, angle_to, Vector2)
	VCALL_1(Vector2, angle_to_point, Vector2)
	VCALL_2(Vector2, linear_interpolate, Vector2, float)
	VCALL_4(Vector2, cubic_interpolate, Vector2, Vector2, Vector2, float)
	VCALL_1(Vector2, rotated, float)
	VCALL_0(Vector2, tangent)
	VCALL_0(Vector2, floor)
	static void _call_Vector2_floorf(Variant &r_ret, Variant &p_self, const Variant **) {
		r_ret = self<Vector2>(p_self).floor();
	}
	VCALL_1(Vector2, snapped, Vector2)
	VCALL_0(Vector2, get_aspect)
	VCALL_1(Vector2, dot, Vector2)
	VCALL_1(Vector2, slide, Vector2)
	VCALL_1(Vector2, reflect, Vector2)
	VCALL_0(Vector2, abs)
	VCALL_1(Vector2, clamped, float)

	/* Rect2. The tests are written out here as the built-in rows define them:
	 * every comparison must hold, so a NaN never passes one, and the far
	 * edges of a rectangle that encloses another lie strictly outside it. */
	static _FORCE_INLINE_ bool _rect_intersects(const Rect2 &p_a, const Rect2 &p_b) {
		return p_a.pos.x < p_b.pos.x + p_b.size.x && p_b.pos.x < p_a.pos.x + p_a.size.x &&
		        p_a.pos.y < p_b.pos.y + p_b.size.y && p_b.pos.y < p_a.pos.y + p_a.size.y;
	}
	VCALL_0(Rect2, get_area)
	static void _call_Rect2_intersects(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = _rect_intersects(self<Rect2>(p_self), *p_args[0]);
	}
	static void _call_Rect2_encloses(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Rect2 &r = self<Rect2>(p_self);
		Rect2 b = *p_args[0];
		r_ret = b.pos.x >= r.pos.x && b.pos.y >= r.pos.y &&
		        b.pos.x + b.size.x < r.pos.x + r.size.x && b.pos.y + b.size.y < r.pos.y + r.size.y;
	}
	VCALL_0(Rect2, has_no_area)
	static void _call_Rect2_clip(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Rect2 &r = self<Rect2>(p_self);
		Rect2 b = *p_args[0];
		if (!_rect_intersects(r, b)) {
			r_ret = Rect2();
			return;
		}
		Rect2 c;
		c.pos.x = MAX(r.pos.x, b.pos.x);
		c.pos.y = MAX(r.pos.y, b.pos.y);
		c.size.x = MIN(b.pos.x + b.size.x, r.pos.x + r.size.x) - c.pos.x;
		c.size.y = MIN(b.pos.y + b.size.y, r.pos.y + r.size.y) - c.pos.y;
		r_ret = c;
	}
	VCALL_1(Rect2, merge, Rect2)
	static void _call_Rect2_has_point(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Rect2 &r = self<Rect2>(p_self);
		Vector2 p = *p_args[0];
		r_ret = p.x >= r.pos.x && p.y >= r.pos.y && p.x < r.pos.x + r.size.x && p.y < r.pos.y + r.size.y;
	}
	VCALL_1(Rect2, grow, float)
	VCALL_1(Rect2, expand, Vector2)

	/* Vector3. */
	VCALL_0(Vector3, min_axis)
	VCALL_0(Vector3, max_axis)
	VCALL_0(Vector3, length)
	VCALL_0(Vector3, length_squared)
	// Scaled by the reciprocal of the length, which is what the row promises.
	static void _call_Vector3_normalized(Variant &r_ret, Variant &p_self, const Variant **) {
		const Vector3 &v = self<Vector3>(p_self);
		real_t l = v.length();
		r_ret = l == 0 ? Vector3() : v * (1.0f / l);
	}
	VCALL_0(Vector3, inverse)
	VCALL_1(Vector3, snapped, float)
	VCALL_2(Vector3, rotated, Vector3, float)
	VCALL_2(Vector3, linear_interpolate, Vector3, float)
	VCALL_4(Vector3, cubic_interpolate, Vector3, Vector3, Vector3, float)
	VCALL_1(Vector3, dot, Vector3)
	VCALL_1(Vector3, cross, Vector3)
	VCALL_0(Vector3, abs)
	VCALL_0(Vector3, floor)
	VCALL_0(Vector3, ceil)
	VCALL_1(Vector3, distance_to, Vector3)
	VCALL_1(Vector3, distance_squared_to, Vector3)
	// The arc cosine of the unclamped quotient: parallel vectors whose
	// quotient rounds past 1 give NaN, as the row says.
	static void _call_Vector3_angle_to(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Vector3 &v = self<Vector3>(p_self);
		Vector3 to = *p_args[0];
		double q = (double)v.dot(to) / Math::sqrt((double)v.length_squared() * (double)to.length_squared());
		r_ret = (real_t)Math::acos(q);
	}
	VCALL_1(Vector3, slide, Vector3)
	VCALL_1(Vector3, reflect, Vector3)

	/* Array. */
	VCALL_0(Array, size)
	VCALL_0(Array, empty)
	static void _call_Array_push_back(Variant &, Variant &p_self, const Variant **p_args) {
		self<Array>(p_self).push_back(*p_args[0]);
	}
	static void _call_Array_find(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = self<Array>(p_self).find(*p_args[0], *p_args[1]);
	}

#undef VCALL_0
#undef VCALL_1
#undef VCALL_2
#undef VCALL_4

	/* Constructors taking two or more arguments; each argument converted. */
	static void Vector2_init1(Variant &r_ret, const Variant **p_args) {
		r_ret = Vector2(*p_args[0], *p_args[1]);
	}
	static void Rect2_init1(Variant &r_ret, const Variant **p_args) {
		r_ret = Rect2(*p_args[0], *p_args[1]);
	}
	static void Rect2_init2(Variant &r_ret, const Variant **p_args) {
		r_ret = Rect2(*p_args[0], *p_args[1], *p_args[2], *p_args[3]);
	}
	static void Matrix32_init2(Variant &r_ret, const Variant **p_args) {
		r_ret = Matrix32(p_args[0]->operator float(), p_args[1]->operator Vector2());
	}
	static void Matrix32_init3(Variant &r_ret, const Variant **p_args) {
		Matrix32 m;
		m.elements[0] = *p_args[0];
		m.elements[1] = *p_args[1];
		m.elements[2] = *p_args[2];
		r_ret = m;
	}
	static void Vector3_init1(Variant &r_ret, const Variant **p_args) {
		r_ret = Vector3(*p_args[0], *p_args[1], *p_args[2]);
	}
	static void Plane_init1(Variant &r_ret, const Variant **p_args) {
		r_ret = Plane(*p_args[0], *p_args[1], *p_args[2], *p_args[3]);
	}
	// Normal (v1 - v3) x (v1 - v2), normalised; a zero normal gives the zero plane.
	static void Plane_init2(Variant &r_ret, const Variant **p_args) {
		r_ret = Plane(p_args[0]->operator Vector3(), p_args[1]->operator Vector3(), p_args[2]->operator Vector3(), CLOCKWISE);
	}
	static void Plane_init3(Variant &r_ret, const Variant **p_args) {
		r_ret = Plane(p_args[0]->operator Vector3(), p_args[1]->operator float());
	}
	static void Quat_init1(Variant &r_ret, const Variant **p_args) {
		r_ret = Quat(*p_args[0], *p_args[1], *p_args[2], *p_args[3]);
	}
	static void Quat_init2(Variant &r_ret, const Variant **p_args) {
		r_ret = Quat(p_args[0]->operator Vector3(), p_args[1]->operator float());
	}
	static void Color_init1(Variant &r_ret, const Variant **p_args) {
		r_ret = Color(*p_args[0], *p_args[1], *p_args[2], *p_args[3]);
	}
	static void Color_init2(Variant &r_ret, const Variant **p_args) {
		r_ret = Color(*p_args[0], *p_args[1], *p_args[2]);
	}
	static void AABB_init1(Variant &r_ret, const Variant **p_args) {
		r_ret = AABB(*p_args[0], *p_args[1]);
	}
	// The vectors are the COLUMNS of the basis.
	static Matrix3 _basis_of_columns(const Variant **p_args) {
		Matrix3 m;
		m.set_axis(0, *p_args[0]);
		m.set_axis(1, *p_args[1]);
		m.set_axis(2, *p_args[2]);
		return m;
	}
	static void Matrix3_init1(Variant &r_ret, const Variant **p_args) {
		r_ret = _basis_of_columns(p_args);
	}
	static void Matrix3_init2(Variant &r_ret, const Variant **p_args) {
		r_ret = Matrix3(p_args[0]->operator Vector3(), p_args[1]->operator float());
	}
	static void Transform_init1(Variant &r_ret, const Variant **p_args) {
		r_ret = Transform(_basis_of_columns(p_args), *p_args[3]);
	}
	static void Transform_init2(Variant &r_ret, const Variant **p_args) {
		r_ret = Transform(*p_args[0], *p_args[1]);
	}
	// A format number outside the formats goes on as FORMAT_MAX, which the
	// image refuses with its own report: no enum holds an undefined value.
	static void Image_init1(Variant &r_ret, const Variant **p_args) {
		int format = *p_args[3];
		Image::Format f = (format >= 0 && format < Image::FORMAT_MAX) ? (Image::Format)format : Image::FORMAT_MAX;
		r_ret = Image(*p_args[0], *p_args[1], p_args[2]->operator bool(), f);
	}
};

_VariantCall::TypeFunc *_VariantCall::type_funcs = nullptr;
_VariantCall::ConstructFunc *_VariantCall::construct_funcs = nullptr;
_VariantCall::ConstantData *_VariantCall::constant_data = nullptr;

void _VariantCall::addfunc(Variant::Type p_type, Variant::Type p_return, const StringName &p_name, VariantFunc p_func, const Vector<Variant> &p_defaultarg, const Arg &p_argtype1, const Arg &p_argtype2, const Arg &p_argtype3, const Arg &p_argtype4, const Arg &p_argtype5) {
	FuncData funcdata;
	funcdata.func = p_func;
	funcdata.default_args = p_defaultarg;
	funcdata.return_type = p_return;

	const Arg *args[MAX_ARGS] = { &p_argtype1, &p_argtype2, &p_argtype3, &p_argtype4, &p_argtype5 };
	for (int i = 0; i < MAX_ARGS; i++) {
		if (!args[i]->name || String(args[i]->name) == "")
			break;
		funcdata.arg_types.push_back(args[i]->type);
		funcdata.arg_names.push_back(args[i]->name);
	}
	funcdata.arg_count = funcdata.arg_types.size();
	type_funcs[p_type].functions[p_name] = funcdata;
}

void _VariantCall::add_constructor(VariantConstructFunc p_func, const Variant::Type p_type, const String &p_name1, const Variant::Type p_type1, const String &p_name2, const Variant::Type p_type2, const String &p_name3, const Variant::Type p_type3, const String &p_name4, const Variant::Type p_type4) {
	ConstructData cd;
	cd.func = p_func;
	const String *names[MAX_CONSTRUCT_ARGS] = { &p_name1, &p_name2, &p_name3, &p_name4 };
	const Variant::Type types[MAX_CONSTRUCT_ARGS] = { p_type1, p_type2, p_type3, p_type4 };
	for (int i = 0; i < MAX_CONSTRUCT_ARGS; i++) {
		if (names[i]->empty())
			break;
		cd.arg_names.push_back(*names[i]);
		cd.arg_types.push_back(types[i]);
	}
	cd.arg_count = cd.arg_types.size();
	construct_funcs[p_type].constructors.push_back(cd);
}

void _VariantCall::add_constant(Variant::Type p_type, const StringName &p_name, int p_value) {
	constant_data[p_type].value[p_name] = p_value;
}

#define ADDFUNC0(m_vtype, m_ret, m_class, m_method, m_defarg) \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg)
#define ADDFUNC1(m_vtype, m_ret, m_class, m_method, m_arg1, m_argname1, m_defarg) \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg, _VariantCall::Arg(Variant::m_arg1, _scs_create(m_argname1)))
#define ADDFUNC2(m_vtype, m_ret, m_class, m_method, m_arg1, m_argname1, m_arg2, m_argname2, m_defarg) \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg, _VariantCall::Arg(Variant::m_arg1, _scs_create(m_argname1)), _VariantCall::Arg(Variant::m_arg2, _scs_create(m_argname2)))
#define ADDFUNC4(m_vtype, m_ret, m_class, m_method, m_arg1, m_argname1, m_arg2, m_argname2, m_arg3, m_argname3, m_arg4, m_argname4, m_defarg)                                                                                                                       \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg, _VariantCall::Arg(Variant::m_arg1, _scs_create(m_argname1)), _VariantCall::Arg(Variant::m_arg2, _scs_create(m_argname2)), \
	        _VariantCall::Arg(Variant::m_arg3, _scs_create(m_argname3)), _VariantCall::Arg(Variant::m_arg4, _scs_create(m_argname4)))

/* Each type's rows in registration order, the types in the order below. */
static void _register_methods() {
	ADDFUNC1(STRING, INT, String, casecmp_to, STRING, "to", varray());
	ADDFUNC1(STRING, INT, String, nocasecmp_to, STRING, "to", varray());
	ADDFUNC0(STRING, INT, String, length, varray());
	ADDFUNC2(STRING, STRING, String, substr, INT, "from", INT, "len", varray());
	ADDFUNC2(STRING, INT, String, find, STRING, "what", INT, "from", varray(0));
	ADDFUNC1(STRING, INT, String, find_last, STRING, "what", varray());
	ADDFUNC2(STRING, INT, String, findn, STRING, "what", INT, "from", varray(0));
	ADDFUNC2(STRING, INT, String, rfind, STRING, "what", INT, "from", varray(-1));
	ADDFUNC2(STRING, INT, String, rfindn, STRING, "what", INT, "from", varray(-1));
	ADDFUNC1(STRING, BOOL, String, match, STRING, "expr", varray());
	ADDFUNC1(STRING, BOOL, String, matchn, STRING, "expr", varray());
	ADDFUNC1(STRING, BOOL, String, begins_with, STRING, "text", varray());
	ADDFUNC1(STRING, BOOL, String, ends_with, STRING, "text", varray());
	ADDFUNC1(STRING, BOOL, String, is_subsequence_of, STRING, "text", varray());
	ADDFUNC1(STRING, BOOL, String, is_subsequence_ofi, STRING, "text", varray());
	ADDFUNC0(STRING, STRING_ARRAY, String, bigrams, varray());
	ADDFUNC1(STRING, REAL, String, similarity, STRING, "text", varray());
	ADDFUNC2(STRING, STRING, String, replace, STRING, "what", STRING, "forwhat", varray());
	ADDFUNC2(STRING, STRING, String, replacen, STRING, "what", STRING, "forwhat", varray());
	ADDFUNC2(STRING, STRING, String, insert, INT, "pos", STRING, "what", varray());
	ADDFUNC0(STRING, STRING, String, capitalize, varray());
	ADDFUNC2(STRING, STRING_ARRAY, String, split, STRING, "divisor", BOOL, "allow_empty", varray(true));
	ADDFUNC2(STRING, REAL_ARRAY, String, split_floats, STRING, "divisor", BOOL, "allow_empty", varray(true));
	ADDFUNC0(STRING, STRING, String, to_upper, varray());
	ADDFUNC0(STRING, STRING, String, to_lower, varray());
	ADDFUNC1(STRING, STRING, String, left, INT, "pos", varray());
	ADDFUNC1(STRING, STRING, String, right, INT, "pos", varray());
	ADDFUNC2(STRING, STRING, String, strip_edges, BOOL, "left", BOOL, "right", varray(true, true));
	ADDFUNC0(STRING, STRING, String, extension, varray());
	ADDFUNC0(STRING, STRING, String, basename, varray());
	ADDFUNC1(STRING, STRING, String, plus_file, STRING, "file", varray());
	ADDFUNC1(STRING, INT, String, ord_at, INT, "at", varray());
	ADDFUNC2(STRING, NIL, String, erase, INT, "pos", INT, "chars", varray());
	ADDFUNC0(STRING, INT, String, hash, varray());
	ADDFUNC0(STRING, STRING, String, md5_text, varray());
	ADDFUNC0(STRING, STRING, String, sha256_text, varray());
	ADDFUNC0(STRING, RAW_ARRAY, String, md5_buffer, varray());
	ADDFUNC0(STRING, RAW_ARRAY, String, sha256_buffer, varray());
	ADDFUNC0(STRING, BOOL, String, empty, varray());
	ADDFUNC0(STRING, BOOL, String, is_abs_path, varray());
	ADDFUNC0(STRING, BOOL, String, is_rel_path, varray());
	ADDFUNC0(STRING, STRING, String, get_base_dir, varray());
	ADDFUNC0(STRING, STRING, String, get_file, varray());
	ADDFUNC0(STRING, STRING, String, xml_escape, varray());
	ADDFUNC0(STRING, STRING, String, xml_unescape, varray());
	ADDFUNC0(STRING, STRING, String, c_escape, varray());
	ADDFUNC0(STRING, STRING, String, c_unescape, varray());
	ADDFUNC0(STRING, STRING, String, json_escape, varray());
	ADDFUNC0(STRING, STRING, String, percent_encode, varray());
	ADDFUNC0(STRING, STRING, String, percent_decode, varray());
	ADDFUNC0(STRING, BOOL, String, is_valid_identifier, varray());
	ADDFUNC0(STRING, BOOL, String, is_valid_integer, varray());
	ADDFUNC0(STRING, BOOL, String, is_valid_float, varray());
	ADDFUNC0(STRING, BOOL, String, is_valid_html_color, varray());
	ADDFUNC0(STRING, BOOL, String, is_valid_ip_address, varray());
	ADDFUNC0(STRING, INT, String, to_int, varray());
	ADDFUNC0(STRING, REAL, String, to_float, varray());
	ADDFUNC0(STRING, INT, String, hex_to_int, varray());
	ADDFUNC1(STRING, STRING, String, pad_decimals, INT, "digits", varray());
	ADDFUNC1(STRING, STRING, String, pad_zeros, INT, "digits", varray());
	ADDFUNC0(STRING, RAW_ARRAY, String, to_ascii, varray());
	ADDFUNC0(STRING, RAW_ARRAY, String, to_utf8, varray());

	ADDFUNC0(VECTOR2, VECTOR2, Vector2, normalized, varray());
	ADDFUNC0(VECTOR2, REAL, Vector2, length, varray());
	ADDFUNC0(VECTOR2, REAL, Vector2, angle, varray());
	ADDFUNC0(VECTOR2, REAL, Vector2, length_squared, varray());
	ADDFUNC1(VECTOR2, REAL, Vector2, distance_to, VECTOR2, "to", varray());
	ADDFUNC1(VECTOR2, REAL, Vector2, distance_squared_to, VECTOR2, "to", varray());
	ADDFUNC1(VECTOR2, REAL, Vector2, angle_to, VECTOR2, "to", varray());
	ADDFUNC1(VECTOR2, REAL, Vector2, angle_to_point, VECTOR2, "to", varray());
	ADDFUNC2(VECTOR2, VECTOR2, Vector2, linear_interpolate, VECTOR2, "b", REAL, "t", varray());
	ADDFUNC4(VECTOR2, VECTOR2, Vector2, cubic_interpolate, VECTOR2, "b", VECTOR2, "pre_a", VECTOR2, "post_b", REAL, "t", varray());
	ADDFUNC1(VECTOR2, VECTOR2, Vector2, rotated, REAL, "phi", varray());
	ADDFUNC0(VECTOR2, VECTOR2, Vector2, tangent, varray());
	ADDFUNC0(VECTOR2, VECTOR2, Vector2, floor, varray());
	ADDFUNC0(VECTOR2, VECTOR2, Vector2, floorf, varray());
	ADDFUNC1(VECTOR2, VECTOR2, Vector2, snapped, VECTOR2, "by", varray());
	ADDFUNC0(VECTOR2, REAL, Vector2, get_aspect, varray());
	ADDFUNC1(VECTOR2, REAL, Vector2, dot, VECTOR2, "with", varray());
	ADDFUNC1(VECTOR2, VECTOR2, Vector2, slide, VECTOR2, "vec", varray());
	ADDFUNC1(VECTOR2, VECTOR2, Vector2, reflect, VECTOR2, "vec", varray());
	ADDFUNC0(VECTOR2, VECTOR2, Vector2, abs, varray());
	ADDFUNC1(VECTOR2, VECTOR2, Vector2, clamped, REAL, "length", varray());

	ADDFUNC0(RECT2, REAL, Rect2, get_area, varray());
	ADDFUNC1(RECT2, BOOL, Rect2, intersects, RECT2, "b", varray());
	ADDFUNC1(RECT2, BOOL, Rect2, encloses, RECT2, "b", varray());
	ADDFUNC0(RECT2, BOOL, Rect2, has_no_area, varray());
	ADDFUNC1(RECT2, RECT2, Rect2, clip, RECT2, "b", varray());
	ADDFUNC1(RECT2, RECT2, Rect2, merge, RECT2, "b", varray());
	ADDFUNC1(RECT2, BOOL, Rect2, has_point, VECTOR2, "point", varray());
	ADDFUNC1(RECT2, RECT2, Rect2, grow, REAL, "by", varray());
	ADDFUNC1(RECT2, RECT2, Rect2, expand, VECTOR2, "to", varray());

	ADDFUNC0(VECTOR3, INT, Vector3, min_axis, varray());
	ADDFUNC0(VECTOR3, INT, Vector3, max_axis, varray());
	ADDFUNC0(VECTOR3, REAL, Vector3, length, varray());
	ADDFUNC0(VECTOR3, REAL, Vector3, length_squared, varray());
	ADDFUNC0(VECTOR3, VECTOR3, Vector3, normalized, varray());
	ADDFUNC0(VECTOR3, VECTOR3, Vector3, inverse, varray());
	ADDFUNC1(VECTOR3, VECTOR3, Vector3, snapped, REAL, "by", varray());
	ADDFUNC2(VECTOR3, VECTOR3, Vector3, rotated, VECTOR3, "axis", REAL, "phi", varray());
	ADDFUNC2(VECTOR3, VECTOR3, Vector3, linear_interpolate, VECTOR3, "b", REAL, "t", varray());
	ADDFUNC4(VECTOR3, VECTOR3, Vector3, cubic_interpolate, VECTOR3, "b", VECTOR3, "pre_a", VECTOR3, "post_b", REAL, "t", varray());
	ADDFUNC1(VECTOR3, REAL, Vector3, dot, VECTOR3, "b", varray());
	ADDFUNC1(VECTOR3, VECTOR3, Vector3, cross, VECTOR3, "b", varray());
	ADDFUNC0(VECTOR3, VECTOR3, Vector3, abs, varray());
	ADDFUNC0(VECTOR3, VECTOR3, Vector3, floor, varray());
	ADDFUNC0(VECTOR3, VECTOR3, Vector3, ceil, varray());
	ADDFUNC1(VECTOR3, REAL, Vector3, distance_to, VECTOR3, "b", varray());
	ADDFUNC1(VECTOR3, REAL, Vector3, distance_squared_to, VECTOR3, "b", varray());
	ADDFUNC1(VECTOR3, REAL, Vector3, angle_to, VECTOR3, "to", varray());
	ADDFUNC1(VECTOR3, VECTOR3, Vector3, slide, VECTOR3, "by", varray());
	ADDFUNC1(VECTOR3, VECTOR3, Vector3, reflect, VECTOR3, "by", varray());

	// Plane, Quat, Color, Image, RID, NodePath and Dictionary come here.

	ADDFUNC0(ARRAY, INT, Array, size, varray());
	ADDFUNC0(ARRAY, BOOL, Array, empty, varray());
	ADDFUNC1(ARRAY, NIL, Array, push_back, NIL, "value", varray());
	ADDFUNC2(ARRAY, INT, Array, find, NIL, "what", INT, "from", varray(0));

	// The pool arrays, AABB, Matrix32, Matrix3, Transform and InputEvent
	// come here.
}

static void _register_constructors() {
	_VariantCall::add_constructor(_VariantCall::Vector2_init1, Variant::VECTOR2, "x", Variant::REAL, "y", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::Rect2_init1, Variant::RECT2, "pos", Variant::VECTOR2, "size", Variant::VECTOR2);
	_VariantCall::add_constructor(_VariantCall::Rect2_init2, Variant::RECT2, "x", Variant::REAL, "y", Variant::REAL, "width", Variant::REAL, "height", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::Matrix32_init2, Variant::MATRIX32, "rot", Variant::REAL, "pos", Variant::VECTOR2);
	_VariantCall::add_constructor(_VariantCall::Matrix32_init3, Variant::MATRIX32, "x_axis", Variant::VECTOR2, "y_axis", Variant::VECTOR2, "origin", Variant::VECTOR2);
	_VariantCall::add_constructor(_VariantCall::Vector3_init1, Variant::VECTOR3, "x", Variant::REAL, "y", Variant::REAL, "z", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::Plane_init1, Variant::PLANE, "a", Variant::REAL, "b", Variant::REAL, "c", Variant::REAL, "d", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::Plane_init2, Variant::PLANE, "v1", Variant::VECTOR3, "v2", Variant::VECTOR3, "v3", Variant::VECTOR3);
	_VariantCall::add_constructor(_VariantCall::Plane_init3, Variant::PLANE, "normal", Variant::VECTOR3, "d", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::Quat_init1, Variant::QUAT, "x", Variant::REAL, "y", Variant::REAL, "z", Variant::REAL, "w", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::Quat_init2, Variant::QUAT, "axis", Variant::VECTOR3, "angle", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::Color_init1, Variant::COLOR, "r", Variant::REAL, "g", Variant::REAL, "b", Variant::REAL, "a", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::Color_init2, Variant::COLOR, "r", Variant::REAL, "g", Variant::REAL, "b", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::AABB_init1, Variant::_AABB, "pos", Variant::VECTOR3, "size", Variant::VECTOR3);
	_VariantCall::add_constructor(_VariantCall::Matrix3_init1, Variant::MATRIX3, "x_axis", Variant::VECTOR3, "y_axis", Variant::VECTOR3, "z_axis", Variant::VECTOR3);
	_VariantCall::add_constructor(_VariantCall::Matrix3_init2, Variant::MATRIX3, "axis", Variant::VECTOR3, "phi", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::Transform_init1, Variant::TRANSFORM, "x_axis", Variant::VECTOR3, "y_axis", Variant::VECTOR3, "z_axis", Variant::VECTOR3, "origin", Variant::VECTOR3);
	_VariantCall::add_constructor(_VariantCall::Transform_init2, Variant::TRANSFORM, "basis", Variant::MATRIX3, "origin", Variant::VECTOR3);
	_VariantCall::add_constructor(_VariantCall::Image_init1, Variant::IMAGE, "width", Variant::INT, "height", Variant::INT, "mipmaps", Variant::BOOL, "format", Variant::INT);
}

static void _register_constants() {
	_VariantCall::add_constant(Variant::VECTOR3, "AXIS_X", Vector3::AXIS_X);
	_VariantCall::add_constant(Variant::VECTOR3, "AXIS_Y", Vector3::AXIS_Y);
	_VariantCall::add_constant(Variant::VECTOR3, "AXIS_Z", Vector3::AXIS_Z);

	_VariantCall::add_constant(Variant::INPUT_EVENT, "NONE", InputEvent::NONE);
	_VariantCall::add_constant(Variant::INPUT_EVENT, "KEY", InputEvent::KEY);
	_VariantCall::add_constant(Variant::INPUT_EVENT, "MOUSE_MOTION", InputEvent::MOUSE_MOTION);
	_VariantCall::add_constant(Variant::INPUT_EVENT, "MOUSE_BUTTON", InputEvent::MOUSE_BUTTON);
	_VariantCall::add_constant(Variant::INPUT_EVENT, "JOYSTICK_MOTION", InputEvent::JOYSTICK_MOTION);
	_VariantCall::add_constant(Variant::INPUT_EVENT, "JOYSTICK_BUTTON", InputEvent::JOYSTICK_BUTTON);
	_VariantCall::add_constant(Variant::INPUT_EVENT, "SCREEN_TOUCH", InputEvent::SCREEN_TOUCH);
	_VariantCall::add_constant(Variant::INPUT_EVENT, "SCREEN_DRAG", InputEvent::SCREEN_DRAG);
	_VariantCall::add_constant(Variant::INPUT_EVENT, "ACTION", InputEvent::ACTION);

	_VariantCall::add_constant(Variant::IMAGE, "COMPRESS_BC", Image::COMPRESS_BC);
	_VariantCall::add_constant(Variant::IMAGE, "COMPRESS_PVRTC2", Image::COMPRESS_PVRTC2);
	_VariantCall::add_constant(Variant::IMAGE, "COMPRESS_PVRTC4", Image::COMPRESS_PVRTC4);
	_VariantCall::add_constant(Variant::IMAGE, "COMPRESS_ETC", Image::COMPRESS_ETC);

	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_GRAYSCALE", Image::FORMAT_GRAYSCALE);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_INTENSITY", Image::FORMAT_INTENSITY);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_GRAYSCALE_ALPHA", Image::FORMAT_GRAYSCALE_ALPHA);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_RGB", Image::FORMAT_RGB);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_RGBA", Image::FORMAT_RGBA);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_INDEXED", Image::FORMAT_INDEXED);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_INDEXED_ALPHA", Image::FORMAT_INDEXED_ALPHA);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_YUV_422", Image::FORMAT_YUV_422);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_YUV_444", Image::FORMAT_YUV_444);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_BC1", Image::FORMAT_BC1);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_BC2", Image::FORMAT_BC2);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_BC3", Image::FORMAT_BC3);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_BC4", Image::FORMAT_BC4);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_BC5", Image::FORMAT_BC5);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_PVRTC2", Image::FORMAT_PVRTC2);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_PVRTC2_ALPHA", Image::FORMAT_PVRTC2_ALPHA);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_PVRTC4", Image::FORMAT_PVRTC4);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_PVRTC4_ALPHA", Image::FORMAT_PVRTC4_ALPHA);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_ETC", Image::FORMAT_ETC);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_ATC", Image::FORMAT_ATC);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_ATC_ALPHA_EXPLICIT", Image::FORMAT_ATC_ALPHA_EXPLICIT);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_ATC_ALPHA_INTERPOLATED", Image::FORMAT_ATC_ALPHA_INTERPOLATED);
	_VariantCall::add_constant(Variant::IMAGE, "FORMAT_CUSTOM", Image::FORMAT_CUSTOM);

	_VariantCall::add_constant(Variant::IMAGE, "INTERPOLATE_NEAREST", Image::INTERPOLATE_NEAREST);
	_VariantCall::add_constant(Variant::IMAGE, "INTERPOLATE_BILINEAR", Image::INTERPOLATE_BILINEAR);
	_VariantCall::add_constant(Variant::IMAGE, "INTERPOLATE_CUBIC", Image::INTERPOLATE_CUBIC);

	// The address types of name resolution, carried by int.
	_VariantCall::add_constant(Variant::INT, "IP_TYPE_NONE", 0);
	_VariantCall::add_constant(Variant::INT, "IP_TYPE_IPV4", 1);
	_VariantCall::add_constant(Variant::INT, "IP_TYPE_IPV6", 2);
	_VariantCall::add_constant(Variant::INT, "IP_TYPE_ANY", 3);
}

void register_variant_methods() {
	if (_VariantCall::type_funcs)
		return; // made once
	_VariantCall::type_funcs = memnew_arr(_VariantCall::TypeFunc, Variant::VARIANT_MAX);
	_VariantCall::construct_funcs = memnew_arr(_VariantCall::ConstructFunc, Variant::VARIANT_MAX);
	_VariantCall::constant_data = memnew_arr(_VariantCall::ConstantData, Variant::VARIANT_MAX);

	_register_methods();
	_register_constructors();
	_register_constants();
}

void unregister_variant_methods() {
	if (!_VariantCall::type_funcs)
		return;
	memdelete_arr(_VariantCall::type_funcs);
	memdelete_arr(_VariantCall::construct_funcs);
	memdelete_arr(_VariantCall::constant_data);
	_VariantCall::type_funcs = nullptr;
	_VariantCall::construct_funcs = nullptr;
	_VariantCall::constant_data = nullptr;
}

/* Calls. */

void Variant::call_ptr(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error) {
	Variant ret;
	if (type == OBJECT) {
		Object *obj = _get_live_object();
		if (!obj) {
			r_error.error = CallError::CALL_ERROR_NULL_INSTANCE;
			return;
		}
		ret = obj->call(p_method, p_args, p_argcount, r_error);
	} else {
		r_error.error = CallError::CALL_OK;
		const _VariantCall::FuncData *fd = _VariantCall::find(type, p_method);
		if (!fd) {
			r_error.error = CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return;
		}
		fd->call(ret, *this, p_args, p_argcount, r_error);
	}
	if (r_error.error == CallError::CALL_OK && r_ret)
		*r_ret = std::move(ret);
}

Variant Variant::call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error) {
	Variant ret;
	call_ptr(p_method, p_args, p_argcount, &ret, r_error);
	return ret;
}

Variant Variant::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	VariantLeadingArgs args(p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	CallError error;
	Variant ret = call(p_method, args.ptrs, args.count, error);
	switch (error.error) {
		case CallError::CALL_ERROR_BAD_ARGUMENT: {
			String err = "Invalid type for argument #" + itos(error.argument) + ", expected '" + Variant::get_type_name(error.expected) + "'.";
			ERR_PRINTS(err);
		} break;
		case CallError::CALL_ERROR_TOO_MANY_ARGUMENTS: {
			String err = "Too many arguments for method '" + String(p_method) + "'";
			ERR_PRINTS(err);
		} break;
		case CallError::CALL_ERROR_METHOD_NOT_FOUND: {
			String err = "Invalid method '" + String(p_method) + "' for type '" + Variant::get_type_name(type) + "'.";
			ERR_PRINTS(err);
		} break;
		default: {
		}
	}
	return ret;
}

bool Variant::has_method(const StringName &p_method) const {
	if (type == OBJECT) {
		Object *obj = _get_live_object();
		return obj && obj->has_method(p_method);
	}
	return _VariantCall::find(type, p_method) != nullptr;
}

void Variant::get_method_list(List<MethodInfo> *p_list) const {
	if (!_VariantCall::type_funcs)
		return;
	const Map<StringName, _VariantCall::FuncData> &functions = _VariantCall::type_funcs[type].functions;
	for (const Map<StringName, _VariantCall::FuncData>::Element *E = functions.front(); E; E = E->next()) {
		const _VariantCall::FuncData &fd = E->get();
		MethodInfo mi;
		mi.name = E->key();
		for (int i = 0; i < fd.arg_types.size(); i++)
			mi.arguments.push_back(PropertyInfo(fd.arg_types[i], fd.arg_names[i]));
		mi.default_arguments = fd.default_args;
		mi.return_value.type = fd.return_type;
		p_list->push_back(mi);
	}
}

/* The type of these four comes from callers that may read it from saved
 * data: one outside the types is reported and answered as an absent name. */

Vector<Variant::Type> Variant::get_method_argument_types(Variant::Type p_type, const StringName &p_method) {
	ERR_FAIL_INDEX_V(p_type, VARIANT_MAX, Vector<Variant::Type>());
	const _VariantCall::FuncData *fd = _VariantCall::find(p_type, p_method);
	return fd ? fd->arg_types : Vector<Variant::Type>();
}

Vector<StringName> Variant::get_method_argument_names(Variant::Type p_type, const StringName &p_method) {
	ERR_FAIL_INDEX_V(p_type, VARIANT_MAX, Vector<StringName>());
	const _VariantCall::FuncData *fd = _VariantCall::find(p_type, p_method);
	return fd ? fd->arg_names : Vector<StringName>();
}

Vector<Variant> Variant::get_method_default_arguments(Variant::Type p_type, const StringName &p_method) {
	ERR_FAIL_INDEX_V(p_type, VARIANT_MAX, Vector<Variant>());
	const _VariantCall::FuncData *fd = _VariantCall::find(p_type, p_method);
	return fd ? fd->default_args : Vector<Variant>();
}

Variant::Type Variant::get_method_return_type(Variant::Type p_type, const StringName &p_method, bool *r_has_return) {
	ERR_FAIL_INDEX_V(p_type, VARIANT_MAX, NIL);
	const _VariantCall::FuncData *fd = _VariantCall::find(p_type, p_method);
	if (!fd)
		return NIL;
	if (r_has_return)
		*r_has_return = fd->return_type != NIL;
	return fd->return_type;
}

/* Construction. */

/* The value of p_type built from nothing, or from one value of another type
 * by that type's conversion. */
static Variant _construct_default(Variant::Type p_type) {
	switch (p_type) {
		case Variant::NIL: return Variant();
		case Variant::BOOL: return Variant(false);
		case Variant::INT: return Variant(0);
		case Variant::REAL: return Variant(0.0);
		case Variant::STRING: return Variant(String());
		case Variant::VECTOR2: return Variant(Vector2());
		case Variant::RECT2: return Variant(Rect2());
		case Variant::VECTOR3: return Variant(Vector3());
		case Variant::MATRIX32: return Variant(Matrix32());
		case Variant::PLANE: return Variant(Plane());
		case Variant::QUAT: return Variant(Quat());
		case Variant::_AABB: return Variant(AABB());
		case Variant::MATRIX3: return Variant(Matrix3());
		case Variant::TRANSFORM: return Variant(Transform());
		case Variant::COLOR: return Variant(Color());
		case Variant::IMAGE: return Variant(Image());
		case Variant::NODE_PATH: return Variant(NodePath());
		case Variant::_RID: return Variant(RID());
		case Variant::OBJECT: return Variant((Object *)nullptr);
		case Variant::INPUT_EVENT: return Variant(InputEvent());
		case Variant::DICTIONARY: return Variant(Dictionary());
		case Variant::ARRAY: return Variant(Array());
		case Variant::RAW_ARRAY: return Variant(ByteArray());
		case Variant::INT_ARRAY: return Variant(IntArray());
		case Variant::REAL_ARRAY: return Variant(RealArray());
		case Variant::STRING_ARRAY: return Variant(StringArray());
		case Variant::VECTOR2_ARRAY: return Variant(Vector2Array());
		case Variant::VECTOR3_ARRAY: return Variant(Vector3Array());
		case Variant::COLOR_ARRAY: return Variant(ColorArray());
		default: return Variant();
	}
}

static Variant _construct_converted(Variant::Type p_type, const Variant &p_from) {
	switch (p_type) {
		case Variant::NIL: return Variant();
		case Variant::BOOL: return Variant(p_from.operator bool());
		case Variant::INT: return Variant(p_from.operator int());
		case Variant::REAL: return Variant(p_from.operator float());
		case Variant::STRING: return Variant(p_from.operator String());
		case Variant::VECTOR2: return Variant(p_from.operator Vector2());
		case Variant::RECT2: return Variant(p_from.operator Rect2());
		case Variant::VECTOR3: return Variant(p_from.operator Vector3());
		case Variant::MATRIX32: return Variant(p_from.operator Matrix32());
		case Variant::PLANE: return Variant(p_from.operator Plane());
		case Variant::QUAT: return Variant(p_from.operator Quat());
		case Variant::_AABB: return Variant(p_from.operator AABB());
		case Variant::MATRIX3: return Variant(p_from.operator Matrix3());
		case Variant::TRANSFORM: return Variant(p_from.operator Transform());
		case Variant::COLOR:
			// Any value but a text is read as a packed 0xRRGGBBAA number.
			if (p_from.get_type() == Variant::STRING)
				return Variant(Color::html(p_from.operator String()));
			return Variant(Color::hex(p_from.operator unsigned int()));
		case Variant::IMAGE: return Variant(p_from.operator Image());
		case Variant::NODE_PATH: return Variant(p_from.operator NodePath());
		case Variant::_RID: return Variant(p_from.operator RID());
		case Variant::OBJECT: return Variant(p_from.operator Object *());
		case Variant::INPUT_EVENT: return Variant(p_from.operator InputEvent());
		case Variant::DICTIONARY: return Variant(p_from.operator Dictionary());
		case Variant::ARRAY: return Variant(p_from.operator Array());
		case Variant::RAW_ARRAY: return Variant(p_from.operator ByteArray());
		case Variant::INT_ARRAY: return Variant(p_from.operator IntArray());
		case Variant::REAL_ARRAY: return Variant(p_from.operator RealArray());
		case Variant::STRING_ARRAY: return Variant(p_from.operator StringArray());
		case Variant::VECTOR2_ARRAY: return Variant(p_from.operator Vector2Array());
		case Variant::VECTOR3_ARRAY: return Variant(p_from.operator Vector3Array());
		case Variant::COLOR_ARRAY: return Variant(p_from.operator ColorArray());
		default: return Variant();
	}
}

Variant Variant::construct(const Variant::Type p_type, const Variant **p_args, int p_argcount, CallError &r_error, bool p_strict) {
	r_error.error = CallError::CALL_ERROR_METHOD_NOT_FOUND;
	ERR_FAIL_INDEX_V(p_type, VARIANT_MAX, Variant());
	r_error.error = CallError::CALL_OK;

	if (p_argcount == 0)
		return _construct_default(p_type);

	if (p_argcount == 1) {
		const Variant &from = *p_args[0];
		if (from.type == p_type)
			return from;
		// The strict flag asks for a conversion the types allow; without it
		// every value converts, most to the type's empty value.
		if (p_strict && !can_convert(from.type, p_type)) {
			r_error.error = CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return Variant();
		}
		return _construct_converted(p_type, from);
	}

	if (p_argcount < 0 || !_VariantCall::construct_funcs) {
		r_error.error = CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return Variant();
	}

	// No two constructors of a type take the same count.
	const List<_VariantCall::ConstructData> &constructors = _VariantCall::construct_funcs[p_type].constructors;
	for (const List<_VariantCall::ConstructData>::Element *E = constructors.front(); E; E = E->next()) {
		const _VariantCall::ConstructData &cd = E->get();
		if (cd.arg_count != p_argcount)
			continue;
		for (int i = 0; i < p_argcount; i++) {
			if (!can_convert(p_args[i]->type, cd.arg_types[i])) {
				r_error.error = CallError::CALL_ERROR_BAD_ARGUMENT;
				r_error.argument = i;
				r_error.expected = cd.arg_types[i];
				return Variant();
			}
		}
		Variant ret;
		cd.func(ret, p_args);
		return ret;
	}

	r_error.error = CallError::CALL_ERROR_METHOD_NOT_FOUND;
	return Variant();
}

void Variant::get_constructor_list(Variant::Type p_type, List<MethodInfo> *p_list) {
	ERR_FAIL_INDEX(p_type, VARIANT_MAX);

	if (_VariantCall::construct_funcs) {
		const List<_VariantCall::ConstructData> &constructors = _VariantCall::construct_funcs[p_type].constructors;
		for (const List<_VariantCall::ConstructData>::Element *E = constructors.front(); E; E = E->next()) {
			const _VariantCall::ConstructData &cd = E->get();
			MethodInfo mi;
			mi.name = Variant::get_type_name(p_type);
			mi.return_value.type = p_type;
			for (int i = 0; i < cd.arg_count; i++)
				mi.arguments.push_back(PropertyInfo(cd.arg_types[i], cd.arg_names[i]));
			p_list->push_back(mi);
		}
	}

	// Then one record per type that converts to this one.
	for (int i = 0; i < VARIANT_MAX; i++) {
		if (i == p_type || !can_convert(Variant::Type(i), p_type))
			continue;
		MethodInfo mi;
		mi.name = Variant::get_type_name(p_type);
		mi.arguments.push_back(PropertyInfo(Variant::Type(i), "from"));
		mi.return_value.type = p_type;
		p_list->push_back(mi);
	}
}

/* Numeric constants. */

void Variant::get_numeric_constants_for_type(Variant::Type p_type, List<StringName> *p_constants) {
	ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
	if (!_VariantCall::constant_data)
		return;
	const Map<StringName, int> &constants = _VariantCall::constant_data[p_type].value;
	for (const Map<StringName, int>::Element *E = constants.front(); E; E = E->next())
		p_constants->push_back(E->key());
}

bool Variant::has_numeric_constant(Variant::Type p_type, const StringName &p_value) {
	ERR_FAIL_INDEX_V(p_type, Variant::VARIANT_MAX, false);
	if (!_VariantCall::constant_data)
		return false;
	return _VariantCall::constant_data[p_type].value.has(p_value);
}

int Variant::get_numeric_constant_value(Variant::Type p_type, const StringName &p_value, bool *r_valid) {
	if (r_valid)
		*r_valid = false;
	ERR_FAIL_INDEX_V(p_type, Variant::VARIANT_MAX, 0);
	if (!_VariantCall::constant_data)
		return -1;
	const Map<StringName, int>::Element *E = _VariantCall::constant_data[p_type].value.find(p_value);
	if (!E)
		return -1;
	if (r_valid)
		*r_valid = true;
	return E->get();
}

/* Call-error texts. */

String Variant::get_call_error_text(Object *p_base, const StringName &p_method, const Variant **p_argptrs, int p_argcount, const Variant::CallError &ce) {
	String err_text;

	switch (ce.error) {
		case CallError::CALL_OK:
			return "Call OK";
		case CallError::CALL_ERROR_METHOD_NOT_FOUND:
			err_text = "Method not found.";
			break;
		case CallError::CALL_ERROR_BAD_ARGUMENT: {
			// An index outside the arguments given names no value: read as Nil.
			Type arg_type = (p_argptrs && ce.argument >= 0 && ce.argument < p_argcount) ? p_argptrs[ce.argument]->get_type() : NIL;
			err_text = "Cannot convert argument " + itos(ce.argument + 1) + " from " + Variant::get_type_name(arg_type) + " to " + Variant::get_type_name(ce.expected) + ".";
		} break;
		case CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
		case CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
			err_text = "Method expected " + itos(ce.argument) + " arguments, but called with " + itos(p_argcount) + ".";
			break;
		case CallError::CALL_ERROR_NULL_INSTANCE:
			err_text = "Instance is null";
			break;
		default:
			break;
	}

	String class_name = p_base ? p_base->get_type() : String("null");
	if (p_base) {
		Ref<Script> script = p_base->get_script();
		if (script.is_valid() && script->get_path().is_resource_file())
			class_name += "(" + script->get_path().get_file() + ")";
	}
	return "'" + class_name + "::" + String(p_method) + "': " + err_text;
}

String Variant::get_construct_string() const {
	String text;
	VariantWriter::write_to_string(*this, text);
	return text;
}

void Variant::construct_from_string(const String &p_string, Variant &r_value, ObjectConstruct p_obj_construct, void *p_construct_ud) {
	(void)p_string;
	(void)p_obj_construct;
	(void)p_construct_ud;
	r_value = Variant();
}

String vformat(const String &p_text, const Variant &p1, const Variant &p2, const Variant &p3, const Variant &p4, const Variant &p5) {
	VariantLeadingArgs leading(p1, p2, p3, p4, p5);
	Array args;
	for (int i = 0; i < leading.count; i++)
		args.push_back(*leading.ptrs[i]);

	bool error = false;
	String fmt = p_text.sprintf(args, &error);
	ERR_FAIL_COND_V(error, String());
	return fmt;
}
