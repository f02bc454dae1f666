/* Variant: the engine's one dynamic value, a 32-bit type tag and a 16-byte
 * payload. Scalars, small math values, text, paths, RIDs, containers and pool
 * arrays live in the payload (handles share their data by count); the six
 * large or rare types own one heap block each, never shared. An OBJECT keeps
 * the object pointer, a RefPtr and, beside the tag, the object's instance id:
 * every dynamic use resolves the id first, so a freed object reads as null.
 * A NIL value owns nothing. Type and operator numbers never change. */
#ifndef VARIANT_H
#define VARIANT_H

#include "core/array.h"
#include "core/color.h"
#include "core/dictionary.h"
#include "core/dvector.h"
#include "core/math/aabb.h"
#include "core/math/face3.h"
#include "core/math/math_2d.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/real_to_int.h"
#include "core/math/transform.h"
#include "core/math/vector3.h"
#include "core/path_db.h"
#include "core/ref_ptr.h"
#include "core/rid.h"
#include "core/string_db.h"
#include "core/ustring.h"
#include "core/vector.h"

class Object;
class Image;
struct MethodInfo;
struct PropertyInfo;
struct InputEvent;
struct IP_Address;

typedef DVector<uint8_t> ByteArray;
typedef DVector<int> IntArray;
typedef DVector<real_t> RealArray;
typedef DVector<String> StringArray;
typedef DVector<Vector2> Vector2Array;
typedef DVector<Vector3> Vector3Array;
typedef DVector<Color> ColorArray;

class Variant {
public:
	enum Type : int {
		NIL,

		// atomic types
		BOOL,
		INT,
		REAL,
		STRING,

		// math types
		VECTOR2, // 5
		RECT2,
		VECTOR3,
		MATRIX32,
		PLANE,
		QUAT, // 10
		_AABB,
		MATRIX3,
		TRANSFORM,

		// misc types
		COLOR,
		IMAGE, // 15
		NODE_PATH,
		_RID,
		OBJECT,
		INPUT_EVENT,
		DICTIONARY, // 20
		ARRAY,

		// arrays
		RAW_ARRAY,
		INT_ARRAY,
		REAL_ARRAY,
		STRING_ARRAY, // 25
		VECTOR2_ARRAY,
		VECTOR3_ARRAY,
		COLOR_ARRAY,

		VARIANT_MAX
	};

	/* The outcome of every dynamic call. */
	struct CallError {
		enum Error {
			CALL_OK,
			CALL_ERROR_METHOD_NOT_FOUND,
			CALL_ERROR_BAD_ARGUMENT,
			CALL_ERROR_TOO_MANY_ARGUMENTS,
			CALL_ERROR_TOO_FEW_ARGUMENTS,
			CALL_ERROR_NULL_INSTANCE,
		};
		Error error = CALL_OK;
		int argument = 0;
		Type expected = NIL;
	};

	/* Stored by number in compiled and saved scripts. */
	enum Operator : int {
		// comparison
		OP_EQUAL,
		OP_NOT_EQUAL,
		OP_LESS,
		OP_LESS_EQUAL,
		OP_GREATER,
		OP_GREATER_EQUAL,
		// mathematic
		OP_ADD,
		OP_SUBTRACT,
		OP_MULTIPLY,
		OP_DIVIDE,
		OP_NEGATE,
		OP_POSITIVE,
		OP_MODULO,
		OP_STRING_CONCAT,
		// bitwise
		OP_SHIFT_LEFT,
		OP_SHIFT_RIGHT,
		OP_BIT_AND,
		OP_BIT_OR,
		OP_BIT_XOR,
		OP_BIT_NEGATE,
		// logic
		OP_AND,
		OP_OR,
		OP_XOR,
		OP_NOT,
		// containment
		OP_IN,
		OP_MAX
	};

private:
	/* The OBJECT payload. The pointer is only a cache of what the instance id
	 * names; the RefPtr holds a count when the value was made from one. */
	struct ObjData {
		Object *obj;
		RefPtr ref;
	};

