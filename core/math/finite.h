/* is_finite: whether a number, or every number a value is made of (a vector,
 * a box, a transform, a plane, a rotation, an array of them, and for a
 * Variant also the elements and values of its containers), is neither a NaN nor an infinity. The
 * check macros ERR_FAIL_NOT_FINITE (core/error_macros.h) call it, so that
 * every setter that must keep such values out asks the same question. */
#ifndef MATH_FINITE_H
#define MATH_FINITE_H

#include <cmath>

#include "core/dvector.h"
#include "core/math/aabb.h"
#include "core/math/math_2d.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/transform.h"
#include "core/vector.h"

class Variant;

_FORCE_INLINE_ bool is_finite(double p_value) {
	return std::isfinite(p_value);
}

_FORCE_INLINE_ bool is_finite(const Vector2 &p_value) {
	return std::isfinite(p_value.x) && std::isfinite(p_value.y);
}

_FORCE_INLINE_ bool is_finite(const Vector3 &p_value) {
	return std::isfinite(p_value.x) && std::isfinite(p_value.y) && std::isfinite(p_value.z);
}

_FORCE_INLINE_ bool is_finite(const Rect2 &p_value) {
	return is_finite(p_value.pos) && is_finite(p_value.size);
}

_FORCE_INLINE_ bool is_finite(const Matrix32 &p_value) {
	return is_finite(p_value.elements[0]) && is_finite(p_value.elements[1]) && is_finite(p_value.elements[2]);
}

_FORCE_INLINE_ bool is_finite(const Matrix3 &p_value) {
	return is_finite(p_value.elements[0]) && is_finite(p_value.elements[1]) && is_finite(p_value.elements[2]);
}

_FORCE_INLINE_ bool is_finite(const Transform &p_value) {
	return is_finite(p_value.basis) && is_finite(p_value.origin);
}

_FORCE_INLINE_ bool is_finite(const Plane &p_value) {
	return is_finite(p_value.normal) && std::isfinite(p_value.d);
}

_FORCE_INLINE_ bool is_finite(const Quat &p_value) {
	return std::isfinite(p_value.x) && std::isfinite(p_value.y) && std::isfinite(p_value.z) && std::isfinite(p_value.w);
}

_FORCE_INLINE_ bool is_finite(const AABB &p_value) {
	return is_finite(p_value.pos) && is_finite(p_value.size);
}

template <class T>
bool is_finite(const Vector<T> &p_values) {
	const T *values = p_values.ptr();
	for (int i = 0; i < p_values.size(); i++) {
		if (!is_finite(values[i]))
			return false;
	}
	return true;
}

template <class T>
bool is_finite(const DVector<T> &p_values) {
	int size = p_values.size();
	if (size == 0)
		return true;
	typename DVector<T>::Read values = p_values.read();
	for (int i = 0; i < size; i++) {
		if (!is_finite(values[i]))
			return false;
	}
	return true;
}

/* Values that hold no number (strings, objects, booleans) and whole numbers
 * are finite; containers nested deeper than MAX_NESTING_DEPTH are not (a
 * container that holds itself has no end to walk). */
bool is_finite(const Variant &p_value);

#endif // MATH_FINITE_H
