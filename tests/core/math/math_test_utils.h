/* Comparison helpers for the math tests: element-wise closeness with a stated
 * tolerance, printing both values on failure. */
#ifndef MATH_TEST_UTILS_H
#define MATH_TEST_UTILS_H

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "core/math/math_2d.h"

inline std::string fmt_vec(const Vector2 &p_v) {
	std::ostringstream s;
	s << "(" << p_v.x << ", " << p_v.y << ")";
	return s.str();
}

inline ::testing::AssertionResult near_v2(const Vector2 &p_a, const Vector2 &p_b, double p_tol = 1e-5) {
	if (std::fabs(p_a.x - p_b.x) <= p_tol && std::fabs(p_a.y - p_b.y) <= p_tol)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << fmt_vec(p_a) << " is not near " << fmt_vec(p_b);
}

#endif // MATH_TEST_UTILS_H
