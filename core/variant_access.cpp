/* Access to values by key and by name: a read that does not apply gives NIL,
 * a write that does not apply changes nothing, and either says so only
 * through r_valid. Input events answer by the fields of their kind. */
#include "core/variant.h"

#include <cstring>

#include "core/core_string_names.h"
#include "core/image.h"
#include "core/math/real_to_int.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/os/input_event_members.h"
#include "core/variant_operators.h"

/* ------------------------------------------------ indexed and named access */

/* A member name: the text of a STRING key or a StringName, matched with the
 * ASCII literals of the member tables without building a String. A text is
 * compared by length first, then character by character; a name by its
 * stored hash (the text's djb2, folded here from the literal at compile
 * time), and only a name whose hash matches has its text read. */
template <int N>
static constexpr uint32_t _literal_hash(const char (&p_name)[N]) {
	// N counts the terminator, so the loop stops one short of it. For "x" it runs once: 5381 * 33
	// + 120 = 177693. The arithmetic is unsigned so that longer names wrap at 32 bits; a signed
	// overflow would be undefined and could not be folded in a constexpr. The function has to stay
	// the one StringName hashes with, or InternedName::is would stop matching.
	uint32_t h = 5381;
	for (int i = 0; i < N - 1; i++)
		h = h * 33 + (uint32_t)p_name[i];
	return h;
}

// The name as a STRING key gives it. It holds a reference, so the String must outlive it: get_key
// and set_key build one as a temporary around the key's own payload, for the length of a single
// member call.
struct TextName {
	const String &text;
	template <int N>
	_FORCE_INLINE_ bool is(const char (&p_name)[N]) const {
		// The length test also bounds the loop below. "width" has N = 6, so only texts of five
		// characters go on, and an empty text is refused against any nonempty literal before its
		// pointer is used.
		if (text.length() != N - 1)
			return false;
		const CharType *c = text.ptr();
		for (int i = 0; i < N - 1; i++) {
			if (c[i] != (CharType)p_name[i])
				return false;
		}
		return true;
	}
};
// The name as get_named and set_named receive it. The hash is read once, here, because the member
// functions test one name against a chain of literals; a failing test then normally costs one
// integer comparison. It refers to the caller's StringName and must not outlive it.
struct InternedName {
	const StringName &name;
	const uint32_t hash;
	explicit InternedName(const StringName &p_name)
	    : name(p_name), hash(p_name.hash()) {}
	template <int N>
	_FORCE_INLINE_ bool is(const char (&p_name)[N]) const {
		// Two different texts can share a 32-bit hash, so is_literal has to confirm a match;
		// without it a colliding name would reach a member it does not name.
		return hash == _literal_hash(p_name) && name.is_literal(p_name);
	}
};

/* An index key is an INT, or a REAL truncated toward zero where p_real is
 * set; a negative index counts from the end, once. A REAL that no int holds
 * (NaN, the infinities, 2^31 and past) is no index: wrapped, it would name
 * an element. */
static _FORCE_INLINE_ bool _index(const Variant &p_key, int p_size, bool p_real, int &r_index) {
	// With p_size 4 a key of -1 becomes 3 and -4 becomes 0, while -5 becomes -1 and is refused. A
	// REAL of -1.5 is cut to -1 and also gives 3; -0.5 is cut to 0. With p_size 0 no key passes.
	// r_index is written on success alone, so a caller may read it only after true.
	int i;
	if (p_key.get_type() == Variant::INT)
		i = p_key.get_int_payload();
	else if (p_real && p_key.get_type() == Variant::REAL && real_fits_int32(p_key.get_real_payload()))
		i = (int)p_key.get_real_payload();
	else
		return false;
	if (i < 0)
		i += p_size;
	// One test after the addition catches both ends: a key still below zero and one at or past the
	// size. The addition itself cannot overflow, since a negative number meets a size that is not
	// negative.
	if (i < 0 || i >= p_size)
		return false;
	r_index = i;
	return true;
}

/* The channel in eighths of a byte: times 255, rounded half away from zero,
 * with no clamp. */
