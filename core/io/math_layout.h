/* The math values as every stored form keeps them: plain 32-bit float words,
 * one for each component, in the order the components lie in memory. One row
 * per type (its Variant type, its class and its component count) describes
 * the marshalled, binary and XML forms alike; a stored form steps through the
 * rows with MATH_LAYOUT_ROWS and moves the words with math_components. */
#ifndef MATH_LAYOUT_H
#define MATH_LAYOUT_H

#include <cstring>

#include "core/color.h"
#include "core/math/aabb.h"
#include "core/math/math_2d.h"
#include "core/math/matrix3.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/transform.h"
#include "core/math/vector3.h"

// ROW(variant type, class, components)
#define MATH_LAYOUT_ROWS(ROW)     \
	ROW(VECTOR2, Vector2, 2)      \
	ROW(RECT2, Rect2, 4)          \
	ROW(VECTOR3, Vector3, 3)      \
	ROW(MATRIX32, Matrix32, 6)    \
	ROW(PLANE, Plane, 4)          \
	ROW(QUAT, Quat, 4)            \
	ROW(_AABB, AABB, 6)           \
	ROW(MATRIX3, Matrix3, 9)      \
	ROW(TRANSFORM, Transform, 12) \
	ROW(COLOR, Color, 4)

// The words are the components themselves: no padding, no other member.
static_assert(sizeof(real_t) == 4, "the stored forms keep 32-bit components");
#define MATH_LAYOUT_CHECK(m_type, m_class, m_count) \
	static_assert(sizeof(m_class) == (m_count) * sizeof(real_t), #m_class " is not " #m_count " plain components");
MATH_LAYOUT_ROWS(MATH_LAYOUT_CHECK)
#undef MATH_LAYOUT_CHECK

/* The largest component count of a row. */
constexpr int MATH_LAYOUT_MAX_COMPONENTS = 12;

/* The components of p_value into r_components, in their stored order. */
template <class T>
_FORCE_INLINE_ void math_components(const T &p_value, real_t *r_components) {
	memcpy(r_components, &p_value, sizeof(T));
}

/* A value from its components in their stored order. */
template <class T>
_FORCE_INLINE_ T math_from_components(const real_t *p_components) {
	T value;
	memcpy((void *)&value, p_components, sizeof(T));
	return value;
}

#endif // MATH_LAYOUT_H
