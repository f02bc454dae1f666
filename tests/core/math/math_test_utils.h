/* Comparison helpers for the math tests: element-wise closeness with a stated
 * tolerance, printing both values on failure. */
#ifndef MATH_TEST_UTILS_H
#define MATH_TEST_UTILS_H

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "core/math/math_2d.h"
#include "core/math/transform.h"

// Backs the math tests with comparisons that return a gtest AssertionResult, so a failing
// EXPECT_TRUE prints both operands. Each near_ function checks component by component against an
// absolute, inclusive tolerance, and calls the fmt_ functions only once a check has failed.
inline std::string fmt_vec(const Vector2 &p_v) {
	std::ostringstream s;
	s << "(" << p_v.x << ", " << p_v.y << ")";
	return s.str();
}

inline std::string fmt_vec(const Vector3 &p_v) {
	std::ostringstream s;
	// Nine significant digits tell any two 32-bit floats apart; the stream's default of six could
	// print both sides of a failure alike.
	s.precision(9);
	s << "(" << p_v.x << ", " << p_v.y << ", " << p_v.z << ")";
	return s.str();
}

inline std::string fmt_mat(const Matrix3 &p_m) {
	return fmt_vec(p_m[0]) + fmt_vec(p_m[1]) + fmt_vec(p_m[2]);
}

inline ::testing::AssertionResult near_v2(const Vector2 &p_a, const Vector2 &p_b, double p_tol = 1e-5) {
	if (std::fabs(p_a.x - p_b.x) <= p_tol && std::fabs(p_a.y - p_b.y) <= p_tol)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << fmt_vec(p_a) << " is not near " << fmt_vec(p_b);
}

inline ::testing::AssertionResult near_v3(const Vector3 &p_a, const Vector3 &p_b, double p_tol = 1e-5) {
	for (int i = 0; i < 3; i++) {
		// Written as !(x <= tol) so that a NaN difference fails, where x > tol would let it pass.
		// Equal infinities fail too, as their difference is NaN.
		if (!(std::fabs(p_a[i] - p_b[i]) <= p_tol))
			return ::testing::AssertionFailure() << fmt_vec(p_a) << " is not near " << fmt_vec(p_b);
	}
	return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near_m3(const Matrix3 &p_a, const Matrix3 &p_b, double p_tol = 1e-5) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (!(std::fabs(p_a[i][j] - p_b[i][j]) <= p_tol))
				return ::testing::AssertionFailure() << fmt_mat(p_a) << " is not near " << fmt_mat(p_b);
		}
	}
	return ::testing::AssertionSuccess();
}

// Compares the stored form: the same plane written with normal and d both negated is not near.
inline ::testing::AssertionResult near_plane(const Plane &p_a, const Plane &p_b, double p_tol = 1e-5) {
	if (near_v3(p_a.normal, p_b.normal, p_tol) && std::fabs(p_a.d - p_b.d) <= p_tol)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << fmt_vec(p_a.normal) << " d " << p_a.d << " is not near "
	                                     << fmt_vec(p_b.normal) << " d " << p_b.d;
}

#endif // MATH_TEST_UTILS_H
