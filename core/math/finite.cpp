/* is_finite of a Variant: its numbers, those of its arrays, and those of the
 * elements of its arrays and the values of its dictionaries, walked to the engine's nesting limit. */
#include "core/math/finite.h"

#include "core/variant.h"

// Each case converts to the exact type so that the overload for that type is chosen; passing the
// Variant on as it is would pick the Variant overload and start again at depth 0. p_depth is the
// number of containers around p_value.
static bool _is_finite(const Variant &p_value, int p_depth) {
	switch (p_value.get_type()) {
		case Variant::REAL: return is_finite(double(p_value));
		case Variant::VECTOR2: return is_finite(Vector2(p_value));
		case Variant::RECT2: return is_finite(Rect2(p_value));
		case Variant::VECTOR3: return is_finite(Vector3(p_value));
		case Variant::MATRIX32: return is_finite(Matrix32(p_value));
		case Variant::PLANE: return is_finite(Plane(p_value));
		case Variant::QUAT: return is_finite(Quat(p_value));
		case Variant::_AABB: return is_finite(AABB(p_value));
		case Variant::MATRIX3: return is_finite(Matrix3(p_value));
		case Variant::TRANSFORM: return is_finite(Transform(p_value));
		case Variant::REAL_ARRAY: return is_finite(DVector<real_t>(p_value));
		case Variant::VECTOR2_ARRAY: return is_finite(DVector<Vector2>(p_value));
		case Variant::VECTOR3_ARRAY: return is_finite(DVector<Vector3>(p_value));
		case Variant::ARRAY: {
			// Tested before the elements, so even an empty array at this depth is refused. The
			// outermost array has depth 0, its elements depth 1.
			if (p_depth >= MAX_NESTING_DEPTH)
				return false;
			const Array array = p_value;
			for (int i = 0; i < array.size(); i++) {
				if (!_is_finite(array[i], p_depth + 1))
					return false;
			}
			return true;
		}
		case Variant::DICTIONARY: {
			if (p_depth >= MAX_NESTING_DEPTH)
				return false;
			const Dictionary dictionary = p_value;
			// Keys are left out: an infinite key with a finite value passes.
			return dictionary.for_each([p_depth](const Variant &, const Variant &p_entry) {
				return _is_finite(p_entry, p_depth + 1);
			});
		}
		// A type with real numbers but no case above would pass unchecked here.
		default: return true;
	}
}

bool is_finite(const Variant &p_value) {
	return _is_finite(p_value, 0);
}
