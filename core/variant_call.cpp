/* Dynamic calls on values: the per-type tables of built-in methods,
 * constructors and numeric constants, calls and constructions through them,
 * their queries, the convenience call and its reports, the call-error text
 * and vformat. The tables exist from register_variant_methods to
 * unregister_variant_methods and never change in between, so any thread
 * reads them unlocked; before and after, every value type has no method,
 * no constructor taking two or more arguments and no constant.
 * Built-in calls check no argument type: every wrapper converts its
 * arguments with the Variant conversions, which cannot fail. The one value
 * refused, by calls and constructors alike, is a float for an int parameter
 * (or an int or byte array's element) that no int holds (Variant::fits_int):
 * cut, it would be some other index, count or size. */
#include <type_traits>

#include "core/image.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/script_language.h"
#include "core/variant_parser.h"

// Holds the tables behind dynamic calls: for each value type its methods by name, its constructors
// by argument count and its integer constants. Registration fills them through addfunc,
// add_constructor and add_constant. Later a call looks its row up with find, FuncData::call checks
// the argument count and the int arguments and fills in defaults, and the row's wrapper converts
// the arguments, runs the value's own operation and stores the result. The Variant functions after
// the struct are the way in; they must cope with null tables, since registration may not have run
// or may have been undone.
struct _VariantCall {
	/* The result, the value itself (not a copy: a method may change it) and
	 * every argument, defaults already filled in. */
	typedef void (*VariantFunc)(Variant &r_ret, Variant &p_self, const Variant **p_args);
	// Unlike a method, a constructor has no value to act on and no defaults: it gets exactly the
	// arguments that construct counted and checked, and stores the new value in r_ret.
	typedef void (*VariantConstructFunc)(Variant &r_ret, const Variant **p_args);

	enum {
		// Sizes the argument array in FuncData::call. addfunc registers no more than this many, so
		// the copy there stays in bounds; raising it also needs another Arg parameter in addfunc.
		MAX_ARGS = 5,
		// The same limit for constructors: add_constructor takes four pairs of name and type.
		MAX_CONSTRUCT_ARGS = 4
	};

	// One registered method. addfunc fills it once and stores a copy in the table; afterwards it
	// is read through const pointers, by calls and by the queries alike.
	struct FuncData {
		int arg_count = 0;
		// Aligned with the end of the arguments: entry p is the default of
		// argument p + arg_count - default_args.size(). Surplus leading
		// entries belong to no argument; they are reported, never used.
		Vector<Variant> default_args;
		// Runs parallel to arg_names: entry i of both describes argument i, and arg_count is their
		// common length.
		Vector<Variant::Type> arg_types;
		Vector<StringName> arg_names;
		// Only the queries report it; call does not compare a wrapper's result with it. NIL stands
		// for no result in get_method_return_type.
		Variant::Type return_type = Variant::NIL;
		VariantFunc func = nullptr;
		// String.substr takes two ints and has 0b11; String.find takes a text and an int and has
		// 0b10. A mask of 0 lets call skip the int check altogether.
		uint32_t int_args = 0; // bit i: argument i is an int

		// True when the call may go on. The walk through the arguments is made only after
		// has_float_argument has answered yes; when that walk finds a float no int holds, it also
		// fills in r_error, so the caller just returns.
		_FORCE_INLINE_ bool ints_fit(const Variant **p_args, int p_argcount, Variant::CallError &r_error) const {
			return !Variant::has_float_argument(p_args, p_argcount, int_args) || Variant::int_arguments_fit(p_args, p_argcount, int_args, r_error);
		}

		// Runs the wrapper after checking count and ints. Success does not touch r_error, so the
		// caller has to set CALL_OK beforehand, as call_ptr does. On failure the wrapper is not
		// run, and neither the value nor r_ret changes.
		_FORCE_INLINE_ void call(Variant &r_ret, Variant &p_self, const Variant **p_args, int p_argcount, Variant::CallError &r_error) const {
			// Enough arguments: the caller's own array is handed on as it is, with no copy.
			// Defaults play no part here.
			if (likely(p_argcount >= arg_count)) {
				if (int_args && !ints_fit(p_args, p_argcount, r_error))
					return;
				func(r_ret, p_self, p_args); // surplus arguments are ignored
				return;
			}
			int def_count = default_args.size();
			// Only the trailing arguments that have a default may be left out. String.find has two
			// arguments and one default, so one argument is enough and none fails with 0 < 1. The
			// error carries the least count accepted, here 1, and get_call_error_text prints that
			// number.
			if (p_argcount < arg_count - def_count) {
				r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
				r_error.argument = arg_count - def_count;
				return;
			}
			// Only the arguments given are checked: the count passed is the caller's, so the walk
			// ends before the defaults.
			if (int_args && !ints_fit(p_args, p_argcount, r_error))
				return;
			// The missing ones point at their stored defaults: nothing is copied.
			const Variant *args[MAX_ARGS];
			// The pointers are copied, not the values. Fewer than arg_count entries come from the
			// caller, and arg_count is at most MAX_ARGS.
			for (int i = 0; i < p_argcount; i++)
				args[i] = p_args[i];
			const Variant *defs = default_args.ptr();
			// Counts the defaults from the end of the argument list. Image.resized has three
			// arguments and one default: with two given, i = 2 reads entry 2 - (3 - 1) = 0.
			// String.strip_edges has two of each: with one given, i = 1 reads entry 1.
			for (int i = p_argcount; i < arg_count; i++)
				args[i] = &defs[i - (arg_count - def_count)];
			func(r_ret, p_self, args);
		}
	};

	// The methods of one type, keyed by name alone. There are no overloads: a second row with the
	// same name would replace the first.
	struct TypeFunc {
		Map<StringName, FuncData> functions;
	};

	// One constructor. Its types are checked before func runs, while a method's types other than
	// INT are only reported.
	struct ConstructData {
		int arg_count = 0;
		Vector<Variant::Type> arg_types;
		Vector<String> arg_names;
		VariantConstructFunc func = nullptr;
	};

	// A list and not a map, because a type may have several constructors told apart by their
	// number of arguments: Rect2 has one of two and one of four.
	struct ConstructFunc {
		List<ConstructData> constructors;
	};

	// Constants are plain ints keyed by name; constants of other types have no place here.
	struct ConstantData {
		Map<StringName, int> value;
	};

	/* One argument of a registration; an empty name ends the list. */
	struct Arg {
		// The default StringName marks an unused parameter of addfunc, so each real argument needs
		// a name: one without it would end the list and drop those after it.
		StringName name;
		Variant::Type type = Variant::NIL;
		Arg() {}
		Arg(Variant::Type p_type, const StringName &p_name)
		    : name(p_name), type(p_type) {}
	};

	// Each of the three points to an array with one entry per Variant type, indexed by the type's
	// number. They are made together and freed together, so the functions below test just the one
	// they read.
	static TypeFunc *type_funcs;
	static ConstructFunc *construct_funcs;
	static ConstantData *constant_data;

	static void addfunc(Variant::Type p_type, Variant::Type p_return, const StringName &p_name, VariantFunc p_func, const Vector<Variant> &p_defaultarg, const Arg &p_argtype1 = Arg(), const Arg &p_argtype2 = Arg(), const Arg &p_argtype3 = Arg(), const Arg &p_argtype4 = Arg(), const Arg &p_argtype5 = Arg());
	static void add_constructor(VariantConstructFunc p_func, const Variant::Type p_type, const String &p_name1 = "", const Variant::Type p_type1 = Variant::NIL, const String &p_name2 = "", const Variant::Type p_type2 = Variant::NIL, const String &p_name3 = "", const Variant::Type p_type3 = Variant::NIL, const String &p_name4 = "", const Variant::Type p_type4 = Variant::NIL);
	static void add_constant(Variant::Type p_type, const StringName &p_name, int p_value);

	// The type is used as an index without a check here. call_ptr and has_method pass the value's
	// own type, and the static queries check theirs first. The result points into the table and
	// stays valid until unregister_variant_methods frees it.
	static _FORCE_INLINE_ const FuncData *find(Variant::Type p_type, const StringName &p_method) {
		if (unlikely(!type_funcs))
			return nullptr;
		const Map<StringName, FuncData>::Element *E = type_funcs[p_type].functions.find(p_method);
		return E ? &E->get() : nullptr;
	}

	/* The payload of the value itself: stored inside it, or for the types
	 * kept in a block of their own, in that block. */
	template <class T>
	static constexpr bool _boxed = std::is_same<T, Matrix32>::value || std::is_same<T, AABB>::value ||
	        std::is_same<T, Matrix3>::value || std::is_same<T, Transform>::value ||
	        std::is_same<T, Image>::value || std::is_same<T, InputEvent>::value;
	// Gives a reference to the payload itself, so that a wrapper can change the value in place. T
	// has to be the type the value holds: call_ptr guarantees that by taking the wrapper from the
	// table of the value's own type.
	template <class T>
	static _FORCE_INLINE_ T &self(Variant &p_self) {
		// Decided at compile time, so only the fitting branch is compiled for a T. A boxed type
		// stores a pointer in the value, hence the second dereference; a new type of that kind
		// must be added to _boxed, or the pointer's bytes would be read as the payload.
		if constexpr (_boxed<T>)
			return **p_self._get<T *>();
		else
			return *p_self._get<T>();
	}

	/* Wrappers that forward to the value type's operation of the same name,
	 * each argument converted to the parameter's type. */
#define VCALL_0(m_type, m_method)                                                                \
	static void _call_##m_type##_##m_method(Variant &r_ret, Variant &p_self, const Variant **) { \
		r_ret = self<m_type>(p_self).m_method();                                                 \
	}
// The generated name joins _call_, the class and the method; the ADDFUNC macros paste the same
// pieces together, so a wrapper and its row must agree on both. Naming the conversion operator
// fixes the argument's type here instead of leaving it to overload resolution.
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

#define VCALL_3(m_type, m_method, m_arg1, m_arg2, m_arg3)                                                 \
	static void _call_##m_type##_##m_method(Variant &r_ret, Variant &p_self, const Variant **p_args) {    \
		r_ret = self<m_type>(p_self).m_method(p_args[0]->operator m_arg1(), p_args[1]->operator m_arg2(), \
		        p_args[2]->operator m_arg3());                                                            \
	}
	/* The same for operations without a result, most of them in place: the
	 * call's result stays NIL. */
#define VCALL_P0(m_type, m_method)                                                          \
	static void _call_##m_type##_##m_method(Variant &, Variant &p_self, const Variant **) { \
		self<m_type>(p_self).m_method();                                                    \
	}
// These wrappers leave r_ret alone, and their rows name NIL as the return type.
#define VCALL_P1(m_type, m_method, m_arg1)                                                        \
	static void _call_##m_type##_##m_method(Variant &, Variant &p_self, const Variant **p_args) { \
		self<m_type>(p_self).m_method(p_args[0]->operator m_arg1());                              \
	}
#define VCALL_P3(m_type, m_method, m_arg1, m_arg2, m_arg3)                                        \
	static void _call_##m_type##_##m_method(Variant &, Variant &p_self, const Variant **p_args) { \
		self<m_type>(p_self).m_method(p_args[0]->operator m_arg1(), p_args[1]->operator m_arg2(), \
		        p_args[2]->operator m_arg3());                                                    \
	}
