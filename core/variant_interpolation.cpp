/* Interpolation and blending of values: every pair of values gets an answer. */
#include "core/variant.h"

#include <cstring>

#include "core/core_string_names.h"
#include "core/image.h"
#include "core/math/real_to_int.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/variant_operators.h"

/* ------------------------------------------------- interpolation, blending */

/* The weighted sum of two numbers: c * b in float, the rest in double. */
static _FORCE_INLINE_ double _mix(double p_a, float p_b, float p_c) {
	// With 10, 20 and a weight of 0.25 this is 0.75 * 10 + 5 = 12.5. At weight 0 a finite second
	// value adds nothing, so the first comes back exactly as it was passed in.
	return (1.0 - p_c) * p_a + (double)(p_c * p_b);
}

// The weight is not clamped here or in the callers below: from 10 to 20, a weight of 1.5 gives 25,
// beyond the second value.
static _FORCE_INLINE_ float _lerp(float p_a, float p_b, float p_c) {
	return p_a + (p_b - p_a) * p_c;
}
static _FORCE_INLINE_ Vector2 _lerp(const Vector2 &p_a, const Vector2 &p_b, float p_c) {
	return Vector2(_lerp(p_a.x, p_b.x, p_c), _lerp(p_a.y, p_b.y, p_c));
}
static _FORCE_INLINE_ Vector3 _lerp(const Vector3 &p_a, const Vector3 &p_b, float p_c) {
	return Vector3(_lerp(p_a.x, p_b.x, p_c), _lerp(p_a.y, p_b.y, p_c), _lerp(p_a.z, p_b.z, p_c));
}

/* The length moves with the weight; the first half of the characters comes
 * from the first text, the second half from the second, and where the chosen
 * text is too short the other one, then spaces, fill in. */
static String _mix_text(const String &p_a, const String &p_b, float p_c) {
	// For "abcd" and "xy" at weight 0.5 the length is 1 + 2 = 3 and half is 1: 'a' comes from the
	// first text, 'y' from the second, and as the second has no third character 'c' is taken from
	// the first, giving "ayc".
	const int len_a = p_a.length();
	const int len_b = p_b.length();
	const double n = (double)(len_b * p_c) + len_a * (1.0 - p_c);
	// Below one character (or NaN) nothing is left; a length no String can
	// hold is not made either.
	if (!(n >= 1.0) || n >= 2147483647.0)
		return String();
	const int len = (int)n;
	String text;
	// One more than the length, for the terminating zero written after the loop. The upper bound
	// tested above keeps len + 1 within an int.
	if (text.resize(len + 1) != OK)
		return String();
	CharType *w = text.ptr();
	const CharType *a = p_a.c_str();
	const CharType *b = p_b.c_str();
	// Rounds down, so with an odd length the middle character belongs to the second text.
	const int half = len / 2;
	for (int i = 0; i < len; i++) {
		// Spaces are needed only when the weight lies outside 0 to 1: lengths 2 and 4 at weight 2
		// give 8 - 2 = 6 characters, more than either text has.
		if (i < half)
			w[i] = i < len_a ? a[i] : (i < len_b ? b[i] : ' ');
		else
			w[i] = i < len_b ? b[i] : (i < len_a ? a[i] : ' ');
	}
	w[len] = 0;
	return text;
}

// Mixes element by element into a new array. The length is taken from the first array alone and
// the second is read at the same positions, so the caller must have checked that the sizes match.
template <class T>
static DVector<T> _lerp_pool(const DVector<T> &p_a, const DVector<T> &p_b, float p_c) {
	int len = p_a.size();
	DVector<T> mixed;
	mixed.resize(len);
	typename DVector<T>::Read ra = p_a.read();
	typename DVector<T>::Read rb = p_b.read();
	typename DVector<T>::Write w = mixed.write();
	for (int i = 0; i < len; i++)
		w[i] = _lerp(ra[i], rb[i], p_c);
	return mixed;
}