static _FORCE_INLINE_ int _channel8(float p_channel) {
	// 1.0 gives 255, and 0.5 gives 127.5, which rounds to 128. Channels outside 0..1 stay outside
	// the byte: 2.0 gives 510 and -0.5 gives -128.
	return real_to_int32_wrap(Math::round(p_channel * 255.0));
}
static _FORCE_INLINE_ float _from_channel8(const Variant &p_value) {
	// Multiplied in double and narrowed afterwards, so 255 comes back as exactly 1. 128 gives
	// about 0.50196, which _channel8 turns into 128 again, and 510 gives 2.
	return (float)((double)(float)p_value * 0.00392156862745098);
}

// Stores the value and leaves the function, so the first name that matches ends the search. The
// block plus the semicolon written after it are two statements: an else cannot follow an if whose
// body is this macro.
#define GOT_VALUE(m_value)                       \
	{                                            \
		VariantOperators::put(r_ret, (m_value)); \
		return true;                             \
	}

// One body serves both kinds of name; K only has to offer is(). Each supported type tests its
// names in turn, and a type without named members falls to the default. On a miss in the types
// handled here r_ret is left as it was, which is how the NIL built by Variant::get and get_named
// survives.
template <class K>
bool VariantOperators::get_member(const Variant &p_v, const K &p_name, Variant &r_ret) {
	switch (p_v.type) {
		case Variant::VECTOR2: {
			const Vector2 &v = get<Vector2>(p_v);
			// The same two floats answer to a second pair of names, so a Vector2 holding a size
			// can be read by width and height. set_member accepts the same pairs.
			if (p_name.is("x") || p_name.is("width"))
				GOT_VALUE(v.x);
			if (p_name.is("y") || p_name.is("height"))
				GOT_VALUE(v.y);
			return false;
		}
		case Variant::RECT2: {
			const Rect2 &r = get<Rect2>(p_v);
			if (p_name.is("pos"))
				GOT_VALUE(r.pos);
			if (p_name.is("size"))
				GOT_VALUE(r.size);
			// Not stored but computed on each read: pos (10, 20) with size (30, 40) gives (40,
			// 60). Writing "end" in set_member is the inverse and changes the size.
			if (p_name.is("end"))
				GOT_VALUE(r.pos + r.size);
			return false;
		}
		case Variant::VECTOR3: {
			const Vector3 &v = get<Vector3>(p_v);
			if (p_name.is("x"))
				GOT_VALUE(v.x);
			if (p_name.is("y"))
				GOT_VALUE(v.y);
			if (p_name.is("z"))
				GOT_VALUE(v.z);
			return false;
		}
		case Variant::MATRIX32: {
			// heap reads a payload kept in a block of its own, get one stored inside the value.
			// The accessor has to fit the type: here Matrix32, AABB, Matrix3, Transform and
			// InputEvent go through heap.
			const Matrix32 &m = heap<Matrix32>(p_v);
			if (p_name.is("x"))
				GOT_VALUE(m.elements[0]);
			if (p_name.is("y"))
				GOT_VALUE(m.elements[1]);
			if (p_name.is("o"))
				GOT_VALUE(m.elements[2]);
			return false;
		}
		case Variant::PLANE: {
			const Plane &p = get<Plane>(p_v);
			if (p_name.is("x"))
				GOT_VALUE(p.normal.x);
			if (p_name.is("y"))
				GOT_VALUE(p.normal.y);
			if (p_name.is("z"))
				GOT_VALUE(p.normal.z);
			if (p_name.is("d"))
				GOT_VALUE(p.d);
			if (p_name.is("normal"))
				GOT_VALUE(p.normal);
			return false;
		}
		case Variant::QUAT: {
			const Quat &q = get<Quat>(p_v);
			if (p_name.is("x"))
				GOT_VALUE(q.x);
			if (p_name.is("y"))
				GOT_VALUE(q.y);
			if (p_name.is("z"))
				GOT_VALUE(q.z);
			if (p_name.is("w"))
				GOT_VALUE(q.w);
			return false;
		}
		case Variant::_AABB: {
			const AABB &b = heap<AABB>(p_v);
			if (p_name.is("pos"))
				GOT_VALUE(b.pos);
			if (p_name.is("size"))
				GOT_VALUE(b.size);
			if (p_name.is("end"))
				GOT_VALUE(b.pos + b.size);
			return false;
		}
		case Variant::MATRIX3: {
			const Matrix3 &m = heap<Matrix3>(p_v);
			// Read with get_axis, the counterpart of the set_axis that writes these names in
			// set_member, so a vector written under a name is the one read back.
			if (p_name.is("x"))
				GOT_VALUE(m.get_axis(0));
			if (p_name.is("y"))
				GOT_VALUE(m.get_axis(1));
			if (p_name.is("z"))
				GOT_VALUE(m.get_axis(2));
			return false;
		}
		case Variant::TRANSFORM: {
			const Transform &t = heap<Transform>(p_v);
			if (p_name.is("basis"))
				GOT_VALUE(t.basis);
			if (p_name.is("origin"))
				GOT_VALUE(t.origin);
			return false;
		}
		case Variant::COLOR: {
			const Color &c = get<Color>(p_v);
			if (p_name.is("r"))
				GOT_VALUE(c.r);
			if (p_name.is("g"))
				GOT_VALUE(c.g);
			if (p_name.is("b"))
				GOT_VALUE(c.b);
			if (p_name.is("a"))
				GOT_VALUE(c.a);
			// Hue, saturation and value are derived from the channels at each read. The names
			// ending in 8 are derived as well, by _channel8, and come back as ints.
			if (p_name.is("h"))
				GOT_VALUE(c.get_h());
			if (p_name.is("s"))
				GOT_VALUE(c.get_s());
			if (p_name.is("v"))
				GOT_VALUE(c.get_v());
			if (p_name.is("r8"))
				GOT_VALUE(_channel8(c.r));
			if (p_name.is("g8"))
				GOT_VALUE(_channel8(c.g));
			if (p_name.is("b8"))
				GOT_VALUE(_channel8(c.b));
			if (p_name.is("a8"))
				GOT_VALUE(_channel8(c.a));
			return false;
		}
		case Variant::INPUT_EVENT:
			return _get_event_member(heap<InputEvent>(p_v), p_name, r_ret);
		default:
			return false;
	}
}