#define VCALL_P4(m_type, m_method, m_arg1, m_arg2, m_arg3, m_arg4)                                \
	static void _call_##m_type##_##m_method(Variant &, Variant &p_self, const Variant **p_args) { \
		self<m_type>(p_self).m_method(p_args[0]->operator m_arg1(), p_args[1]->operator m_arg2(), \
		        p_args[2]->operator m_arg3(), p_args[3]->operator m_arg4());                      \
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
		// The cast stores the character's code as an int, as the row's return type says: for "A"
		// the result is 65 and not a text.
		r_ret = (int)self<String>(p_self).ord_at(*p_args[0]);
	}
	static void _call_String_erase(Variant &, Variant &p_self, const Variant **p_args) {
		// Changes the String inside the value; the result stays NIL. Position comes first, then
		// the number of characters.
		self<String>(p_self).erase(*p_args[0], *p_args[1]);
	}
	VCALL_0(String, hash)
	VCALL_0(String, md5_text)
	VCALL_0(String, sha256_text)
	VCALL_0(String, md5_buffer)
	VCALL_0(String, sha256_buffer)
	static void _call_String_empty(Variant &r_ret, Variant &p_self, const Variant **) {
		// Decided by the length, so a String that was never given text and one cut down to nothing
		// answer alike.
		r_ret = self<String>(p_self).length() == 0;
	}
	VCALL_0(String, is_abs_path)
	VCALL_0(String, is_rel_path)
	VCALL_0(String, get_base_dir)
	VCALL_0(String, get_file)
	static void _call_String_xml_escape(Variant &r_ret, Variant &p_self, const Variant **) {
		// The operation's parameter is fixed here and the row lists no argument, so scripts cannot
		// choose it. hex_to_int and to_ascii fix theirs in the same way.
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
		// Two cases return the empty array: there is nothing to copy, or the pool could not be
		// resized. The write access below is thus taken only on a pool of exactly n bytes.
		if (n == 0 || bytes.resize(n) != OK)
			return bytes;
		ByteArray::Write w = bytes.write();
		// n leaves the terminator out: the text "abc" gives three bytes. A script that needs a
		// terminated buffer has to append the zero itself.
		memcpy(w.ptr(), p_chars.get_data(), n);
		return bytes;
	}
	static void _call_String_to_ascii(Variant &r_ret, Variant &p_self, const Variant **) {
		r_ret = _bytes_of(self<String>(p_self).ascii(false));
	}
	static void _call_String_to_utf8(Variant &r_ret, Variant &p_self, const Variant **) {
		// Shares _bytes_of with to_ascii. A text can give more bytes than it has characters, since
		// UTF-8 uses two to four for each one past ASCII.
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
		// A second name for floor: both rows run the same operation and give a vector.
		r_ret = self<Vector2>(p_self).floor();
	}
	VCALL_1(Vector2, snapped, Vector2)
	VCALL_0(Vector2, get_aspect)
	VCALL_1(Vector2, dot, Vector2)
	VCALL_1(Vector2, slide, Vector2)
	VCALL_1(Vector2, reflect, Vector2)
	VCALL_0(Vector2, abs)
	VCALL_1(Vector2, clamped, float)

	/* Rect2. The tests are written out here with edge rules of their own:
	 * every comparison must hold, so a NaN never passes one, and the far
	 * edges of a rectangle that encloses another lie strictly outside it. */
	static _FORCE_INLINE_ bool _rect_intersects(const Rect2 &p_a, const Rect2 &p_b) {
		// The overlap must have an extent on both axes. A rectangle at (0, 0) of size (10, 10)
		// does not intersect one that starts at (10, 0), because 10 < 10 fails; starting at (9, 0)
		// it does.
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
		// The near edges may coincide, the far ones may not. A rectangle therefore does not
		// enclose itself: its far edge would have to be less than itself.
		r_ret = b.pos.x >= r.pos.x && b.pos.y >= r.pos.y &&
		        b.pos.x + b.size.x < r.pos.x + r.size.x && b.pos.y + b.size.y < r.pos.y + r.size.y;
	}
	VCALL_0(Rect2, has_no_area)
	static void _call_Rect2_clip(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Rect2 &r = self<Rect2>(p_self);
		Rect2 b = *p_args[0];
		// Has to come first: for rectangles that are apart the subtraction below would give a
		// negative size. The answer for them is the default Rect2, whose place says nothing.
		if (!_rect_intersects(r, b)) {
			r_ret = Rect2();
			return;
		}
		Rect2 c;
		// The overlap of (0, 0) size (10, 10) and (5, 5) size (10, 10): the larger near corner is
		// (5, 5), the smaller far edge 10 on each axis, and so the size is (5, 5).
		c.pos.x = MAX(r.pos.x, b.pos.x);
		c.pos.y = MAX(r.pos.y, b.pos.y);
		// Uses the corner found just above, so the position has to be set before the size.
		c.size.x = MIN(b.pos.x + b.size.x, r.pos.x + r.size.x) - c.pos.x;
		c.size.y = MIN(b.pos.y + b.size.y, r.pos.y + r.size.y) - c.pos.y;
		r_ret = c;
	}
	VCALL_1(Rect2, merge, Rect2)
	static void _call_Rect2_has_point(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Rect2 &r = self<Rect2>(p_self);
		Vector2 p = *p_args[0];
		// The near edges belong to the rectangle and the far ones do not: (0, 0) is inside a
		// rectangle from (0, 0) of size (10, 10), and (10, 5) is not. Two rectangles side by side
		// thus do not both claim a point on their common edge.
		r_ret = p.x >= r.pos.x && p.y >= r.pos.y && p.x < r.pos.x + r.size.x && p.y < r.pos.y + r.size.y;
	}
	VCALL_1(Rect2, grow, float)
	VCALL_1(Rect2, expand, Vector2)

	/* Vector3. */
	VCALL_0(Vector3, min_axis)
	VCALL_0(Vector3, max_axis)
	VCALL_0(Vector3, length)
	VCALL_0(Vector3, length_squared)
	// Scaled by the reciprocal of the length, not divided by it: scripts get
	// v * (1 / length) to the last bit, and a zero vector stays zero.
	static void _call_Vector3_normalized(Variant &r_ret, Variant &p_self, const Variant **) {
		const Vector3 &v = self<Vector3>(p_self);
		real_t l = v.length();
		// For (3, 0, 4) the length is 5 and the factor 0.2, which gives about (0.6, 0, 0.8). The
		// comparison with 0 is exact, so a very short vector is still scaled.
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
	// The arc cosine of the quotient, left unclamped: parallel vectors whose
	// quotient rounds past 1 give NaN, never a made-up 0.
	static void _call_Vector3_angle_to(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Vector3 &v = self<Vector3>(p_self);
		Vector3 to = *p_args[0];
		// The dot product over the product of the lengths, with one square root for both, taken in
		// double. For (1, 0, 0) and (0, 2, 0) that is 0 / sqrt(1 * 4) = 0, and the arc cosine
		// gives about 1.5708. A zero vector makes it 0 / 0, which is NaN.
		double q = (double)v.dot(to) / Math::sqrt((double)v.length_squared() * (double)to.length_squared());
		r_ret = (real_t)Math::acos(q);
	}
	VCALL_1(Vector3, slide, Vector3)
	VCALL_1(Vector3, reflect, Vector3)

	/* Plane. The intersections give NIL, not a zero vector, without a point. */
	VCALL_0(Plane, normalized)
	VCALL_0(Plane, center)
	VCALL_0(Plane, get_any_point)
	VCALL_1(Plane, is_point_over, Vector3)
	VCALL_1(Plane, distance_to, Vector3)
	VCALL_2(Plane, has_point, Vector3, float)
	VCALL_1(Plane, project, Vector3)
	static void _call_Plane_intersect_3(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		Vector3 point;
		// The operation reports by its return value whether there is a point; only then is the
		// local read. A script tells "no point" from a point at the origin by testing for NIL.
		if (self<Plane>(p_self).intersect_3(p_args[0]->operator Plane(), p_args[1]->operator Plane(), &point))
			r_ret = point;
		else
			r_ret = Variant();
	}
	static void _call_Plane_intersects_ray(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		Vector3 point;
		if (self<Plane>(p_self).intersects_ray(p_args[0]->operator Vector3(), p_args[1]->operator Vector3(), &point))
			r_ret = point;
		else
			r_ret = Variant();
	}
	static void _call_Plane_intersects_segment(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		Vector3 point;
		if (self<Plane>(p_self).intersects_segment(p_args[0]->operator Vector3(), p_args[1]->operator Vector3(), &point))
			r_ret = point;
		else
			r_ret = Variant();
	}

	/* Quat. */
	VCALL_0(Quat, length)
	VCALL_0(Quat, length_squared)
	VCALL_0(Quat, normalized)
	VCALL_0(Quat, inverse)
	VCALL_1(Quat, dot, Quat)
	// self * (v, 0) written out, then times the inverse: a quaternion that is
	// not of unit length scales as it turns.
	static void _call_Quat_xform(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Quat &s = self<Quat>(p_self);
		Vector3 v = *p_args[0];
		// Worked through for s = (0, 0, 0.7071, 0.7071), a quarter turn about z, and v = (1, 0,
		// 0): q is (0.7071, 0.7071, 0, 0), and after the inverse has been applied the vector part
		// is (0, 1, 0).
		Quat q(s.w * v.x + s.y * v.z - s.z * v.y,
		        s.w * v.y + s.z * v.x - s.x * v.z,
		        s.w * v.z + s.x * v.y - s.y * v.x,
		        -s.x * v.x - s.y * v.y - s.z * v.z);
		// Multiplied from the right: quaternion products depend on their order, and the other side
		// would give a different vector.
		q *= s.inverse();
		r_ret = Vector3(q.x, q.y, q.z);
	}
	VCALL_2(Quat, slerp, Quat, float)
	VCALL_2(Quat, slerpni, Quat, float)
	VCALL_4(Quat, cubic_slerp, Quat, Quat, Quat, float)

	/* Color. The packings give the int with the same 32 bits. */
	VCALL_0(Color, to_32)
	VCALL_0(Color, to_ARGB32)
	VCALL_0(Color, gray)
	VCALL_0(Color, inverted)
	VCALL_0(Color, contrasted)
	// Unclamped: a fraction outside 0..1 extrapolates, alpha included.
	static void _call_Color_linear_interpolate(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Color &c = self<Color>(p_self);
		Color b = *p_args[0];
		float t = *p_args[1];
		// t = 0 gives the color itself and t = 1 gives b. With a red of 0.2 here and 0.6 in b, t =
		// 1.5 gives 0.2 + 1.5 * 0.4 = 0.8.
		r_ret = Color(c.r + t * (b.r - c.r), c.g + t * (b.g - c.g), c.b + t * (b.b - c.b), c.a + t * (b.a - c.a));
	}
	// In single precision; a result alpha of 0 gives all four channels 0.
	static void _call_Color_blend(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Color &c = self<Color>(p_self);
		Color over = *p_args[0];
		// The argument lies on top. For opaque red (1, 0, 0, 1) under blue (0, 0, 1, 0.5): sa is
		// 0.5, the result alpha 1 * 0.5 + 0.5 = 1, and the channels become (0.5, 0, 0.5).
		float sa = 1.0f - over.a;
		float a = c.a * sa + over.a;
		// Two fully transparent colors end here. Going on would divide by this alpha.
		if (a == 0) {
			r_ret = Color(0, 0, 0, 0);
			return;
		}
		// Each channel is weighted by its own alpha and then divided by the result's, so the color
		// handed back is not premultiplied.
		r_ret = Color((c.r * c.a * sa + over.r * over.a) / a,
		        (c.g * c.a * sa + over.g * over.a) / a,
		        (c.b * c.a * sa + over.b * over.a) / a, a);
	}
	VCALL_1(Color, to_html, bool)

	/* Image. The rows whose non-int argument stores the int 0 as its default
	 * get it through the conversions: Vector2(0, 0), the empty Rect2, "0". */
	static void _call_Image_get_format(Variant &r_ret, Variant &p_self, const Variant **) {
		// The enum goes back to the script as its number, the same one the FORMAT_ constants
		// registered below carry.
		r_ret = (int)self<Image>(p_self).get_format();
	}
	VCALL_0(Image, get_width)
	VCALL_0(Image, get_height)
	VCALL_0(Image, empty)
	VCALL_3(Image, get_pixel, int, int, int)
	VCALL_P4(Image, put_pixel, int, int, Color, int)
	VCALL_3(Image, brushed, Image, Image, Vector2)
	static void _call_Image_load(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		// The error code is the result, as an int. A failing load is thus not a call error:
		// r_error stays CALL_OK and the script has to look at the number.
		r_ret = (int)self<Image>(p_self).load(p_args[0]->operator String());
	}
	static void _call_Image_save_png(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = (int)self<Image>(p_self).save_png(p_args[0]->operator String());
	}
	VCALL_P3(Image, brush_transfer, Image, Image, Vector2)
	VCALL_0(Image, get_used_rect)
	VCALL_1(Image, get_rect, Rect2)
	VCALL_1(Image, compressed, int)
	VCALL_0(Image, decompressed)
	VCALL_3(Image, resized, int, int, int)
	VCALL_0(Image, get_data)
	VCALL_P3(Image, blit_rect, Image, Rect2, Vector2)
	VCALL_1(Image, converted, int)
	VCALL_P0(Image, fix_alpha_edges)

	/* RID: the id's 32 bits as an int. */
	VCALL_0(RID, get_id)

	/* NodePath: names come back as Strings. */
	VCALL_0(NodePath, is_absolute)
	VCALL_0(NodePath, get_name_count)
	static void _call_NodePath_get_name(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		// Converted to String so that the value handed back has the type the row announces.
		r_ret = String(self<NodePath>(p_self).get_name(p_args[0]->operator int()));
	}
	VCALL_0(NodePath, get_subname_count)
	static void _call_NodePath_get_subname(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = String(self<NodePath>(p_self).get_subname(p_args[0]->operator int()));
	}
	static void _call_NodePath_get_property(Variant &r_ret, Variant &p_self, const Variant **) {
		r_ret = String(self<NodePath>(p_self).get_property());
	}
	VCALL_0(NodePath, is_empty)

	/* Dictionary. */
	VCALL_0(Dictionary, size)
	VCALL_0(Dictionary, empty)
	VCALL_P0(Dictionary, clear)
	static void _call_Dictionary_has(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		// The key passes as a Variant of whatever type it has. The row gives it the type NIL for
		// that reason, and no int check applies to it.
		r_ret = self<Dictionary>(p_self).has(*p_args[0]);
	}
	VCALL_1(Dictionary, has_all, Array)
	static void _call_Dictionary_erase(Variant &, Variant &p_self, const Variant **p_args) {
		self<Dictionary>(p_self).erase(*p_args[0]);
	}
	VCALL_0(Dictionary, hash)
	VCALL_0(Dictionary, keys)
	VCALL_0(Dictionary, values)
	static void _call_Dictionary_parse_json(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		// The parser's error code goes back as an int, while the dictionary held by the value is
		// the one acted on.
		r_ret = (int)self<Dictionary>(p_self).parse_json(p_args[0]->operator String());
	}
	VCALL_0(Dictionary, to_json)

	/* Array. A change in place reaches other values only when the array was
	 * created shared. Variant arguments pass as they are. */
	VCALL_0(Array, size)
	VCALL_0(Array, empty)
	VCALL_P0(Array, clear)
	VCALL_0(Array, hash)
	static void _call_Array_push_back(Variant &, Variant &p_self, const Variant **p_args) {
		self<Array>(p_self).push_back(*p_args[0]);
	}
	static void _call_Array_push_front(Variant &, Variant &p_self, const Variant **p_args) {
		self<Array>(p_self).push_front(*p_args[0]);
	}
	static void _call_Array_append(Variant &, Variant &p_self, const Variant **p_args) {
		// append is a second name for push_back and runs the same operation. The pool arrays below
		// have both names as well.
		self<Array>(p_self).push_back(*p_args[0]);
	}
	static void _call_Array_resize(Variant &, Variant &p_self, const Variant **p_args) {
		// Any result of the resize is dropped, and the script gets NIL.
		self<Array>(p_self).resize(p_args[0]->operator int());
	}
	static void _call_Array_insert(Variant &, Variant &p_self, const Variant **p_args) {
		// Position first, then the element. Only the position is an int argument, so only it is
		// refused when it is a float no int holds.
		self<Array>(p_self).insert(p_args[0]->operator int(), *p_args[1]);
	}
	VCALL_P1(Array, remove, int)
	static void _call_Array_erase(Variant &, Variant &p_self, const Variant **p_args) {
		self<Array>(p_self).erase(*p_args[0]);
	}
	static void _call_Array_find(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = self<Array>(p_self).find(*p_args[0], p_args[1]->operator int());
	}
	static void _call_Array_rfind(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = self<Array>(p_self).rfind(*p_args[0], p_args[1]->operator int());
	}
	static void _call_Array_find_last(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = self<Array>(p_self).find_last(*p_args[0]);
	}
	static void _call_Array_count(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = self<Array>(p_self).count(*p_args[0]);
	}
	static void _call_Array_has(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = self<Array>(p_self).has(*p_args[0]);
	}
	VCALL_0(Array, pop_back)
	VCALL_0(Array, pop_front)
	VCALL_P0(Array, sort)
	static void _call_Array_sort_custom(Variant &, Variant &p_self, const Variant **p_args) {
		// Takes the object and the name of the method on it that compares. The name arrives as a
		// String and is made a StringName just for this call.
		self<Array>(p_self).sort_custom(p_args[0]->operator Object *(), StringName(p_args[1]->operator String()));
	}
	VCALL_P0(Array, invert)
	VCALL_0(Array, is_shared)

	/* The pool arrays: the same nine rows for every element type, each
	 * element argument converted by its type's conversion. append_array
	 * converts its argument before the value changes, so appending a pool
	 * to itself repeats its old content. */
#define VCALL_POOL(m_name, m_pool, m_elem)                                                                 \
	static void _call_##m_name##_size(Variant &r_ret, Variant &p_self, const Variant **) {                 \
		r_ret = self<m_pool>(p_self).size();                                                               \
	}                                                                                                      \
	static void _call_##m_name##_set(Variant &, Variant &p_self, const Variant **p_args) {                 \
		self<m_pool>(p_self).set(p_args[0]->operator int(), p_args[1]->operator m_elem());                 \
	}                                                                                                      \
	static void _call_##m_name##_push_back(Variant &, Variant &p_self, const Variant **p_args) {           \
		self<m_pool>(p_self).push_back(p_args[0]->operator m_elem());                                      \
	}                                                                                                      \
	static void _call_##m_name##_append(Variant &, Variant &p_self, const Variant **p_args) {              \
		self<m_pool>(p_self).push_back(p_args[0]->operator m_elem());                                      \
	}                                                                                                      \
	static void _call_##m_name##_append_array(Variant &, Variant &p_self, const Variant **p_args) {        \
		m_pool array = p_args[0]->operator m_pool();                                                       \
		self<m_pool>(p_self).append_array(array);                                                          \
	}                                                                                                      \
	static void _call_##m_name##_remove(Variant &, Variant &p_self, const Variant **p_args) {              \
		self<m_pool>(p_self).remove(p_args[0]->operator int());                                            \
	}                                                                                                      \
	static void _call_##m_name##_insert(Variant &r_ret, Variant &p_self, const Variant **p_args) {         \
		r_ret = (int)self<m_pool>(p_self).insert(p_args[0]->operator int(), p_args[1]->operator m_elem()); \
	}                                                                                                      \
	static void _call_##m_name##_resize(Variant &, Variant &p_self, const Variant **p_args) {              \
		self<m_pool>(p_self).resize(p_args[0]->operator int());                                            \
	}                                                                                                      \
	static void _call_##m_name##_invert(Variant &, Variant &p_self, const Variant **) {                    \
		self<m_pool>(p_self).invert();                                                                     \
	}

	VCALL_POOL(ByteArray, ByteArray, unsigned char)
	VCALL_POOL(IntArray, IntArray, int)
	VCALL_POOL(RealArray, RealArray, float)
	VCALL_POOL(StringArray, StringArray, String)
	VCALL_POOL(Vector2Array, Vector2Array, Vector2)
	VCALL_POOL(Vector3Array, Vector3Array, Vector3)
	VCALL_POOL(ColorArray, ColorArray, Color)