// Moves from p_a at weight 0 towards p_b at weight 1. Each result is complete before r_dst is
// assigned. Pairs that cannot be mixed give p_a whatever the weight, which differs from the
// fallback in blend.
void Variant::interpolate(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst) {
	typedef VariantOperators VO;
	if (p_a.type != p_b.type) {
		// Two different number types give a REAL, even where one side is an INT: INT 1 and REAL
		// 2.0 at 0.5 give 1.5.
		if (p_a.is_num() && p_b.is_num())
			r_dst = _mix((float)p_a, (float)p_b, p_c);
		else
			r_dst = p_a;
		return;
	}

	switch (p_a.type) {
		case NIL:
			r_dst = Variant();
			return;
		case INT:
			// The first integer enters _mix as a double, which holds every 32-bit value exactly,
			// so weight 0 returns it unchanged. The second passes through float, which is exact
			// for all integers only up to 2^24.
			r_dst = real_to_int32_wrap(_mix(p_a._data._int, (float)p_b._data._int, p_c));
			return;
		case REAL:
			r_dst = _mix((float)p_a._data._real, (float)p_b._data._real, p_c);
			return;
		case STRING: {
			String text = _mix_text(VO::get<String>(p_a), VO::get<String>(p_b), p_c);
			VO::set_string(r_dst, text);
			return;
		}
		case VECTOR2:
			r_dst = _lerp(VO::get<Vector2>(p_a), VO::get<Vector2>(p_b), p_c);
			return;
		case VECTOR3:
			r_dst = _lerp(VO::get<Vector3>(p_a), VO::get<Vector3>(p_b), p_c);
			return;
		case RECT2: {
			const Rect2 &a = VO::get<Rect2>(p_a);
			const Rect2 &b = VO::get<Rect2>(p_b);
			// Position and size mix separately: position 0 and size 10 towards position 10 and
			// size 20 gives 5 and 15 at weight 0.5.
			r_dst = Rect2(_lerp(a.pos, b.pos, p_c), _lerp(a.size, b.size, p_c));
			return;
		}
		case _AABB: {
			const AABB &a = *p_a._data._aabb;
			const AABB &b = *p_b._data._aabb;
			r_dst = AABB(_lerp(a.pos, b.pos, p_c), _lerp(a.size, b.size, p_c));
			return;
		}
		case COLOR: {
			const Color &a = VO::get<Color>(p_a);
			const Color &b = VO::get<Color>(p_b);
			r_dst = Color(_lerp(a.r, b.r, p_c), _lerp(a.g, b.g, p_c), _lerp(a.b, b.b, p_c), _lerp(a.a, b.a, p_c));
			return;
		}
		case MATRIX32:
			r_dst = p_a._data._matrix32->interpolate_with(*p_b._data._matrix32, p_c);
			return;
		case QUAT:
			r_dst = VO::get<Quat>(p_a).slerp(VO::get<Quat>(p_b), p_c);
			return;
		case MATRIX3:
			// The matrices are wrapped in transforms to use the interpolation of Transform; only
			// the basis of the result is kept.
			r_dst = Transform(*p_a._data._matrix3).interpolate_with(Transform(*p_b._data._matrix3), p_c).basis;
			return;
		case TRANSFORM:
			r_dst = p_a._data._transform->interpolate_with(*p_b._data._transform, p_c);
			return;
		case VECTOR2_ARRAY: {
			const Vector2Array &a = VO::get<Vector2Array>(p_a);
			const Vector2Array &b = VO::get<Vector2Array>(p_b);
			// Arrays of different sizes have no element pairs to mix, so the first holds. This
			// test is also what meets the equal-size precondition of _lerp_pool.
			if (a.size() == 0 || a.size() != b.size())
				r_dst = p_a;
			else
				r_dst = _lerp_pool(a, b, p_c);
			return;
		}
		case VECTOR3_ARRAY: {
			const Vector3Array &a = VO::get<Vector3Array>(p_a);
			const Vector3Array &b = VO::get<Vector3Array>(p_b);
			if (a.size() == 0 || a.size() != b.size())
				r_dst = p_a;
			else
				r_dst = _lerp_pool(a, b, p_c);
			return;
		}
		default:
			// Booleans, planes, images, paths, ids, objects, events and the
			// other containers (dictionaries too) do not mix: the first holds.
			r_dst = p_a;
			return;
	}
}

// Adds p_b, scaled by the weight, on top of p_a. Unlike in interpolate, p_a keeps its full share:
// REAL 10 and 4 at weight 0.5 give 12, not 7.
void Variant::blend(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst) {
	typedef VariantOperators VO;
	if (p_a.type != p_b.type) {
		if (p_a.is_num() && p_b.is_num())
			r_dst = (float)p_a + (float)p_b * p_c;
		else
			r_dst = p_a;
		return;
	}

	switch (p_a.type) {
		case NIL:
			r_dst = Variant();
			return;
		case INT: {
			// For 10 and 3 at weight 0.5 the sum is 11.5; adding 0.5 makes 12.0, which is stored
			// as 12.
			float sum = (float)p_a._data._int + (float)p_b._data._int * p_c;
			r_dst = real_to_int32_wrap((double)sum + 0.5);
			return;
		}
		case REAL:
			r_dst = p_a._data._real + p_b._data._real * (double)p_c;
			return;
		case VECTOR2:
			r_dst = VO::get<Vector2>(p_a) + VO::get<Vector2>(p_b) * p_c;
			return;
		case VECTOR3:
			r_dst = VO::get<Vector3>(p_a) + VO::get<Vector3>(p_b) * p_c;
			return;
		case RECT2: {
			const Rect2 &a = VO::get<Rect2>(p_a);
			const Rect2 &b = VO::get<Rect2>(p_b);
			r_dst = Rect2(a.pos + b.pos * p_c, a.size + b.size * p_c);
			return;
		}
		case _AABB: {
			const AABB &a = *p_a._data._aabb;
			const AABB &b = *p_b._data._aabb;
			r_dst = AABB(a.pos + b.pos * p_c, a.size + b.size * p_c);
			return;
		}
		case QUAT:
			// Quat(0, 0, 0, 1) is the identity rotation. The slerp takes the weighted part of the
			// second rotation, which is then multiplied onto the first; at weight 0 the first is
			// left as it is.
			r_dst = VO::get<Quat>(p_a) * Quat(0, 0, 0, 1).slerp(VO::get<Quat>(p_b), p_c);
			return;
		case COLOR: {
			const Color &a = VO::get<Color>(p_a);
			const Color &b = VO::get<Color>(p_b);
			Color sum;
			for (int i = 0; i < 4; i++) {
				float channel = a.components[i] + b.components[i] * p_c;
				// The cap applies to all four components, alpha included: 0.75 + 0.75 * 0.5 =
				// 1.125 becomes 1.
				sum.components[i] = channel > 1.0f ? 1.0f : channel; // no lower bound
			}
			r_dst = sum;
			return;
		}
		default:
			// Same-type values without a sum, such as booleans, strings, matrices and arrays,
			// switch over instead of mixing: the first below 0.5, the second from 0.5 on.
			r_dst = p_c < 0.5f ? p_a : p_b;
			return;
	}
}