/* The element at an index key of a pool array, read as V. */
template <class T, class V = T>
static _FORCE_INLINE_ bool _pool_get(const Variant &p_v, const Variant &p_key, Variant &r_ret) {
	const DVector<T> &a = VariantOperators::get<DVector<T>>(p_v);
	int i;
	if (!_index(p_key, a.size(), true, i))
		return false;
	// V lets a pool answer in another type than it stores: the byte pool passes int, so a byte of
	// 200 is put as the int 200.
	VariantOperators::put(r_ret, (V)a[i]);
	return true;
}

// Each type first tries the key as an index. Strings and arrays answer from that alone, and a
// dictionary looks the key up. The fixed-size types break out of the switch when the key is no
// index in range, and a STRING key is then tried as a member name: "x" on a Vector2 takes that
// way, while 5 fails both.
bool VariantOperators::get_key(const Variant &p_v, const Variant &p_key, Variant &r_ret) {
	int i;
	switch (p_v.type) {
		case Variant::STRING: {
			const String &str = get<String>(p_v);
			// A character is read as a String of length one, not as a code: index -1 of "abc"
			// gives "c".
			if (_index(p_key, str.length(), true, i))
				GOT_VALUE(str.substr(i, 1));
			return false;
		}
		case Variant::VECTOR2:
			if (_index(p_key, 2, true, i))
				GOT_VALUE(get<Vector2>(p_v)[i]);
			break;
		case Variant::VECTOR3:
			if (_index(p_key, 3, true, i))
				GOT_VALUE(get<Vector3>(p_v)[i]);
			break;
		case Variant::MATRIX32:
			if (_index(p_key, 3, true, i))
				GOT_VALUE(heap<Matrix32>(p_v).elements[i]);
			break;
		case Variant::MATRIX3:
			if (_index(p_key, 3, true, i))
				GOT_VALUE(heap<Matrix3>(p_v).get_axis(i));
			break;
		case Variant::TRANSFORM:
			// Four vectors: 0 to 2 are the axes of the basis and 3 is the origin, so -1 also names
			// the origin.
			if (_index(p_key, 4, true, i)) {
				const Transform &t = heap<Transform>(p_v);
				GOT_VALUE(i < 3 ? t.basis.get_axis(i) : t.origin);
			}
			break;
		case Variant::COLOR:
			if (_index(p_key, 4, true, i))
				GOT_VALUE(get<Color>(p_v).components[i]);
			break;
		case Variant::DICTIONARY: {
			// The key goes in as it stands, without the truncation or the counting from the end
			// that arrays apply; -1 is a key like any other.
			const Variant *value = get<Dictionary>(p_v).getptr(p_key);
			if (!value)
				return false; // a read never inserts
			GOT_VALUE(*value);
		}
		case Variant::ARRAY: {
			const Array &a = get<Array>(p_v);
			if (_index(p_key, a.size(), true, i))
				GOT_VALUE(a.get(i));
			return false;
		}
		case Variant::RAW_ARRAY:
			return _pool_get<uint8_t, int>(p_v, p_key, r_ret);
		case Variant::INT_ARRAY:
			return _pool_get<int>(p_v, p_key, r_ret);
		case Variant::REAL_ARRAY:
			return _pool_get<real_t>(p_v, p_key, r_ret);
		case Variant::STRING_ARRAY:
			return _pool_get<String>(p_v, p_key, r_ret);
		case Variant::VECTOR2_ARRAY:
			return _pool_get<Vector2>(p_v, p_key, r_ret);
		case Variant::VECTOR3_ARRAY:
			return _pool_get<Vector3>(p_v, p_key, r_ret);
		case Variant::COLOR_ARRAY:
			return _pool_get<Color>(p_v, p_key, r_ret);
		default:
			break;
	}
	if (p_key.type != Variant::STRING)
		return false;
	return get_member(p_v, TextName{ get<String>(p_key) }, r_ret);
}