	Type type = NIL;
	uint32_t _object_id = 0; // OBJECT only
	// Zeroed at construction so that a NIL payload copies as defined bytes.
	union {
		alignas(8) uint8_t _mem[16] = {};
		uint64_t _words[2];
		bool _bool;
		int32_t _int;
		double _real;
		Matrix32 *_matrix32;
		AABB *_aabb;
		Matrix3 *_matrix3;
		Transform *_transform;
		Image *_image;
		InputEvent *_input_event;
		void *_ptr;
	} _data;

	template <class T>
	_FORCE_INLINE_ T *_get() { return reinterpret_cast<T *>(_data._mem); }
	template <class T>
	_FORCE_INLINE_ const T *_get() const { return reinterpret_cast<const T *>(_data._mem); }

	_FORCE_INLINE_ ObjData &_get_obj() { return *_get<ObjData>(); }
	_FORCE_INLINE_ const ObjData &_get_obj() const { return *_get<ObjData>(); }

	/* The held object if it still lives, else null. */
	Object *_get_live_object() const;

	/* Builds the payload of p_variant into this value, which holds nothing. */
	void _init_from(const Variant &p_variant);
	void _init_object(Object *p_object);
	/* A plain payload, word by word: a fresh value's payload was written as
	 * two words, and one wide load of it would wait for both stores. */
	_FORCE_INLINE_ void _copy_words(const Variant &p_variant) {
		_data._words[0] = p_variant._data._words[0];
		_data._words[1] = p_variant._data._words[1];
	}
	/* Integers and booleans are written as the whole first word, which is
	 * what copies read back. */
	_FORCE_INLINE_ void _set_int(int32_t p_int) { _data._words[0] = (uint32_t)p_int; }

	/* Takes over the payload of p_from, which is left NIL without releasing. */
	_FORCE_INLINE_ void _steal(Variant &p_from) {
		type = p_from.type;
		_object_id = p_from._object_id;
		_copy_words(p_from); // bitwise: every payload may move in memory
		p_from.type = NIL;
	}
	void _clear_internal();
	/* The value as an integer before it is cut to a conversion's width. */
	int64_t _as_int64() const;

	/* Types whose payload needs no release and copies bitwise. */
	static constexpr uint32_t PLAIN_TYPES = (1u << NIL) | (1u << BOOL) | (1u << INT) | (1u << REAL) | (1u << VECTOR2) |
	        (1u << RECT2) | (1u << VECTOR3) | (1u << PLANE) | (1u << QUAT) | (1u << COLOR) | (1u << _RID);
	static _FORCE_INLINE_ bool _is_plain(Type p_type) { return (PLAIN_TYPES >> p_type) & 1; }

	void _reference_slow(const Variant &p_variant);

	friend class VariantOperators;
	friend struct _VariantCall;
	friend struct _VariantMarshalls; // the binary encoding reads payloads in place
	friend class JSON; // reads and builds texts and containers in place

public:
	_FORCE_INLINE_ Type get_type() const { return type; }
	static String get_type_name(Type p_type);
	static bool can_convert(Type p_from, Type p_type_to);
	static bool can_convert_strict(Type p_from, Type p_type_to);

	bool is_ref() const;
	/* The payload itself, inline and converting nothing, for code that has
	 * tested get_type() (the script VM's fast paths); any other type reads
	 * an unspecified value. */
	_FORCE_INLINE_ int32_t get_int_payload() const { return _data._int; }
	_FORCE_INLINE_ double get_real_payload() const { return _data._real; }
	_FORCE_INLINE_ bool get_bool_payload() const { return _data._bool; }
	_FORCE_INLINE_ String &get_string_payload() { return *_get<String>(); }
	_FORCE_INLINE_ const String &get_string_payload() const { return *_get<String>(); }
	_FORCE_INLINE_ Array &get_array_payload() { return *_get<Array>(); }
	_FORCE_INLINE_ const Array &get_array_payload() const { return *_get<Array>(); }
	_FORCE_INLINE_ Dictionary &get_dictionary_payload() { return *_get<Dictionary>(); }
	_FORCE_INLINE_ const Dictionary &get_dictionary_payload() const { return *_get<Dictionary>(); }
	/* The object pointer as stored, not asked of the registry: only for a
	 * caller that knows the object lives (see ObjectDB::get_removal_count). */
	_FORCE_INLINE_ Object *get_object_payload_unchecked() const { return _get_obj().obj; }
	_FORCE_INLINE_ bool is_num() const { return type == INT || type == REAL; }
	_FORCE_INLINE_ bool is_array() const { return type >= ARRAY; }
	bool is_shared() const;
	bool is_zero() const;
	bool is_one() const;