#undef VCALL_POOL

	static void _call_ByteArray_subarray(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = self<ByteArray>(p_self).subarray(p_args[0]->operator int(), p_args[1]->operator int());
	}
	// Up to the first zero byte, each byte a character of its signed value.
	static void _call_ByteArray_get_string_from_ascii(Variant &r_ret, Variant &p_self, const Variant **) {
		// Reads through a reference, so the pool itself is not copied. An empty one skips the
		// whole block and gives the empty String.
		const ByteArray &bytes = self<ByteArray>(p_self);
		int n = bytes.size();
		String s;
		if (n > 0) {
			CharString chars;
			// One more than the pool holds, for the terminator. If the room cannot be had, the
			// result is the empty String and not part of the text.
			if (chars.resize(n + 1) != OK) {
				r_ret = s;
				return;
			}
			ByteArray::Read r = bytes.read();
			char *dst = chars.ptr();
			memcpy(dst, r.ptr(), n);
			// The pool's bytes need not contain a zero, and the assignment below reads up to one:
			// without this it could run past the end of the buffer.
			dst[n] = 0;
			s = chars.get_data();
		}
		r_ret = s;
	}
	// Malformed input is reported by the decoder and gives the empty String.
	static void _call_ByteArray_get_string_from_utf8(Variant &r_ret, Variant &p_self, const Variant **) {
		const ByteArray &bytes = self<ByteArray>(p_self);
		int n = bytes.size();
		String s;
		if (n > 0) {
			ByteArray::Read r = bytes.read();
			// The length is passed along, so the bytes need no terminator and are not copied
			// first. The Read has to stay in scope until the text has been parsed, as the pointer
			// comes from it.
			s.parse_utf8((const char *)r.ptr(), n);
		}
		r_ret = s;
	}

	/* AABB. The box tests are written out here with face rules of their own:
	 * the far faces are strict for encloses and a shared face is no overlap. */
	VCALL_0(AABB, get_area)
	static void _call_AABB_has_no_area(Variant &r_ret, Variant &p_self, const Variant **) {
		const Vector3 &s = self<AABB>(p_self).size;
		// One flat side is enough here, while has_no_surface asks for all three. A box of size (1,
		// 1, 0) has no area by this test but does have a surface.
		r_ret = (double)s.x <= 0.00001 || (double)s.y <= 0.00001 || (double)s.z <= 0.00001;
	}
	static void _call_AABB_has_no_surface(Variant &r_ret, Variant &p_self, const Variant **) {
		const Vector3 &s = self<AABB>(p_self).size;
		r_ret = (double)s.x <= 0.00001 && (double)s.y <= 0.00001 && (double)s.z <= 0.00001;
	}
	static void _call_AABB_intersects(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const AABB &a = self<AABB>(p_self);
		AABB b = *p_args[0];
		Vector3 ae = a.pos + a.size, be = b.pos + b.size;
		// Written as the negation of "apart on some axis". Boxes from 0 to 1 and from 1 to 2 along
		// x are apart, since 1 <= 1 holds, whatever their other axes do.
		r_ret = !(a.pos.x >= be.x || ae.x <= b.pos.x ||
		        a.pos.y >= be.y || ae.y <= b.pos.y ||
		        a.pos.z >= be.z || ae.z <= b.pos.z);
	}
	static void _call_AABB_encloses(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const AABB &a = self<AABB>(p_self);
		AABB b = *p_args[0];
		Vector3 ae = a.pos + a.size, be = b.pos + b.size;
		// As with Rect2, near faces may coincide and far faces may not, so a box does not enclose
		// itself.
		r_ret = b.pos.x >= a.pos.x && b.pos.y >= a.pos.y && b.pos.z >= a.pos.z &&
		        ae.x > be.x && ae.y > be.y && ae.z > be.z;
	}
	VCALL_1(AABB, merge, AABB)
	VCALL_1(AABB, intersection, AABB)
	VCALL_1(AABB, intersects_plane, Plane)
	static void _call_AABB_intersects_segment(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		r_ret = self<AABB>(p_self).intersects_segment(p_args[0]->operator Vector3(), p_args[1]->operator Vector3());
	}
	static void _call_AABB_has_point(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const AABB &a = self<AABB>(p_self);
		Vector3 p = *p_args[0];
		Vector3 e = a.pos + a.size;
		// All six faces count as inside, unlike Rect2.has_point, where the far edges are out. A
		// box from 0 to 2 on each axis contains (2, 2, 2).
		r_ret = p.x >= a.pos.x && p.y >= a.pos.y && p.z >= a.pos.z && p.x <= e.x && p.y <= e.y && p.z <= e.z;
	}
	// The corner lowest along dir: a zero component takes the far side.
	static void _call_AABB_get_support(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const AABB &a = self<AABB>(p_self);
		Vector3 dir = *p_args[0];
		// The corner is found as the centre plus or minus half the size. For a box from 0 to 2 and
		// dir (1, -1, 0), centre and half are both 1 on each axis, which gives (0, 2, 2): the low
		// side for x, the high side for y and for the zero.
		Vector3 half = a.size * 0.5f;
		Vector3 ofs = a.pos + half;
		r_ret = Vector3(dir.x > 0 ? ofs.x - half.x : ofs.x + half.x,
		        dir.y > 0 ? ofs.y - half.y : ofs.y + half.y,
		        dir.z > 0 ? ofs.z - half.z : ofs.z + half.z);
	}
	VCALL_0(AABB, get_longest_axis)
	VCALL_0(AABB, get_longest_axis_index)
	VCALL_0(AABB, get_longest_axis_size)
	VCALL_0(AABB, get_shortest_axis)
	VCALL_0(AABB, get_shortest_axis_index)
	VCALL_0(AABB, get_shortest_axis_size)
	VCALL_1(AABB, expand, Vector3)
	VCALL_1(AABB, grow, float)
	VCALL_1(AABB, get_endpoint, int)

	/* Matrix32. The transforming rows act on the exact type of their
	 * argument and give NIL for any other, without a report. */
	VCALL_0(Matrix32, inverse)
	VCALL_0(Matrix32, affine_inverse)
	VCALL_0(Matrix32, get_rotation)
	static void _call_Matrix32_get_origin(Variant &r_ret, Variant &p_self, const Variant **) {
		// The third element is the origin, the same one the member "o" and index 2 reach.
		r_ret = self<Matrix32>(p_self).elements[2];
	}
	VCALL_0(Matrix32, get_scale)
	VCALL_0(Matrix32, orthonormalized)
	VCALL_1(Matrix32, rotated, float)
	VCALL_1(Matrix32, scaled, Vector2)
	VCALL_1(Matrix32, translated, Vector2)
	static void _call_Matrix32_xform(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Variant &v = *p_args[0];
		// Switching on the stored type keeps the Variant conversions out: an argument of any other
		// type is not read as a vector. The call itself still counts as CALL_OK, so a caller
		// notices the mismatch only by the NIL.
		switch (v.type) {
			case Variant::VECTOR2: r_ret = self<Matrix32>(p_self).xform(*v._get<Vector2>()); return;
			case Variant::RECT2: r_ret = self<Matrix32>(p_self).xform(*v._get<Rect2>()); return;
			default: r_ret = Variant(); return;
		}
	}
	static void _call_Matrix32_xform_inv(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Variant &v = *p_args[0];
		switch (v.type) {
			case Variant::VECTOR2: r_ret = self<Matrix32>(p_self).xform_inv(*v._get<Vector2>()); return;
			case Variant::RECT2: r_ret = self<Matrix32>(p_self).xform_inv(*v._get<Rect2>()); return;
			default: r_ret = Variant(); return;
		}
	}
	static void _call_Matrix32_basis_xform(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Variant &v = *p_args[0];
		// Takes a Vector2 alone: a Rect2, which xform accepts, gives NIL here.
		if (v.type == Variant::VECTOR2)
			r_ret = self<Matrix32>(p_self).basis_xform(*v._get<Vector2>());
		else
			r_ret = Variant();
	}
	static void _call_Matrix32_basis_xform_inv(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Variant &v = *p_args[0];
		if (v.type == Variant::VECTOR2)
			r_ret = self<Matrix32>(p_self).basis_xform_inv(*v._get<Vector2>());
		else
			r_ret = Variant();
	}
	VCALL_2(Matrix32, interpolate_with, Matrix32, float)

	/* Matrix3. */
	VCALL_0(Matrix3, inverse)
	VCALL_0(Matrix3, transposed)
	VCALL_0(Matrix3, orthonormalized)
	// Expanded along the first column, in this order.
	static void _call_Matrix3_determinant(Variant &r_ret, Variant &p_self, const Variant **) {
		const Vector3 *r = self<Matrix3>(p_self).elements;
		// For a diagonal of 2, 3 and 4 with zeros elsewhere only the first line counts: 2 * (3 * 4
		// - 0) = 24. In floating point the grouping decides the last bits, so rearranging the
		// terms can change the results scripts see.
		r_ret = r[0].x * (r[1].y * r[2].z - r[2].y * r[1].z) +
		        r[1].x * (r[2].y * r[0].z - r[2].z * r[0].y) +
		        r[2].x * (r[0].y * r[1].z - r[0].z * r[1].y);
	}
	VCALL_2(Matrix3, rotated, Vector3, float)
	VCALL_1(Matrix3, scaled, Vector3)
	VCALL_0(Matrix3, get_scale)
	VCALL_0(Matrix3, get_euler)
	VCALL_1(Matrix3, tdotx, Vector3)
	VCALL_1(Matrix3, tdoty, Vector3)
	VCALL_1(Matrix3, tdotz, Vector3)
	VCALL_1(Matrix3, xform, Vector3)
	VCALL_1(Matrix3, xform_inv, Vector3)
	VCALL_0(Matrix3, get_orthogonal_index)

	/* Transform: the same dispatch as Matrix32's on points, planes and boxes. */
	VCALL_0(Transform, inverse)
	VCALL_0(Transform, affine_inverse)
	VCALL_0(Transform, orthonormalized)
	VCALL_2(Transform, rotated, Vector3, float)
	VCALL_1(Transform, scaled, Vector3)
	VCALL_1(Transform, translated, Vector3)
	VCALL_2(Transform, looking_at, Vector3, Vector3)
	static void _call_Transform_xform(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Variant &v = *p_args[0];
		// The result has the type of the argument: a point, a plane or a box. The box payload is
		// reached through its pointer, because AABB is one of the boxed types.
		switch (v.type) {
			case Variant::VECTOR3: r_ret = self<Transform>(p_self).xform(*v._get<Vector3>()); return;
			case Variant::PLANE: r_ret = self<Transform>(p_self).xform(*v._get<Plane>()); return;
			case Variant::_AABB: r_ret = self<Transform>(p_self).xform(*v._data._aabb); return;
			default: r_ret = Variant(); return;
		}
	}
	static void _call_Transform_xform_inv(Variant &r_ret, Variant &p_self, const Variant **p_args) {
		const Variant &v = *p_args[0];
		switch (v.type) {
			case Variant::VECTOR3: r_ret = self<Transform>(p_self).xform_inv(*v._get<Vector3>()); return;
			case Variant::PLANE: r_ret = self<Transform>(p_self).xform_inv(*v._get<Plane>()); return;
			case Variant::_AABB: r_ret = self<Transform>(p_self).xform_inv(*v._data._aabb); return;
			default: r_ret = Variant(); return;
		}
	}

	/* InputEvent: the queries and set_as_action act on the event held by the
	 * value; the action ones go through the input map. */
	VCALL_0(InputEvent, is_pressed)
	VCALL_1(InputEvent, is_action, String)
	VCALL_1(InputEvent, is_action_pressed, String)
	VCALL_1(InputEvent, is_action_released, String)
	VCALL_0(InputEvent, is_echo)
	static void _call_InputEvent_set_as_action(Variant &, Variant &p_self, const Variant **p_args) {
		// Alters the event inside the value. The arguments convert to the action's name and its
		// pressed state, and the result stays NIL.
		self<InputEvent>(p_self).set_as_action(*p_args[0], *p_args[1]);
	}