#undef GOT_VALUE

// The value's type must be the exact one: a member holding a vector takes no other type, and a
// numeric one takes INT or REAL but no numeric text. In the types handled here type and name are
// settled before anything is assigned, so false means the value is unchanged.
template <class K>
bool VariantOperators::set_member(Variant &p_v, const K &p_name, const Variant &p_value) {
	const Variant::Type tv = p_value.type;
	const bool number = tv == Variant::INT || tv == Variant::REAL;
	switch (p_v.type) {
		case Variant::VECTOR2: {
			Vector2 &v = get_mut<Vector2>(p_v);
			if (!number)
				return false;
			if (p_name.is("x") || p_name.is("width"))
				v.x = p_value;
			else if (p_name.is("y") || p_name.is("height"))
				v.y = p_value;
			else
				return false;
			return true;
		}
		case Variant::RECT2: {
			Rect2 &r = get_mut<Rect2>(p_v);
			if (tv != Variant::VECTOR2)
				return false;
			const Vector2 &value = get<Vector2>(p_value);
			// "end" keeps the position and moves the far corner: with pos (10, 20), an end of (40,
			// 60) gives size (30, 40). An end before pos gives a negative size; nothing swaps the
			// corners.
			if (p_name.is("pos"))
				r.pos = value;
			else if (p_name.is("size"))
				r.size = value;
			else if (p_name.is("end"))
				r.size = value - r.pos;
			else
				return false;
			return true;
		}
		case Variant::VECTOR3: {
			Vector3 &v = get_mut<Vector3>(p_v);
			if (!number)
				return false;
			if (p_name.is("x"))
				v.x = p_value;
			else if (p_name.is("y"))
				v.y = p_value;
			else if (p_name.is("z"))
				v.z = p_value;
			else
				return false;
			return true;
		}
		case Variant::MATRIX32: {
			Matrix32 &m = heap<Matrix32>(p_v);
			if (tv != Variant::VECTOR2)
				return false;
			const Vector2 &value = get<Vector2>(p_value);
			if (p_name.is("x"))
				m.elements[0] = value;
			else if (p_name.is("y"))
				m.elements[1] = value;
			else if (p_name.is("o"))
				m.elements[2] = value;
			else
				return false;
			return true;
		}
		case Variant::PLANE: {
			Plane &p = get_mut<Plane>(p_v);
			// Tested ahead of the number check, because this one member takes a vector and would
			// be refused by it. The vector is stored as given, without being normalised.
			if (p_name.is("normal")) {
				if (tv != Variant::VECTOR3)
					return false;
				p.normal = get<Vector3>(p_value);
				return true;
			}
			if (!number)
				return false;
			if (p_name.is("x"))
				p.normal.x = p_value;
			else if (p_name.is("y"))
				p.normal.y = p_value;
			else if (p_name.is("z"))
				p.normal.z = p_value;
			else if (p_name.is("d"))
				p.d = p_value;
			else
				return false;
			return true;
		}
		case Variant::QUAT: {
			Quat &q = get_mut<Quat>(p_v);
			if (!number)
				return false;
			if (p_name.is("x"))
				q.x = p_value;
			else if (p_name.is("y"))
				q.y = p_value;
			else if (p_name.is("z"))
				q.z = p_value;
			else if (p_name.is("w"))
				q.w = p_value;
			else
				return false;
			return true;
		}
		case Variant::_AABB: {
			AABB &b = heap<AABB>(p_v);
			if (tv != Variant::VECTOR3)
				return false;
			const Vector3 &value = get<Vector3>(p_value);
			if (p_name.is("pos"))
				b.pos = value;
			else if (p_name.is("size"))
				b.size = value;
			else if (p_name.is("end"))
				b.size = value - b.pos;
			else
				return false;
			return true;
		}
		case Variant::MATRIX3: {
			Matrix3 &m = heap<Matrix3>(p_v);
			if (tv != Variant::VECTOR3)
				return false;
			const Vector3 &value = get<Vector3>(p_value);
			if (p_name.is("x"))
				m.set_axis(0, value);
			else if (p_name.is("y"))
				m.set_axis(1, value);
			else if (p_name.is("z"))
				m.set_axis(2, value);
			else
				return false;
			return true;
		}
		case Variant::TRANSFORM: {
			Transform &t = heap<Transform>(p_v);
			if (p_name.is("basis")) {
				if (tv != Variant::MATRIX3)
					return false;
				t.basis = heap<Matrix3>(p_value);
				return true;
			}
			if (p_name.is("origin")) {
				if (tv != Variant::VECTOR3)
					return false;
				t.origin = get<Vector3>(p_value);
				return true;
			}
			return false;
		}
		case Variant::COLOR: {
			Color &c = get_mut<Color>(p_v);
			if (!number)
				return false;
			// The order of the chain matters. The names down to "v" take any number; the fits_int
			// test then stands before the names ending in 8, so only those are limited to values
			// an int can hold. "r" accepts 3e9, "r8" refuses it.
			if (p_name.is("r"))
				c.r = p_value;
			else if (p_name.is("g"))
				c.g = p_value;
			else if (p_name.is("b"))
				c.b = p_value;
			else if (p_name.is("a"))
				c.a = p_value;
			else if (p_name.is("h")) // the alpha becomes 1
				c.set_hsv(p_value, c.get_s(), c.get_v(), 1.0);
			else if (p_name.is("s"))
				c.set_hsv(c.get_h(), p_value, c.get_v(), 1.0);
			else if (p_name.is("v"))
				c.set_hsv(c.get_h(), c.get_s(), p_value, 1.0);
			else if (!p_value.fits_int())
				return false; // the eighths are ints
			else if (p_name.is("r8"))
				c.r = _from_channel8(p_value);
			else if (p_name.is("g8"))
				c.g = _from_channel8(p_value);
			else if (p_name.is("b8"))
				c.b = _from_channel8(p_value);
			else if (p_name.is("a8"))
				c.a = _from_channel8(p_value);
			else
				return false;
			return true;
		}
		case Variant::INPUT_EVENT:
			return _set_event_member(heap<InputEvent>(p_v), p_name, p_value);
		default:
			return false;
	}
}