	/* Conversions to native types; an unaccepted source gives the default. */
	operator bool() const;
	operator signed int() const;
	operator unsigned int() const; // this is the real one
	operator signed short() const;
	operator unsigned short() const;
	operator signed char() const;
	operator unsigned char() const;
	operator wchar_t() const;
	operator Margin() const; // the int conversion, as every enumeration
	operator Orientation() const;
	operator int64_t() const;
	operator uint64_t() const;
	operator float() const;
	operator double() const;
	operator String() const;
	operator StringName() const;
	operator Vector2() const;
	operator Rect2() const;
	operator Vector3() const;
	operator Plane() const;
	operator AABB() const;
	operator Quat() const;
	operator Matrix3() const;
	operator Matrix32() const;
	operator Transform() const;
	operator Color() const;
	operator Image() const;
	operator NodePath() const;
	operator RID() const;
	operator InputEvent() const;
	operator RefPtr() const;
	operator Object *() const;
	operator Dictionary() const;
	operator Array() const;

	operator DVector<uint8_t>() const;
	operator DVector<int>() const;
	operator DVector<real_t>() const;
	operator DVector<String>() const;
	operator DVector<Vector3>() const;
	operator DVector<Color>() const;
	operator DVector<Plane>() const;
	operator DVector<Face3>() const;
	operator DVector<Vector2>() const;

	operator Vector<Variant>() const;
	operator Vector<uint8_t>() const;
	operator Vector<int>() const;
	operator Vector<real_t>() const;
	operator Vector<String>() const;
	operator Vector<Vector3>() const;
	operator Vector<Color>() const;
	operator Vector<RID>() const;
	operator Vector<Vector2>() const;
	operator Vector<Plane>() const;

	operator IP_Address() const;