#undef VCALL_0
#undef VCALL_1
#undef VCALL_2
#undef VCALL_3
#undef VCALL_4
#undef VCALL_P0
#undef VCALL_P1
#undef VCALL_P3
#undef VCALL_P4

	/* Constructors taking two or more arguments; each argument converted. */
	static void Vector2_init1(Variant &r_ret, const Variant **p_args) {
		// construct has already checked that each argument converts to its registered type, so the
		// implicit conversions in these functions meet suitable values only.
		r_ret = Vector2(*p_args[0], *p_args[1]);
	}
	static void Rect2_init1(Variant &r_ret, const Variant **p_args) {
		r_ret = Rect2(*p_args[0], *p_args[1]);
	}
	static void Rect2_init2(Variant &r_ret, const Variant **p_args) {
		// Four numbers in the order x, y, width, height, as the row names them; the constructor
		// above takes the same rectangle as two vectors.
		r_ret = Rect2(*p_args[0], *p_args[1], *p_args[2], *p_args[3]);
	}
	static void Matrix32_init2(Variant &r_ret, const Variant **p_args) {
		r_ret = Matrix32(p_args[0]->operator float(), p_args[1]->operator Vector2());
	}
	static void Matrix32_init3(Variant &r_ret, const Variant **p_args) {
		Matrix32 m;
		// The three vectors are stored as given: both axes, then the origin. Nothing is
		// normalised, so skewed or scaled axes stay as they are.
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
		// The order of the points decides the side. (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, -1,
		// 0) x (-1, 0, 0) = (0, 0, -1); with the last two swapped the normal is (0, 0, 1).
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
		// Reads exactly three arguments, so Matrix3_init1 and Transform_init1 can share it; the
		// latter takes its origin from the fourth.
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
		// By now construct has refused a float that no int holds, so this conversion yields a real
		// number of the caller's, which may still lie outside the formats: both -1 and one past
		// the last go on as FORMAT_MAX.
		int format = *p_args[3];
		Image::Format f = (format >= 0 && format < Image::FORMAT_MAX) ? (Image::Format)format : Image::FORMAT_MAX;
		r_ret = Image(*p_args[0], *p_args[1], p_args[2]->operator bool(), f);
	}
};