/* The text with its character i replaced by p_with, which may be empty or
 * longer than one character; false, and the text kept, when the new text
 * cannot be made. */
static bool _replace_char(String &r_text, int p_index, const String &p_with) {
	// Replacing index 1 of "abcd" by "XY": tail is 2, the new length 1 + 2 + 2 = 5, and the copies
	// below lay down "a", "XY" and "cd".
	const int len = r_text.length();
	const int with_len = p_with.length();
	const int tail = len - p_index - 1;
	// Reached only when a text of one character is replaced by nothing. It becomes a plain empty
	// String, not a buffer that holds just a terminator.
	if (p_index + with_len + tail == 0) {
		r_text = String();
		return true;
	}
	String text;
	// The result is built in a second String, with one more character for the terminator. A failed
	// resize therefore leaves r_text whole, and p_with may share its storage with r_text.
	if (text.resize(p_index + with_len + tail + 1) != OK)
		return false;
	CharType *w = text.ptr();
	memcpy(w, r_text.c_str(), p_index * sizeof(CharType));
	memcpy(w + p_index, p_with.c_str(), with_len * sizeof(CharType));
	memcpy(w + p_index + with_len, r_text.c_str() + p_index + 1, tail * sizeof(CharType));
	w[p_index + with_len + tail] = 0;
	r_text = text;
	return true;
}