	/* Construction: integers truncate to 32 bits, floats widen to double. */
	_FORCE_INLINE_ Variant(bool p_bool)
	    : type(BOOL) { _data._words[0] = p_bool ? 1 : 0; }
	_FORCE_INLINE_ Variant(signed int p_int)
	    : type(INT) { _set_int(p_int); }
	_FORCE_INLINE_ Variant(unsigned int p_int)
	    : type(INT) { _set_int((int32_t)p_int); }
	_FORCE_INLINE_ Variant(int64_t p_int) // low 32 bits
	    : type(INT) { _set_int((int32_t)(uint32_t)(uint64_t)p_int); }
	_FORCE_INLINE_ Variant(uint64_t p_int) // low 32 bits
	    : type(INT) { _set_int((int32_t)(uint32_t)p_int); }
	_FORCE_INLINE_ Variant(signed short p_short)
	    : type(INT) { _set_int(p_short); }
	_FORCE_INLINE_ Variant(unsigned short p_short)
	    : type(INT) { _set_int(p_short); }
	_FORCE_INLINE_ Variant(signed char p_char)
	    : type(INT) { _set_int(p_char); }
	_FORCE_INLINE_ Variant(unsigned char p_char)
	    : type(INT) { _set_int(p_char); }
	_FORCE_INLINE_ Variant(float p_float)
	    : type(REAL) { _data._real = p_float; }
	_FORCE_INLINE_ Variant(double p_double)
	    : type(REAL) { _data._real = p_double; }
	_FORCE_INLINE_ Variant(const String &p_string)
	    : type(STRING) { memnew_placement(_data._mem, String(p_string)); }
	Variant(const StringName &p_string);
	Variant(const char *const p_cstring);
	Variant(const wchar_t *p_wstring);
	_FORCE_INLINE_ Variant(const Vector2 &p_vector2)
	    : type(VECTOR2) { memnew_placement(_data._mem, Vector2(p_vector2)); }
	_FORCE_INLINE_ Variant(const Rect2 &p_rect2)
	    : type(RECT2) { memnew_placement(_data._mem, Rect2(p_rect2)); }
	_FORCE_INLINE_ Variant(const Vector3 &p_vector3)
	    : type(VECTOR3) { memnew_placement(_data._mem, Vector3(p_vector3)); }
	_FORCE_INLINE_ Variant(const Plane &p_plane)
	    : type(PLANE) { memnew_placement(_data._mem, Plane(p_plane)); }
	Variant(const AABB &p_aabb);
	_FORCE_INLINE_ Variant(const Quat &p_quat)
	    : type(QUAT) { memnew_placement(_data._mem, Quat(p_quat)); }
	Variant(const Matrix3 &p_matrix);
	Variant(const Matrix32 &p_matrix);
	Variant(const Transform &p_transform);
	_FORCE_INLINE_ Variant(const Color &p_color)
	    : type(COLOR) { memnew_placement(_data._mem, Color(p_color)); }
	Variant(const Image &p_image);
	Variant(const NodePath &p_path);
	Variant(const RefPtr &p_resource);
	_FORCE_INLINE_ Variant(const RID &p_rid)
	    : type(_RID) { memnew_placement(_data._mem, RID(p_rid)); }
	Variant(const Object *p_object);
	Variant(const InputEvent &p_input_event);
	Variant(const Dictionary &p_dictionary);
	Variant(const Array &p_array);
	Variant(const IP_Address &p_address);

	Variant(const DVector<Plane> &p_array); // an ARRAY of PLANE
	Variant(const DVector<uint8_t> &p_raw_array);
	Variant(const DVector<int> &p_int_array);
	Variant(const DVector<real_t> &p_real_array);
	Variant(const DVector<String> &p_string_array);
	Variant(const DVector<Vector3> &p_vector3_array);
	Variant(const DVector<Color> &p_color_array);
	Variant(const DVector<Face3> &p_face_array); // three VECTOR3_ARRAY elements per face
	Variant(const DVector<Vector2> &p_vector2_array);

	Variant(const Vector<Variant> &p_array);
	Variant(const Vector<uint8_t> &p_array);
	Variant(const Vector<int> &p_array);
	Variant(const Vector<real_t> &p_array);
	Variant(const Vector<String> &p_array);
	Variant(Vector<String> &&p_array); // its strings moved when it holds them alone
	Variant(const Vector<Vector3> &p_array);
	Variant(const Vector<Color> &p_array);
	Variant(const Vector<Plane> &p_array); // an ARRAY of PLANE
	Variant(const Vector<RID> &p_array); // an ARRAY of _RID
	Variant(const Vector<Vector2> &p_array);