// Null from the start, since the initialiser is a constant: a lookup that runs before registration
// sees "no tables" and not an indeterminate pointer.
_VariantCall::TypeFunc *_VariantCall::type_funcs = nullptr;
_VariantCall::ConstructFunc *_VariantCall::construct_funcs = nullptr;
_VariantCall::ConstantData *_VariantCall::constant_data = nullptr;

// Builds one row and stores it under the type and the name. The arrays must exist already, as the
// type indexes them directly. The number of named arguments decides arg_count, while the defaults
// are taken as given.
void _VariantCall::addfunc(Variant::Type p_type, Variant::Type p_return, const StringName &p_name, VariantFunc p_func, const Vector<Variant> &p_defaultarg, const Arg &p_argtype1, const Arg &p_argtype2, const Arg &p_argtype3, const Arg &p_argtype4, const Arg &p_argtype5) {
	FuncData funcdata;
	funcdata.func = p_func;
	funcdata.default_args = p_defaultarg;
	funcdata.return_type = p_return;

	// Gathers the five parameters so that a loop can walk them. They are references that last for
	// this call only; what is needed of them is copied below.
	const Arg *args[MAX_ARGS] = { &p_argtype1, &p_argtype2, &p_argtype3, &p_argtype4, &p_argtype5 };
	for (int i = 0; i < MAX_ARGS; i++) {
		// The first unnamed parameter ends the list, whether its name is the null StringName or
		// one made from an empty text. The unused parameters hold the default Arg and so stop the
		// loop.
		if (!args[i]->name || String(args[i]->name) == "")
			break;
		funcdata.arg_types.push_back(args[i]->type);
		funcdata.arg_names.push_back(args[i]->name);
		// Only INT sets a bit. An argument declared NIL takes any value and one declared REAL
		// takes any float, so neither is limited to what an int holds.
		if (args[i]->type == Variant::INT)
			funcdata.int_args |= 1u << i;
	}
	funcdata.arg_count = funcdata.arg_types.size();
	// Stored as a copy under the name; an earlier row of the same type and name would be
	// overwritten without a report.
	type_funcs[p_type].functions[p_name] = funcdata;
}

// Works like addfunc for constructors, without defaults. It appends and does not compare with the
// entries already there: two constructors of one type with equal counts would leave the second out
// of reach, because construct stops at the first that fits.
void _VariantCall::add_constructor(VariantConstructFunc p_func, const Variant::Type p_type, const String &p_name1, const Variant::Type p_type1, const String &p_name2, const Variant::Type p_type2, const String &p_name3, const Variant::Type p_type3, const String &p_name4, const Variant::Type p_type4) {
	ConstructData cd;
	cd.func = p_func;
	const String *names[MAX_CONSTRUCT_ARGS] = { &p_name1, &p_name2, &p_name3, &p_name4 };
	const Variant::Type types[MAX_CONSTRUCT_ARGS] = { p_type1, p_type2, p_type3, p_type4 };
	for (int i = 0; i < MAX_CONSTRUCT_ARGS; i++) {
		// An empty name ends the list, as in addfunc, so arg_count comes out as the number of
		// named pairs at the front.
		if (names[i]->empty())
			break;
		cd.arg_names.push_back(*names[i]);
		cd.arg_types.push_back(types[i]);
	}
	cd.arg_count = cd.arg_types.size();
	construct_funcs[p_type].constructors.push_back(cd);
}

// The name is the key within its type, so the same name may have another value under another type.
// Adding it twice for one type keeps the later value.
void _VariantCall::add_constant(Variant::Type p_type, const StringName &p_name, int p_value) {
	constant_data[p_type].value[p_name] = p_value;
}

// Variant's name for a type and the C++ class are given apart because they differ, as in RAW_ARRAY
// and ByteArray. The script name is made from the wrapper's own name, so the two cannot drift
// apart. The defaults come last as one varray(...), whose parentheses keep its commas from
// splitting the macro's arguments.
#define ADDFUNC0(m_vtype, m_ret, m_class, m_method, m_defarg) \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg)
#define ADDFUNC1(m_vtype, m_ret, m_class, m_method, m_arg1, m_argname1, m_defarg) \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg, _VariantCall::Arg(Variant::m_arg1, _scs_create(m_argname1)))
#define ADDFUNC2(m_vtype, m_ret, m_class, m_method, m_arg1, m_argname1, m_arg2, m_argname2, m_defarg) \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg, _VariantCall::Arg(Variant::m_arg1, _scs_create(m_argname1)), _VariantCall::Arg(Variant::m_arg2, _scs_create(m_argname2)))
#define ADDFUNC3(m_vtype, m_ret, m_class, m_method, m_arg1, m_argname1, m_arg2, m_argname2, m_arg3, m_argname3, m_defarg)                                                                                                                                           \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg, _VariantCall::Arg(Variant::m_arg1, _scs_create(m_argname1)), _VariantCall::Arg(Variant::m_arg2, _scs_create(m_argname2)), \
	        _VariantCall::Arg(Variant::m_arg3, _scs_create(m_argname3)))