/* Writes the element at an index key of a pool array. */
template <class T>
static _FORCE_INLINE_ bool _pool_set(Variant &p_v, const Variant &p_key, const T &p_element) {
	DVector<T> &a = VariantOperators::get_mut<DVector<T>>(p_v);
	int i;
	// The element arrives already converted: set_key checks its type before calling, so a wrong
	// type is refused before the index is looked at.
	if (!_index(p_key, a.size(), true, i))
		return false;
	a.set(i, p_element);
	return true;
}

// The mirror of get_key, with one addition: once an index is in range, a value of the wrong type
// ends the call with false and is not tried as a named member. Only a key that is no valid index
// goes on to the names.
bool VariantOperators::set_key(Variant &p_v, const Variant &p_key, const Variant &p_value) {
	const Variant::Type tv = p_value.type;
	const bool number = tv == Variant::INT || tv == Variant::REAL;
	int i;
	switch (p_v.type) {
		case Variant::STRING: {
			String &str = get_mut<String>(p_v);
			if (!_index(p_key, str.length(), true, i))
				return false;
			String with;
			if (number)
				with = String::chr((CharType)(int)p_value);
			else if (tv == Variant::STRING)
				with = get<String>(p_value); // a counted copy: p_value may be p_v
			else
				return false;
			return _replace_char(str, i, with);
		}
		case Variant::VECTOR2:
			if (_index(p_key, 2, true, i)) {
				if (!number)
					return false;
				get_mut<Vector2>(p_v)[i] = p_value;
				return true;
			}
			break;
		case Variant::VECTOR3:
			if (_index(p_key, 3, true, i)) {
				if (!number)
					return false;
				get_mut<Vector3>(p_v)[i] = p_value;
				return true;
			}
			break;
		case Variant::MATRIX32:
			if (_index(p_key, 3, true, i)) {
				if (tv != Variant::VECTOR2)
					return false;
				heap<Matrix32>(p_v).elements[i] = get<Vector2>(p_value);
				return true;
			}
			break;
		case Variant::MATRIX3:
			if (_index(p_key, 3, true, i)) {
				if (tv != Variant::VECTOR3)
					return false;
				heap<Matrix3>(p_v).set_axis(i, get<Vector3>(p_value));
				return true;
			}
			break;
		case Variant::TRANSFORM:
			if (_index(p_key, 4, true, i)) {
				if (tv != Variant::VECTOR3)
					return false;
				Transform &t = heap<Transform>(p_v);
				if (i < 3)
					t.basis.set_axis(i, get<Vector3>(p_value));
				else
					t.origin = get<Vector3>(p_value);
				return true;
			}
			break;
		case Variant::COLOR:
			if (_index(p_key, 4, true, i)) {
				if (!number)
					return false;
				get_mut<Color>(p_v).components[i] = p_value;
				return true;
			}
			break;
		case Variant::DICTIONARY: {
			// Copied first: an insertion may move what p_value refers to.
			Variant value = p_value;
			// The subscript inserts a missing key, so a write to a dictionary succeeds with any
			// key, where arrays refuse an index outside their size.
			get_mut<Dictionary>(p_v)[p_key] = value;
			return true;
		}
		case Variant::ARRAY: {
			Array &a = get_mut<Array>(p_v);
			// An assignment never grows the array: with three elements, index 3 is refused and -1
			// writes the last.
			if (!_index(p_key, a.size(), true, i))
				return false;
			a[i] = p_value;
			return true;
		}
		case Variant::RAW_ARRAY:
			// The tests run from left to right, so the value is converted only once it is known to
			// be a number an int can hold. The REAL pool below has no such limit.
			return number && p_value.fits_int() && _pool_set(p_v, p_key, (uint8_t)p_value);
		case Variant::INT_ARRAY:
			return number && p_value.fits_int() && _pool_set(p_v, p_key, (int)p_value);
		case Variant::REAL_ARRAY:
			return number && _pool_set(p_v, p_key, (real_t)p_value);
		case Variant::STRING_ARRAY:
			return tv == Variant::STRING && _pool_set(p_v, p_key, get<String>(p_value));
		case Variant::VECTOR2_ARRAY:
			return tv == Variant::VECTOR2 && _pool_set(p_v, p_key, get<Vector2>(p_value));
		case Variant::VECTOR3_ARRAY:
			return tv == Variant::VECTOR3 && _pool_set(p_v, p_key, get<Vector3>(p_value));
		case Variant::COLOR_ARRAY:
			return tv == Variant::COLOR && _pool_set(p_v, p_key, get<Color>(p_value));
		default:
			break;
	}
	if (p_key.type != Variant::STRING)
		return false;
	return set_member(p_v, TextName{ get<String>(p_key) }, p_value);
}