	/* Operators: r_valid tells whether the pair of types is defined. */
	static void evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
	static _FORCE_INLINE_ Variant evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b) {
		bool valid = true;
		Variant res;
		evaluate(p_op, p_a, p_b, res, valid);
		return res;
	}
	static String get_operator_name(Operator p_op);

	/* The truth value; r_valid is false for types that have none. */
	bool booleanize(bool &r_valid) const;

	/* Membership: whether p_value is in this container. */
	bool in(const Variant &p_value, bool *r_valid = nullptr) const;

	/* Iteration: r_iter is the caller's position; a container keeps none. */
	bool iter_init(Variant &r_iter, bool &r_valid) const;
	bool iter_next(Variant &r_iter, bool &r_valid) const;
	Variant iter_get(const Variant &r_iter, bool &r_valid) const;

	/* Members and elements by key. An access that does not apply clears
	 * r_valid and reads NIL or writes nothing; nothing is printed. */
	Variant get(const Variant &p_key, bool *r_valid = nullptr) const;
	void set(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);
	Variant get_named(const StringName &p_name, bool *r_valid = nullptr) const;
	void set_named(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
	/* Appends the members get and set answer to by name. */
	void get_property_list(List<PropertyInfo> *p_list) const;

	/* Mixing for animation; every pair of values gives a result. */
	static void interpolate(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst);
	static void blend(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst);

	/* Built-in methods of the value's type, by name (an OBJECT asks its
	 * object): missing trailing arguments take the method's defaults,
	 * surplus ones are ignored. call_ptr stores the result only on CALL_OK
	 * and only when r_ret is given; the method may change this value. */
	void call_ptr(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error);
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error);
	/* The arguments up to the first NIL one; a failure is reported. */
	Variant call(const StringName &p_method, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	bool has_method(const StringName &p_method) const;
	/* Nothing for an OBJECT: its object's methods are not the value's. */
	void get_method_list(List<MethodInfo> *p_list) const;
	static Vector<Variant::Type> get_method_argument_types(Variant::Type p_type, const StringName &p_method);
	static Vector<StringName> get_method_argument_names(Variant::Type p_type, const StringName &p_method);
	static Vector<Variant> get_method_default_arguments(Variant::Type p_type, const StringName &p_method);
	static Variant::Type get_method_return_type(Variant::Type p_type, const StringName &p_method, bool *r_has_return = nullptr);

	/* A value of p_type: the type's default from no argument, a copy or a
	 * conversion from one (p_strict refuses a conversion the types do not
	 * allow), else the type's constructor taking p_argcount arguments. */
	static Variant construct(const Variant::Type p_type, const Variant **p_args, int p_argcount, CallError &r_error, bool p_strict = true);
	/* The constructors of p_type, then one "from" record per type converting to it. */
	static void get_constructor_list(Variant::Type p_type, List<MethodInfo> *p_list);

	/* Named integer constants of the value types. */
	static void get_numeric_constants_for_type(Variant::Type p_type, List<StringName> *p_constants);
	static bool has_numeric_constant(Variant::Type p_type, const StringName &p_value);
	static int get_numeric_constant_value(Variant::Type p_type, const StringName &p_value, bool *r_valid = nullptr);

	/* The one-line message for a failed call on p_base. */
	static String get_call_error_text(Object *p_base, const StringName &p_method, const Variant **p_argptrs, int p_argcount, const Variant::CallError &ce);

	/* The one rule for a value the engine turns into an int that it keeps,
	 * writes or passes on: a float that no int holds (NaN, the infinities,
	 * 2^31 and past; with p_wide, for a 64-bit int, 2^63 and past) is
	 * refused, since cut it would be some other number. Every other value
	 * converts as it always has (3.9 is cut to 3). */
	_FORCE_INLINE_ bool fits_int(bool p_wide = false) const {
		return type != REAL || (p_wide ? real_fits_int64(_data._real) : real_fits_int32(_data._real));
	}
	/* fits_int for an unsigned 32-bit int, which also holds 2^31 to 2^32 - 1
	 * (a mask's high bits). */
	_FORCE_INLINE_ bool fits_uint32() const {
		return type != REAL || real_fits_int32_bits(_data._real);
	}
	/* fits_int for every element of an Array made into an int or a byte
	 * array; true for any other value. */
	bool elements_fit_int() const;
	/* Whether an argument with a bit set in p_ints is a float, among the
	 * first p_count: only then can one be refused. */
	static _FORCE_INLINE_ bool has_float_argument(const Variant **p_args, int p_count, uint32_t p_ints) {
		for (int i = 0; i < p_count; i++) {
			if (unlikely(p_args[i]->type == REAL) && i < 32 && ((p_ints >> i) & 1))
				return true;
		}
		return false;
	}
	/* fits_int over the arguments with a bit set in p_ints among the first
	 * p_count; the first refused is named in r_error as a bad argument that
	 * should be an int. */
	static bool int_arguments_fit(const Variant **p_args, int p_count, uint32_t p_ints, CallError &r_error);
	/* Names argument p_argument in r_error as a bad one that should be an
	 * int; false. */
	static bool refuse_int_argument(int p_argument, CallError &r_error);

	/* The value in the text form the value parser reads; resources are
	 * written as the writer writes them without a resource callback. */
	String get_construct_string() const;
	typedef void (*ObjectConstruct)(const String &p_text, void *ud, Variant &r_value);
	/* Sets r_value to NIL: values are read from text by the value parser. */
	static void construct_from_string(const String &p_string, Variant &r_value, ObjectConstruct p_obj_construct = nullptr, void *p_construct_ud = nullptr);

	/* Type-strict: values of different types are never equal. */
	bool operator==(const Variant &p_variant) const;
	bool operator!=(const Variant &p_variant) const;
	bool operator<(const Variant &p_variant) const;
	uint32_t hash() const;

	void zero();
	_FORCE_INLINE_ void clear() {
		if (_is_plain(type))
			type = NIL;
		else
			_clear_internal();
	}
	_FORCE_INLINE_ void reference(const Variant &p_variant) {
		if (_is_plain(type) && _is_plain(p_variant.type)) {
			type = p_variant.type;
			_copy_words(p_variant);
			return;
		}
		_reference_slow(p_variant);
	}
	void static_assign(const Variant &p_variant);

	_FORCE_INLINE_ void operator=(const Variant &p_variant) { reference(p_variant); }
	_FORCE_INLINE_ void operator=(Variant &&p_variant) {
		if (this == &p_variant)
			return;
		clear();
		_steal(p_variant);
	}

	_FORCE_INLINE_ Variant(const Variant &p_variant)
	    : type(p_variant.type), _object_id(p_variant._object_id) {
		if (_is_plain(type))
			_copy_words(p_variant);
		else if (type == STRING)
			memnew_placement(_data._mem, String(*p_variant._get<String>()));
		else
			_init_from(p_variant);
	}
	_FORCE_INLINE_ Variant(Variant &&p_variant) { _steal(p_variant); }
	_FORCE_INLINE_ Variant() {}
	_FORCE_INLINE_ ~Variant() {
		if (!_is_plain(type))
			_clear_internal();
	}
};