#define ADDFUNC4(m_vtype, m_ret, m_class, m_method, m_arg1, m_argname1, m_arg2, m_argname2, m_arg3, m_argname3, m_arg4, m_argname4, m_defarg)                                                                                                                       \
	_VariantCall::addfunc(Variant::m_vtype, Variant::m_ret, _scs_create(#m_method), _VariantCall::_call_##m_class##_##m_method, m_defarg, _VariantCall::Arg(Variant::m_arg1, _scs_create(m_argname1)), _VariantCall::Arg(Variant::m_arg2, _scs_create(m_argname2)), \
	        _VariantCall::Arg(Variant::m_arg3, _scs_create(m_argname3)), _VariantCall::Arg(Variant::m_arg4, _scs_create(m_argname4)))

/* Each type's rows in registration order, the types in the order below. */
static void _register_methods() {
	// A row reads: type, result type, class, method, then type and name of each argument, and at
	// the end the defaults. An empty varray() makes all arguments required.
	ADDFUNC1(STRING, INT, String, casecmp_to, STRING, "to", varray());
	ADDFUNC1(STRING, INT, String, nocasecmp_to, STRING, "to", varray());
	ADDFUNC0(STRING, INT, String, length, varray());
	ADDFUNC2(STRING, STRING, String, substr, INT, "from", INT, "len", varray());
	// The default belongs to the last argument, so "from" may be left out and "what" may not. The
	// int mask is 0b10, which leaves the text argument unchecked.
	ADDFUNC2(STRING, INT, String, find, STRING, "what", INT, "from", varray(0));
	ADDFUNC1(STRING, INT, String, find_last, STRING, "what", varray());
	ADDFUNC2(STRING, INT, String, findn, STRING, "what", INT, "from", varray(0));
	// The searches backwards store -1 as their start, those forwards 0.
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
	// Both arguments have defaults. A call with one argument sets "left" and keeps "right" at
	// true; to change "right" alone both must be given.
	ADDFUNC2(STRING, STRING, String, strip_edges, BOOL, "left", BOOL, "right", varray(true, true));
	ADDFUNC0(STRING, STRING, String, extension, varray());
	ADDFUNC0(STRING, STRING, String, basename, varray());
	ADDFUNC1(STRING, STRING, String, plus_file, STRING, "file", varray());
	ADDFUNC1(STRING, INT, String, ord_at, INT, "at", varray());
	// NIL as the result type marks a method that works on the value in place, and
	// get_method_return_type then reports that there is no return.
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
	// No defaults, so all four arguments are needed: with three, the call fails and the error
	// names 4 as the count expected.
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
	// A single number here, where Vector2.snapped takes a vector with a step for each axis.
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

	ADDFUNC0(PLANE, PLANE, Plane, normalized, varray());
	ADDFUNC0(PLANE, VECTOR3, Plane, center, varray());
	ADDFUNC0(PLANE, VECTOR3, Plane, get_any_point, varray());
	ADDFUNC1(PLANE, BOOL, Plane, is_point_over, VECTOR3, "point", varray());
	ADDFUNC1(PLANE, REAL, Plane, distance_to, VECTOR3, "point", varray());
	// The tolerance is the only optional argument: has_point(p) uses 0.00001.
	ADDFUNC2(PLANE, BOOL, Plane, has_point, VECTOR3, "point", REAL, "epsilon", varray(0.00001));
	ADDFUNC1(PLANE, VECTOR3, Plane, project, VECTOR3, "point", varray());
	// The three intersection rows announce VECTOR3, yet their wrappers give NIL when there is no
	// point. A caller that goes by the announced type has to allow for that.
	ADDFUNC2(PLANE, VECTOR3, Plane, intersect_3, PLANE, "b", PLANE, "c", varray());
	ADDFUNC2(PLANE, VECTOR3, Plane, intersects_ray, VECTOR3, "from", VECTOR3, "dir", varray());
	ADDFUNC2(PLANE, VECTOR3, Plane, intersects_segment, VECTOR3, "begin", VECTOR3, "end", varray());

	ADDFUNC0(QUAT, REAL, Quat, length, varray());
	ADDFUNC0(QUAT, REAL, Quat, length_squared, varray());
	ADDFUNC0(QUAT, QUAT, Quat, normalized, varray());
	ADDFUNC0(QUAT, QUAT, Quat, inverse, varray());
	ADDFUNC1(QUAT, REAL, Quat, dot, QUAT, "b", varray());
	ADDFUNC1(QUAT, VECTOR3, Quat, xform, VECTOR3, "v", varray());
	ADDFUNC2(QUAT, QUAT, Quat, slerp, QUAT, "b", REAL, "t", varray());
	ADDFUNC2(QUAT, QUAT, Quat, slerpni, QUAT, "b", REAL, "t", varray());
	ADDFUNC4(QUAT, QUAT, Quat, cubic_slerp, QUAT, "b", QUAT, "pre_a", QUAT, "post_b", REAL, "t", varray());

	ADDFUNC0(COLOR, INT, Color, to_32, varray());
	ADDFUNC0(COLOR, INT, Color, to_ARGB32, varray());
	ADDFUNC0(COLOR, REAL, Color, gray, varray());
	ADDFUNC0(COLOR, COLOR, Color, inverted, varray());
	ADDFUNC0(COLOR, COLOR, Color, contrasted, varray());
	ADDFUNC2(COLOR, COLOR, Color, linear_interpolate, COLOR, "b", REAL, "t", varray());
	ADDFUNC1(COLOR, COLOR, Color, blend, COLOR, "over", varray());
	// Called without an argument, the text includes the alpha.
	ADDFUNC1(COLOR, STRING, Color, to_html, BOOL, "with_alpha", varray(true));

	// The int 0 stands as the default of several arguments that are not ints,
	// and get_used_rect and decompressed store one default they never use.
	ADDFUNC0(IMAGE, INT, Image, get_format, varray());
	ADDFUNC0(IMAGE, INT, Image, get_width, varray());
	ADDFUNC0(IMAGE, INT, Image, get_height, varray());
	ADDFUNC0(IMAGE, BOOL, Image, empty, varray());
	ADDFUNC3(IMAGE, COLOR, Image, get_pixel, INT, "x", INT, "y", INT, "mipmap_level", varray(0));
	// The default fills the mipmap level only, so x, y and the color must be given. The ints are
	// arguments 0, 1 and 3, which makes the mask 1 + 2 + 8 = 11.
	ADDFUNC4(IMAGE, NIL, Image, put_pixel, INT, "x", INT, "y", COLOR, "color", INT, "mipmap_level", varray(0));
	ADDFUNC3(IMAGE, IMAGE, Image, brushed, IMAGE, "src", IMAGE, "brush", VECTOR2, "pos", varray(0));
	ADDFUNC1(IMAGE, INT, Image, load, STRING, "path", varray(0));
	ADDFUNC1(IMAGE, INT, Image, save_png, STRING, "path", varray(0));
	ADDFUNC3(IMAGE, NIL, Image, brush_transfer, IMAGE, "src", IMAGE, "brush", VECTOR2, "pos", varray(0));
	ADDFUNC0(IMAGE, RECT2, Image, get_used_rect, varray(0));
	ADDFUNC1(IMAGE, IMAGE, Image, get_rect, RECT2, "area", varray(0));
	ADDFUNC1(IMAGE, IMAGE, Image, compressed, INT, "format", varray(0));
	ADDFUNC0(IMAGE, IMAGE, Image, decompressed, varray(0));
	// All three are ints, so the mask is 7. Without "interpolation" the stored 1 is used, and the
	// two sizes have no default.
	ADDFUNC3(IMAGE, IMAGE, Image, resized, INT, "x", INT, "y", INT, "interpolation", varray(1));
	ADDFUNC0(IMAGE, RAW_ARRAY, Image, get_data, varray());
	ADDFUNC3(IMAGE, NIL, Image, blit_rect, IMAGE, "src", RECT2, "src_rect", VECTOR2, "dest", varray(0));
	ADDFUNC1(IMAGE, IMAGE, Image, converted, INT, "format", varray(0));
	ADDFUNC0(IMAGE, NIL, Image, fix_alpha_edges, varray());

	// The type's number is _RID while the class is RID, one of the cases for which the macros take
	// both names.
	ADDFUNC0(_RID, INT, RID, get_id, varray());

	ADDFUNC0(NODE_PATH, BOOL, NodePath, is_absolute, varray());
	ADDFUNC0(NODE_PATH, INT, NodePath, get_name_count, varray());
	ADDFUNC1(NODE_PATH, STRING, NodePath, get_name, INT, "idx", varray());
	ADDFUNC0(NODE_PATH, INT, NodePath, get_subname_count, varray());
	ADDFUNC1(NODE_PATH, STRING, NodePath, get_subname, INT, "idx", varray());
	ADDFUNC0(NODE_PATH, STRING, NodePath, get_property, varray());
	ADDFUNC0(NODE_PATH, BOOL, NodePath, is_empty, varray());

	ADDFUNC0(DICTIONARY, INT, Dictionary, size, varray());
	ADDFUNC0(DICTIONARY, BOOL, Dictionary, empty, varray());
	ADDFUNC0(DICTIONARY, NIL, Dictionary, clear, varray());
	// An argument of type NIL stands for any value. It sets no bit in the int mask, and the
	// wrapper passes the Variant on unconverted.
	ADDFUNC1(DICTIONARY, BOOL, Dictionary, has, NIL, "key", varray());
	ADDFUNC1(DICTIONARY, BOOL, Dictionary, has_all, ARRAY, "keys", varray());
	ADDFUNC1(DICTIONARY, NIL, Dictionary, erase, NIL, "key", varray());
	ADDFUNC0(DICTIONARY, INT, Dictionary, hash, varray());
	ADDFUNC0(DICTIONARY, ARRAY, Dictionary, keys, varray());
	ADDFUNC0(DICTIONARY, ARRAY, Dictionary, values, varray());
	ADDFUNC1(DICTIONARY, INT, Dictionary, parse_json, STRING, "json", varray());
	ADDFUNC0(DICTIONARY, STRING, Dictionary, to_json, varray());

	ADDFUNC0(ARRAY, INT, Array, size, varray());
	ADDFUNC0(ARRAY, BOOL, Array, empty, varray());
	ADDFUNC0(ARRAY, NIL, Array, clear, varray());
	ADDFUNC0(ARRAY, INT, Array, hash, varray());
	ADDFUNC1(ARRAY, NIL, Array, push_back, NIL, "value", varray());
	ADDFUNC1(ARRAY, NIL, Array, push_front, NIL, "value", varray());
	ADDFUNC1(ARRAY, NIL, Array, append, NIL, "value", varray());
	ADDFUNC1(ARRAY, NIL, Array, resize, INT, "pos", varray());
	ADDFUNC2(ARRAY, NIL, Array, insert, INT, "pos", NIL, "value", varray());
	ADDFUNC1(ARRAY, NIL, Array, remove, INT, "pos", varray());
	ADDFUNC1(ARRAY, NIL, Array, erase, NIL, "value", varray());
	// The searched value may be of any type, so only "from" is checked: the mask is 0b10. As with
	// String, the forward search starts at 0 and the backward one stores -1.
	ADDFUNC2(ARRAY, INT, Array, find, NIL, "what", INT, "from", varray(0));
	ADDFUNC2(ARRAY, INT, Array, rfind, NIL, "what", INT, "from", varray(-1));
	ADDFUNC1(ARRAY, INT, Array, find_last, NIL, "value", varray());
	ADDFUNC1(ARRAY, INT, Array, count, NIL, "value", varray());
	ADDFUNC1(ARRAY, BOOL, Array, has, NIL, "value", varray());
	ADDFUNC0(ARRAY, NIL, Array, pop_back, varray());
	ADDFUNC0(ARRAY, NIL, Array, pop_front, varray());
	ADDFUNC0(ARRAY, NIL, Array, sort, varray());
	// The object comes first and the method's name second, and both are required.
	ADDFUNC2(ARRAY, NIL, Array, sort_custom, OBJECT, "obj", STRING, "func", varray());
	ADDFUNC0(ARRAY, NIL, Array, invert, varray());
	ADDFUNC0(ARRAY, BOOL, Array, is_shared, varray());

	// The nine rows of every pool array, then the byte pool's three.
#define ADD_POOL_ROWS(m_vtype, m_name, m_elem_type, m_elem_name)                            \
	ADDFUNC0(m_vtype, INT, m_name, size, varray());                                         \
	ADDFUNC2(m_vtype, NIL, m_name, set, INT, "idx", m_elem_type, m_elem_name, varray());    \
	ADDFUNC1(m_vtype, NIL, m_name, push_back, m_elem_type, m_elem_name, varray());          \
	ADDFUNC1(m_vtype, NIL, m_name, append, m_elem_type, m_elem_name, varray());             \
	ADDFUNC1(m_vtype, NIL, m_name, append_array, m_vtype, "array", varray());               \
	ADDFUNC1(m_vtype, NIL, m_name, remove, INT, "idx", varray());                           \
	ADDFUNC2(m_vtype, INT, m_name, insert, INT, "idx", m_elem_type, m_elem_name, varray()); \
	ADDFUNC1(m_vtype, NIL, m_name, resize, INT, "idx", varray());                           \
	ADDFUNC0(m_vtype, NIL, m_name, invert, varray())

	// A byte is declared as INT, so the int check covers the element as well as the index: the
	// mask of set is 0b11. The quoted name is the one the method list shows for the element.
	ADD_POOL_ROWS(RAW_ARRAY, ByteArray, INT, "byte");
	ADDFUNC2(RAW_ARRAY, RAW_ARRAY, ByteArray, subarray, INT, "from", INT, "to", varray());
	ADDFUNC0(RAW_ARRAY, STRING, ByteArray, get_string_from_ascii, varray());
	ADDFUNC0(RAW_ARRAY, STRING, ByteArray, get_string_from_utf8, varray());
	ADD_POOL_ROWS(INT_ARRAY, IntArray, INT, "integer");
	// The element is REAL here, so set has the mask 0b01: its index is checked, and any float is
	// accepted as the element.
	ADD_POOL_ROWS(REAL_ARRAY, RealArray, REAL, "value");
	ADD_POOL_ROWS(STRING_ARRAY, StringArray, STRING, "string");
	ADD_POOL_ROWS(VECTOR2_ARRAY, Vector2Array, VECTOR2, "vector2");
	ADD_POOL_ROWS(VECTOR3_ARRAY, Vector3Array, VECTOR3, "vector3");
	ADD_POOL_ROWS(COLOR_ARRAY, ColorArray, COLOR, "color");
#undef ADD_POOL_ROWS

	ADDFUNC0(_AABB, REAL, AABB, get_area, varray());
	ADDFUNC0(_AABB, BOOL, AABB, has_no_area, varray());
	ADDFUNC0(_AABB, BOOL, AABB, has_no_surface, varray());
	ADDFUNC1(_AABB, BOOL, AABB, intersects, _AABB, "with", varray());
	ADDFUNC1(_AABB, BOOL, AABB, encloses, _AABB, "with", varray());
	ADDFUNC1(_AABB, _AABB, AABB, merge, _AABB, "with", varray());
	ADDFUNC1(_AABB, _AABB, AABB, intersection, _AABB, "with", varray());
	ADDFUNC1(_AABB, BOOL, AABB, intersects_plane, PLANE, "plane", varray());
	// Two points, as in Plane.intersects_segment, but the answer is a plain true or false and
	// never a point.
	ADDFUNC2(_AABB, BOOL, AABB, intersects_segment, VECTOR3, "from", VECTOR3, "to", varray());
	ADDFUNC1(_AABB, BOOL, AABB, has_point, VECTOR3, "point", varray());
	ADDFUNC1(_AABB, VECTOR3, AABB, get_support, VECTOR3, "dir", varray());
	ADDFUNC0(_AABB, VECTOR3, AABB, get_longest_axis, varray());
	ADDFUNC0(_AABB, INT, AABB, get_longest_axis_index, varray());
	ADDFUNC0(_AABB, REAL, AABB, get_longest_axis_size, varray());
	ADDFUNC0(_AABB, VECTOR3, AABB, get_shortest_axis, varray());
	ADDFUNC0(_AABB, INT, AABB, get_shortest_axis_index, varray());
	ADDFUNC0(_AABB, REAL, AABB, get_shortest_axis_size, varray());
	ADDFUNC1(_AABB, _AABB, AABB, expand, VECTOR3, "to_point", varray());
	ADDFUNC1(_AABB, _AABB, AABB, grow, REAL, "by", varray());
	ADDFUNC1(_AABB, VECTOR3, AABB, get_endpoint, INT, "idx", varray());

	// The four transforming rows are registered as returning Matrix32
	// whatever they give back.
	ADDFUNC0(MATRIX32, MATRIX32, Matrix32, inverse, varray());
	ADDFUNC0(MATRIX32, MATRIX32, Matrix32, affine_inverse, varray());
	ADDFUNC0(MATRIX32, REAL, Matrix32, get_rotation, varray());
	ADDFUNC0(MATRIX32, VECTOR2, Matrix32, get_origin, varray());
	ADDFUNC0(MATRIX32, VECTOR2, Matrix32, get_scale, varray());
	ADDFUNC0(MATRIX32, MATRIX32, Matrix32, orthonormalized, varray());
	ADDFUNC1(MATRIX32, MATRIX32, Matrix32, rotated, REAL, "phi", varray());
	ADDFUNC1(MATRIX32, MATRIX32, Matrix32, scaled, VECTOR2, "scale", varray());
	ADDFUNC1(MATRIX32, MATRIX32, Matrix32, translated, VECTOR2, "offset", varray());
	ADDFUNC1(MATRIX32, MATRIX32, Matrix32, xform, NIL, "v", varray());
	ADDFUNC1(MATRIX32, MATRIX32, Matrix32, xform_inv, NIL, "v", varray());
	ADDFUNC1(MATRIX32, MATRIX32, Matrix32, basis_xform, NIL, "v", varray());
	ADDFUNC1(MATRIX32, MATRIX32, Matrix32, basis_xform_inv, NIL, "v", varray());
	// Both arguments are required: the matrix to go towards and the weight.
	ADDFUNC2(MATRIX32, MATRIX32, Matrix32, interpolate_with, MATRIX32, "m", REAL, "c", varray());

	ADDFUNC0(MATRIX3, MATRIX3, Matrix3, inverse, varray());
	ADDFUNC0(MATRIX3, MATRIX3, Matrix3, transposed, varray());
	ADDFUNC0(MATRIX3, MATRIX3, Matrix3, orthonormalized, varray());
	ADDFUNC0(MATRIX3, REAL, Matrix3, determinant, varray());
	ADDFUNC2(MATRIX3, MATRIX3, Matrix3, rotated, VECTOR3, "axis", REAL, "phi", varray());
	ADDFUNC1(MATRIX3, MATRIX3, Matrix3, scaled, VECTOR3, "scale", varray());
	ADDFUNC0(MATRIX3, VECTOR3, Matrix3, get_scale, varray());
	ADDFUNC0(MATRIX3, VECTOR3, Matrix3, get_euler, varray());
	ADDFUNC1(MATRIX3, REAL, Matrix3, tdotx, VECTOR3, "with", varray());
	ADDFUNC1(MATRIX3, REAL, Matrix3, tdoty, VECTOR3, "with", varray());
	ADDFUNC1(MATRIX3, REAL, Matrix3, tdotz, VECTOR3, "with", varray());
	ADDFUNC1(MATRIX3, VECTOR3, Matrix3, xform, VECTOR3, "v", varray());
	ADDFUNC1(MATRIX3, VECTOR3, Matrix3, xform_inv, VECTOR3, "v", varray());
	ADDFUNC0(MATRIX3, INT, Matrix3, get_orthogonal_index, varray());

	ADDFUNC0(TRANSFORM, TRANSFORM, Transform, inverse, varray());
	ADDFUNC0(TRANSFORM, TRANSFORM, Transform, affine_inverse, varray());
	ADDFUNC0(TRANSFORM, TRANSFORM, Transform, orthonormalized, varray());
	ADDFUNC2(TRANSFORM, TRANSFORM, Transform, rotated, VECTOR3, "axis", REAL, "phi", varray());
	ADDFUNC1(TRANSFORM, TRANSFORM, Transform, scaled, VECTOR3, "scale", varray());
	ADDFUNC1(TRANSFORM, TRANSFORM, Transform, translated, VECTOR3, "ofs", varray());
	// Target and up vector are both needed; there is no default for "up".
	ADDFUNC2(TRANSFORM, TRANSFORM, Transform, looking_at, VECTOR3, "target", VECTOR3, "up", varray());
	ADDFUNC1(TRANSFORM, NIL, Transform, xform, NIL, "v", varray());
	ADDFUNC1(TRANSFORM, NIL, Transform, xform_inv, NIL, "v", varray());

	ADDFUNC0(INPUT_EVENT, BOOL, InputEvent, is_pressed, varray());
	ADDFUNC1(INPUT_EVENT, BOOL, InputEvent, is_action, STRING, "action", varray());
	ADDFUNC1(INPUT_EVENT, BOOL, InputEvent, is_action_pressed, STRING, "action", varray());
	ADDFUNC1(INPUT_EVENT, BOOL, InputEvent, is_action_released, STRING, "action", varray());
	ADDFUNC0(INPUT_EVENT, BOOL, InputEvent, is_echo, varray());
	// Neither argument has a default, so the pressed state must be stated each time.
	ADDFUNC2(INPUT_EVENT, NIL, InputEvent, set_as_action, STRING, "action", BOOL, "pressed", varray());
}

// Within each type the counts differ, and construct relies on it, as it picks by count alone:
// Rect2 has 2 and 4, Plane 4, 3 and 2, Transform 4 and 2. Constructions from no argument or from
// one need no row here, because construct handles them itself.
static void _register_constructors() {
	_VariantCall::add_constructor(_VariantCall::Vector2_init1, Variant::VECTOR2, "x", Variant::REAL, "y", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::Rect2_init1, Variant::RECT2, "pos", Variant::VECTOR2, "size", Variant::VECTOR2);
	_VariantCall::add_constructor(_VariantCall::Rect2_init2, Variant::RECT2, "x", Variant::REAL, "y", Variant::REAL, "width", Variant::REAL, "height", Variant::REAL);
	_VariantCall::add_constructor(_VariantCall::Matrix32_init2, Variant::MATRIX32, "rot", Variant::REAL, "pos", Variant::VECTOR2);
	_VariantCall::add_constructor(_VariantCall::Matrix32_init3, Variant::MATRIX32, "x_axis", Variant::VECTOR2, "y_axis", Variant::VECTOR2, "origin", Variant::VECTOR2);
	_VariantCall::add_constructor(_VariantCall::Vector3_init1, Variant::VECTOR3, "x", Variant::REAL, "y", Variant::REAL, "z", Variant::REAL);
	// Three constructors for planes: four numbers, three points, or a normal and a distance. The
	// argument names appear in the list that get_constructor_list gives.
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
	// Width, height and format are INT and thus refuse a float that no int holds; "mipmaps" is a
	// BOOL and has no such limit.
	_VariantCall::add_constructor(_VariantCall::Image_init1, Variant::IMAGE, "width", Variant::INT, "height", Variant::INT, "mipmaps", Variant::BOOL, "format", Variant::INT);
}

// The names are what scripts look up, and apart from the address types the values are taken from
// the engine's own enums, so a change to an enum reaches scripts without an edit here.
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

	// The compression modes and the formats are separate sets of numbers under one type; only
	// their prefixes tell scripts which one an argument expects.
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

// Makes the arrays and then fills them. The order is needed because the add functions index the
// arrays without testing for null. The pointers are visible to readers before the rows are
// complete, so this has to finish before other threads use the tables.
void register_variant_methods() {
	if (_VariantCall::type_funcs)
		return; // made once
	// VARIANT_MAX entries, so that each valid type has one, even if it stays empty: a type without
	// methods is then simply a lookup that finds nothing.
	_VariantCall::type_funcs = memnew_arr(_VariantCall::TypeFunc, Variant::VARIANT_MAX);
	_VariantCall::construct_funcs = memnew_arr(_VariantCall::ConstructFunc, Variant::VARIANT_MAX);
	_VariantCall::constant_data = memnew_arr(_VariantCall::ConstantData, Variant::VARIANT_MAX);

	_register_methods();
	_register_constructors();
	_register_constants();
}

// Frees the tables again and may be called when there are none. Row pointers obtained from find
// become invalid here, so no call may still be running.
void unregister_variant_methods() {
	if (!_VariantCall::type_funcs)
		return;
	memdelete_arr(_VariantCall::type_funcs);
	memdelete_arr(_VariantCall::construct_funcs);
	memdelete_arr(_VariantCall::constant_data);
	// Needed for more than tidiness: find and the queries take null as "no tables", and
	// register_variant_methods builds new ones only when type_funcs is null.
	_VariantCall::type_funcs = nullptr;
	_VariantCall::construct_funcs = nullptr;
	_VariantCall::constant_data = nullptr;
}

/* Calls. */

void Variant::call_ptr(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error) {
	// The result is gathered in a local. A failed call therefore leaves *r_ret as it was, and
	// r_ret may refer to the value itself or to one of the arguments, since it is written after
	// the wrapper has finished.
	Variant ret;
	if (type == OBJECT) {
		Object *obj = _get_live_object();
		// The value holds an object that can no longer be called, or none at all. The caller's
		// result is not touched.
		if (!obj) {
			r_error.error = CallError::CALL_ERROR_NULL_INSTANCE;
			return;
		}
		// Objects look up their own methods, and the tables play no part. r_error is not preset on
		// this path: the object's call is expected to set it, as it is read below.
		ret = obj->call(p_method, p_args, p_argcount, r_error);
	} else {
		// Set before the row runs, because FuncData::call writes the error only when it refuses.
		r_error.error = CallError::CALL_OK;
		const _VariantCall::FuncData *fd = _VariantCall::find(type, p_method);
		if (!fd) {
			r_error.error = CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return;
		}
		// *this is passed as the value and not a copy of it, so methods such as push_back change
		// the caller's value.
		fd->call(ret, *this, p_args, p_argcount, r_error);
	}
	// Moved and not copied, as the local is finished with. Without an r_ret the result is dropped
	// and the call still takes effect.
	if (r_error.error == CallError::CALL_OK && r_ret)
		*r_ret = std::move(ret);
}

// After an error the returned value is NIL, which a method may also return when it succeeds; only
// r_error tells the two apart.
Variant Variant::call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error) {
	Variant ret;
	call_ptr(p_method, p_args, p_argcount, &ret, r_error);
	return ret;
}

