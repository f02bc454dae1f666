// Text forms of the math values: numbers joined by ", ", whole numbers without
// a decimal point, the two parts of boxes and transforms joined by " - ".
#include <gtest/gtest.h>

#include <string>

#include "core/math/math_2d.h"
#include "core/math/transform.h"
#include "core/ustring.h"

namespace {

std::string text(const String &p_s) {
	return p_s.utf8().get_data();
}

} // namespace

TEST(MathText, EveryValueType) {
	const struct {
		String actual;
		const char *expected;
	} rows[] = {
		{ Vector2(1.5f, -2), "1.5, -2" },
		{ Point2i(-3, 7), "-3, 7" },
		{ Rect2(0, 1, 2.5f, 3), "0, 1, 2.5, 3" },
		{ Matrix32(), "1, 0, 0, 1, 0, 0" },
		{ Matrix32(1, 2, 3, 4, 5.25f, -6), "1, 2, 3, 4, 5.25, -6" },
		{ Vector3(0, 0.5f, -100), "0, 0.5, -100" },
		{ Plane(0, 1, 0, 5), "0, 1, 0, 5" },
		{ AABB(Vector3(0, 0, 0), Vector3(1, 2, 3)), "0, 0, 0 - 1, 2, 3" },
		{ Quat(), "0, 0, 0, 1" },
		{ Quat(0.25f, -0.5f, 0, 1), "0.25, -0.5, 0, 1" },
		{ Matrix3(), "1, 0, 0, 0, 1, 0, 0, 0, 1" },
		{ Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), "1, 2, 3, 4, 5, 6, 7, 8, 9" },
		{ Transform(), "1, 0, 0, 0, 1, 0, 0, 0, 1 - 0, 0, 0" },
		{ Transform(Matrix3(), Vector3(1, 2, 3)), "1, 0, 0, 0, 1, 0, 0, 0, 1 - 1, 2, 3" },
	};
	for (const auto &r : rows)
		EXPECT_EQ(text(r.actual), r.expected);
}