static_assert(sizeof(Variant) <= 24, "a Variant is a tag and a 16-byte payload");

/* The argument list of the convenience call forms: the leading values that
 * are not NIL, at most five (a NIL ends the list). */
struct VariantLeadingArgs {
	const Variant *ptrs[5];
	int count = 0;
	_FORCE_INLINE_ VariantLeadingArgs(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5)
	    : ptrs{ &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 } {
		while (count < 5 && ptrs[count]->get_type() != Variant::NIL)
			count++;
	}
};

/* The exact argument list: NIL arguments included. */
Vector<Variant> varray();
Vector<Variant> varray(const Variant &p_arg1);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5);

/* String::sprintf of the leading non-NIL values; the empty text, after a
 * report, when the format does not fit them. */
String vformat(const String &p_text, const Variant &p1 = Variant(), const Variant &p2 = Variant(), const Variant &p3 = Variant(), const Variant &p4 = Variant(), const Variant &p5 = Variant());

/* The tables of built-in methods, constructors and constants of the value
 * types: made once at start-up before any value method is called, freed at
 * shutdown. */
void register_variant_methods();
void unregister_variant_methods();

/* Bounds the nesting that printing, comparing and hashing walk, so that a
 * container holding itself ends with a report instead of recursing for ever.
 * Once the limit is met the whole walk is cut short: every nested level
 * entered before the outermost one returns fails at once. */
struct _VariantRecursionGuard {
	enum {
		MAX_DEPTH = MAX_NESTING_DEPTH
	};
	static thread_local int depth;
	static thread_local bool tripped;
	bool ok;

	_VariantRecursionGuard();
	~_VariantRecursionGuard() {
		if (--depth == 0)
			tripped = false;
	}
};

/* For hash maps keyed by Variant. */
struct VariantHasher {
	static _FORCE_INLINE_ uint32_t hash(const Variant &p_variant) { return p_variant.hash(); }
};

#endif // VARIANT_H