/* The readers return one named value on every path, so that it is built in
 * the caller's slot: a copy out of a local would load the payload whole
 * just after it was stored in parts. */
Variant Variant::get(const Variant &p_key, bool *r_valid) const {
	Variant ret;
	// The flag is lowered first, so that an object that is gone reads as NIL and not valid. A live
	// one gets r_valid passed on; String keys go to get as a StringName, other keys to getvar.
	if (type == OBJECT) {
		if (r_valid)
			*r_valid = false;
		Object *obj = _get_live_object();
		if (obj) {
			// The object sets the caller's flag itself.
			if (p_key.type == STRING)
				ret = obj->get(StringName(*p_key._get<String>()), r_valid);
			else
				ret = obj->getvar(p_key, r_valid);
		}
		return ret;
	}
	const bool valid = VariantOperators::get_key(*this, p_key, ret);
	if (r_valid)
		*r_valid = valid;
	return ret;
}

void Variant::set(const Variant &p_key, const Variant &p_value, bool *r_valid) {
	// Lowered before anything else, so that each early return below reports failure; only a write
	// that took place raises it.
	if (r_valid)
		*r_valid = false;
	if (type == OBJECT) {
		Object *obj = _get_live_object();
		if (!obj)
			return;
		if (p_key.type == STRING)
			obj->set(StringName(*p_key._get<String>()), p_value, r_valid);
		else
			obj->setvar(p_key, p_value, r_valid);
		return;
	}
	// The write has to stand first in the condition. With the r_valid test before it, a caller
	// that passes no flag would have its write skipped.
	if (VariantOperators::set_key(*this, p_key, p_value) && r_valid)
		*r_valid = true;
}

Variant Variant::get_named(const StringName &p_name, bool *r_valid) const {
	Variant ret;
	switch (type) {
		case OBJECT: {
			if (r_valid)
				*r_valid = false;
			Object *obj = _get_live_object();
			if (obj)
				ret = obj->get(p_name, r_valid);
			return ret;
		}
		case DICTIONARY:
			// The name becomes a String key and goes through get, so a dictionary finds the same
			// entry by the name foo and by the key "foo".
			ret = get(Variant(String(p_name)), r_valid);
			return ret;
		default: {
			const bool valid = VariantOperators::get_member(*this, InternedName(p_name), ret);
			if (r_valid)
				*r_valid = valid;
			return ret;
		}
	}
}

void Variant::set_named(const StringName &p_name, const Variant &p_value, bool *r_valid) {
	if (r_valid)
		*r_valid = false;
	switch (type) {
		case OBJECT: {
			Object *obj = _get_live_object();
			if (obj)
				obj->set(p_name, p_value, r_valid);
			return;
		}
		case DICTIONARY:
			set(Variant(String(p_name)), p_value, r_valid);
			return;
		default:
			// As in set, the write comes before the test of r_valid and so happens without a flag
			// too. The InternedName is a temporary that lives until the whole condition has been
			// evaluated.
			if (VariantOperators::set_member(*this, InternedName(p_name), p_value) && r_valid)
				*r_valid = true;
			return;
	}
}