// The form for C++ callers that name their arguments directly. VariantLeadingArgs decides how many
// of the five count as given, and its pointers refer to the parameters, so it is used only within
// this call. There is no error parameter: three kinds of failure are printed, and the result is
// then NIL.
Variant Variant::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	VariantLeadingArgs args(p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	CallError error;
	Variant ret = call(p_method, args.ptrs, args.count, error);
	switch (error.error) {
		case CallError::CALL_ERROR_BAD_ARGUMENT: {
			// The number printed is the index counted from 0, where get_call_error_text adds 1.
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
		// Success ends here, and so do the remaining errors, which print nothing.
		default: {
		}
	}
	return ret;
}

// An object answers for itself, and one that is gone has no methods. For other types the answer is
// whether the table has a row, so before registration it is false.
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
	// Uses the table of the value's own type. No rows are registered for OBJECT, so an object's
	// methods do not appear in this list.
	const Map<StringName, _VariantCall::FuncData> &functions = _VariantCall::type_funcs[type].functions;
	for (const Map<StringName, _VariantCall::FuncData>::Element *E = functions.front(); E; E = E->next()) {
		const _VariantCall::FuncData &fd = E->get();
		MethodInfo mi;
		mi.name = E->key();
		// Types and names run in parallel, so one index serves both.
		for (int i = 0; i < fd.arg_types.size(); i++)
			mi.arguments.push_back(PropertyInfo(fd.arg_types[i], fd.arg_names[i]));
		// Passed on whole, so a reader has to line the defaults up with the end of the arguments,
		// as FuncData::call does.
		mi.default_arguments = fd.default_args;
		mi.return_value.type = fd.return_type;
		p_list->push_back(mi);
	}
}

/* The type of these four comes from callers that may read it from saved
 * data: one outside the types is reported and answered as an absent name. */

Vector<Variant::Type> Variant::get_method_argument_types(Variant::Type p_type, const StringName &p_method) {
	// Must precede the lookup, because find uses the type as an index without a check of its own.
	ERR_FAIL_INDEX_V(p_type, VARIANT_MAX, Vector<Variant::Type>());
	const _VariantCall::FuncData *fd = _VariantCall::find(p_type, p_method);
	// An unknown method gives the same empty list as one without arguments; the result alone does
	// not tell whether the method exists.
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
	// The list may be shorter than the arguments and belongs to the last of them: for String.find
	// it is the single 0, which is the default of argument 1.
	return fd ? fd->default_args : Vector<Variant>();
}

// r_has_return is written only when the method is found. On a bad type or an unknown name it keeps
// its old value, so the caller should set it beforehand.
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
		// The cast picks the constructor that takes an Object pointer; a bare nullptr would not
		// say which pointer type is meant.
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
	// The operator is named in each case so that the conversion and the type of the new Variant
	// are the ones asked for. The conversions do not fail; construct decides beforehand whether
	// one is allowed.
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
			// The number is taken as unsigned, because the red byte fills the top bits: 0xFF8000FF
			// means red 255, green 128, blue 0 and alpha 255, and as a signed int it would be
			// negative.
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

// Fills in the error and returns false, so that a caller can refuse in a single return statement.
// The index is counted from 0.
bool Variant::refuse_int_argument(int p_argument, CallError &r_error) {
	r_error.error = CallError::CALL_ERROR_BAD_ARGUMENT;
	r_error.argument = p_argument;
	r_error.expected = INT;
	return false;
}

bool Variant::int_arguments_fit(const Variant **p_args, int p_count, uint32_t p_ints, CallError &r_error) {
	uint32_t bits = p_ints;
	// Bit and argument move on together, and the loop ends when either runs out. For String.find
	// the mask is 0b10: with one argument given, only bit 0 is seen and nothing is checked; with
	// two, the second is. Surplus arguments have no bit and pass.
	for (int i = 0; bits && i < p_count; i++, bits >>= 1) {
		if ((bits & 1) && !p_args[i]->fits_int())
			return refuse_int_argument(i, r_error);
	}
	return true;
}

// Looks inside an ARRAY only; any other type answers true, and so does an empty array. construct
// asks this before it turns a value into an int or byte array, where each element has to become an
// int.
bool Variant::elements_fit_int() const {
	if (type != ARRAY)
		return true;
	const Array &array = *_get<Array>();
	for (int i = 0; i < array.size(); i++) {
		if (!array[i].fits_int())
			return false;
	}
	return true;
}

// Three routes by count: none gives the type's default, one is a conversion, and two or more go to
// the registered constructor with that count. The first two need no tables. On each refusal the
// result is NIL and r_error says why.
Variant Variant::construct(const Variant::Type p_type, const Variant **p_args, int p_argcount, CallError &r_error, bool p_strict) {
	// Set ahead of the index check because that macro returns at once: a bad type would otherwise
	// leave the caller with an error field nobody wrote. The next line but one resets it for the
	// valid types.
	r_error.error = CallError::CALL_ERROR_METHOD_NOT_FOUND;
	ERR_FAIL_INDEX_V(p_type, VARIANT_MAX, Variant());
	r_error.error = CallError::CALL_OK;

	if (p_argcount == 0)
		return _construct_default(p_type);

	if (p_argcount == 1) {
		const Variant &from = *p_args[0];
		// The same type needs no conversion, so this comes before the strict test and the element
		// test, neither of which applies to it.
		if (from.type == p_type)
			return from;
		// The strict flag asks for a conversion the types allow; without it
		// every value converts, most to the type's empty value.
		if (p_strict && !can_convert(from.type, p_type)) {
			r_error.error = CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return Variant();
		}
		// The elements are checked here because they are not arguments and the int mask does not
		// see them. The error names argument 0 and the array type as the one expected, not INT.
		if ((p_type == INT_ARRAY || p_type == RAW_ARRAY) && !from.elements_fit_int()) {
			r_error.error = CallError::CALL_ERROR_BAD_ARGUMENT;
			r_error.argument = 0;
			r_error.expected = p_type;
			return Variant();
		}
		return _construct_converted(p_type, from);
	}

	// A negative count would match no constructor anyway; the test matters most for null tables,
	// which the line below would index.
	if (p_argcount < 0 || !_VariantCall::construct_funcs) {
		r_error.error = CallError::CALL_ERROR_METHOD_NOT_FOUND;
		return Variant();
	}

	// No two constructors of a type take the same count.
	const List<_VariantCall::ConstructData> &constructors = _VariantCall::construct_funcs[p_type].constructors;
	for (const List<_VariantCall::ConstructData>::Element *E = constructors.front(); E; E = E->next()) {
		const _VariantCall::ConstructData &cd = E->get();
		// The count alone selects the constructor. Types are looked at only afterwards, so a wrong
		// type is reported against this one and no other is tried.
		if (cd.arg_count != p_argcount)
			continue;
		for (int i = 0; i < p_argcount; i++) {
			// Applied whatever p_strict says, unlike the route for one argument. Both reasons for
			// a refusal share one report: the type does not convert, or a float meant for an INT
			// is one no int holds.
			if (!can_convert(p_args[i]->type, cd.arg_types[i]) || (cd.arg_types[i] == INT && !p_args[i]->fits_int())) {
				r_error.error = CallError::CALL_ERROR_BAD_ARGUMENT;
				r_error.argument = i;
				r_error.expected = cd.arg_types[i];
				return Variant();
			}
		}
		Variant ret;
		// All arguments are known to convert, so the constructor function has no failure to
		// report, and r_error keeps the CALL_OK set at the top.
		cd.func(ret, p_args);
		return ret;
	}

	// The loop ended without a constructor of this count, as with three arguments for a Vector2.
	r_error.error = CallError::CALL_ERROR_METHOD_NOT_FOUND;
	return Variant();
}

// Appends to p_list and does not clear it. The registered constructors come first, then the
// conversions from one value; before registration only the conversions appear.
void Variant::get_constructor_list(Variant::Type p_type, List<MethodInfo> *p_list) {
	ERR_FAIL_INDEX(p_type, VARIANT_MAX);

	if (_VariantCall::construct_funcs) {
		const List<_VariantCall::ConstructData> &constructors = _VariantCall::construct_funcs[p_type].constructors;
		for (const List<_VariantCall::ConstructData>::Element *E = constructors.front(); E; E = E->next()) {
			const _VariantCall::ConstructData &cd = E->get();
			MethodInfo mi;
			// Constructors carry the name of their type, so the records differ in their arguments
			// alone.
			mi.name = Variant::get_type_name(p_type);
			mi.return_value.type = p_type;
			for (int i = 0; i < cd.arg_count; i++)
				mi.arguments.push_back(PropertyInfo(cd.arg_types[i], cd.arg_names[i]));
			p_list->push_back(mi);
		}
	}

	// Then one record per type that converts to this one.
	for (int i = 0; i < VARIANT_MAX; i++) {
		// The type itself is left out, though construct accepts it and returns the value. The rest
		// is the set that a strict construction from one argument allows.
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
	// Only the names are added, behind whatever the list already holds; get_numeric_constant_value
	// gives the number for each.
	for (const Map<StringName, int>::Element *E = constants.front(); E; E = E->next())
		p_constants->push_back(E->key());
}

// False covers three cases alike: an unknown name, tables that do not exist, and a type out of
// range, of which only the last is reported.
bool Variant::has_numeric_constant(Variant::Type p_type, const StringName &p_value) {
	ERR_FAIL_INDEX_V(p_type, Variant::VARIANT_MAX, false);
	if (!_VariantCall::constant_data)
		return false;
	return _VariantCall::constant_data[p_type].value.has(p_value);
}

int Variant::get_numeric_constant_value(Variant::Type p_type, const StringName &p_value, bool *r_valid) {
	// Lowered first, since the type check below may return at once. A bad type gives 0 and an
	// unknown name -1; as a constant could have either value, r_valid is the reliable answer.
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
	// Each error sets the second half of the message here; the class and the method are put in
	// front at the end.
	String err_text;

	switch (ce.error) {
		case CallError::CALL_OK:
			// Returns directly, so success has no class or method in front.
			return "Call OK";
		case CallError::CALL_ERROR_METHOD_NOT_FOUND:
			err_text = "Method not found.";
			break;
		case CallError::CALL_ERROR_BAD_ARGUMENT: {
			// An index outside the arguments given names no value: read as Nil.
			Type arg_type = (p_argptrs && ce.argument >= 0 && ce.argument < p_argcount) ? p_argptrs[ce.argument]->get_type() : NIL;
			// The index counts from 0 and people from 1: index 0 is printed as "argument 1".
			err_text = "Cannot convert argument " + itos(ce.argument + 1) + " from " + Variant::get_type_name(arg_type) + " to " + Variant::get_type_name(ce.expected) + ".";
		} break;
		case CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
		case CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
			// For these two errors the field holds a count, not an index, as FuncData::call fills
			// it. A String.find without arguments reads "Method expected 1 arguments, but called
			// with 0."
			err_text = "Method expected " + itos(ce.argument) + " arguments, but called with " + itos(p_argcount) + ".";
			break;
		case CallError::CALL_ERROR_NULL_INSTANCE:
			err_text = "Instance is null";
			break;
		default:
			break;
	}

	// With no object there is no class to name, and the text starts with "null".
	String class_name = p_base ? p_base->get_type() : String("null");
	if (p_base) {
		Ref<Script> script = p_base->get_script();
		// The script's file name is added only when the script has a file of its own, which gives
		// a text like 'Sprite(player.gd)::jump': Method not found.
		if (script.is_valid() && script->get_path().is_resource_file())
			class_name += "(" + script->get_path().get_file() + ")";
	}
	return "'" + class_name + "::" + String(p_method) + "': " + err_text;
}

// The text form comes from VariantWriter and is collected in a String.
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
	// Decides which of the five count as given; the loop below copies only those into the array,
	// so the format string is matched against the arguments really passed.
	VariantLeadingArgs leading(p1, p2, p3, p4, p5);
	Array args;
	for (int i = 0; i < leading.count; i++)
		args.push_back(*leading.ptrs[i]);

	bool error = false;
	String fmt = p_text.sprintf(args, &error);
	// When the format and the arguments do not fit together, the error is printed and the empty
	// String returned, never a partly filled text. vformat("%d of %d", 1, 3) gives "1 of 3".
	ERR_FAIL_COND_V(error, String());
	return fmt;
}
